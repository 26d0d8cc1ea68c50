#pragma once
// The firm clients window: the rows of clientistudio.dbf. Its current row is the selected
// client, whose settings the conversion window ("Quadrigo") starts from.
#include <QWidget>

#include "app/data_controls.hpp"
#include "app/quadrigo_app.hpp"

class QGroupBox;
class QPushButton;

namespace quadrigo::app {

class TForm3 : public QWidget {
    Q_OBJECT

public:
    explicit TForm3(AppContext& app);

    QGroupBox* GroupBox1;  // "DATI CLIENTI"
    DBEdit* DBEdit8;       // RAGSOC
    DBEdit* DBEdit9;       // INDIRIZZO
    DBEdit* DBEdit10;      // CAP
    DBEdit* DBEdit11;      // CITTA
    DBEdit* DBEdit12;      // PROV
    DBEdit* DBEdit13;      // PIVA
    DBEdit* DBEdit14;      // codice_fiscale
    DBLookupComboBox* DBLookupComboBox1;  // PROCEDURA, from procedure.dbf
    DBCheckBox* DBCheckBox1;              // MULTINUM
    DBEdit* DBEdit2;       // path_leggo
    DBEdit* DBEdit3;       // path_scrivo
    DBNavigator* DBNavigator1;
    QPushButton* Button3;  // "Quadrigo"

public slots:
    // Shows the tables as the other windows left them.
    void FormActivate();
    void DBEdit13Exit();
    void DBNavigator1Click(quadrigo::app::DBNavigator::Button button);
    void Button3Click();

protected:
    bool event(QEvent* event) override;

private:
    AppContext& app_;
};

}  // namespace quadrigo::app
