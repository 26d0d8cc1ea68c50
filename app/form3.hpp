#pragma once
// The firm clients window: the rows of clientistudio.dbf. Its current row is the selected
// client, whose settings the conversion window ("Quadrigo") starts from. Beside the form, the
// list of the clients, searched as one types.
#include <QWidget>

#include "app/data_controls.hpp"
#include "app/quadrigo_app.hpp"

class QFileDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;

namespace quadrigo::app {

class ClientListModel;

class TForm3 : public QWidget {
    Q_OBJECT

public:
    explicit TForm3(AppContext& app);
    ~TForm3() override;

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
    QToolButton* SpeedButton1;  // browse for the input file (or folder)
    DBEdit* DBEdit3;       // path_scrivo
    QToolButton* SpeedButton2;  // browse for the destination folder
    DBNavigator* DBNavigator1;
    QPushButton* Button3;  // "Quadrigo"

    QLineEdit* Search;        // narrows the list as one types
    QTableView* ClientList;   // name, procedure, VAT number
    QLabel* ListCount;        // "n di N"
    ClientListModel* clientList() const { return list_; }
    QFileDialog* InputDialog;   // SpeedButton1's
    QFileDialog* OutputDialog;  // SpeedButton2's

public slots:
    // Shows the tables as the other windows left them.
    void FormActivate();
    void DBEdit13Exit();
    void DBNavigator1Click(quadrigo::app::DBNavigator::Button button);
    void Button3Click();
    void SpeedButton1Click();
    void SpeedButton2Click();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool checkRequiredFields();
    void applySearch(const QString& text);
    void showCurrentInList();
    void updateCount();
    void updateFormState();

    AppContext& app_;
    ClientListModel* list_;
    bool following_ = false;  // the list is being moved to the current row
    bool searching_ = false;  // a new search is being applied
};

}  // namespace quadrigo::app
