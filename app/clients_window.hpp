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

class ClientsWindow : public QWidget {
    Q_OBJECT

public:
    ClientsWindow(AppContext& app, ConversionWindow& conversionWindow);
    ~ClientsWindow() override;

    QGroupBox* clientBox;  // "DATI CLIENTI"
    FieldEdit* nameEdit;  // RAGSOC
    FieldEdit* addressEdit;  // INDIRIZZO
    FieldEdit* postcodeEdit;  // CAP
    FieldEdit* cityEdit;  // CITTA
    FieldEdit* provinceEdit;  // PROV
    FieldEdit* vatNumberEdit;  // PIVA
    FieldEdit* taxCodeEdit;  // codice_fiscale
    FieldLookupComboBox* procedureCombo;  // PROCEDURA, from procedure.dbf
    FieldCheckBox* multipleNumberingCheck;  // MULTINUM
    FieldEdit* inputEdit;  // path_leggo
    QToolButton* inputBrowseButton;  // browse for the input file (or folder)
    FieldEdit* destinationEdit;  // path_scrivo
    QToolButton* destinationBrowseButton;  // browse for the destination folder
    RecordNavigator* navigator;
    QPushButton* conversionButton;  // "Quadrigo"

    QLineEdit* Search;  // narrows the list as one types
    QTableView* ClientList;  // name, procedure, VAT number
    QLabel* ListCount;  // "n di N"
    ClientListModel* clientList() const { return list_; }
    QFileDialog* inputDialog;  // inputBrowseButton's
    QFileDialog* destinationDialog;  // destinationBrowseButton's

public slots:
    // Shows the tables as the other windows left them.
    void rereadTables();
    void vatNumberExited();
    void navigatorClicked(quadrigo::app::RecordNavigator::Button button);
    void openConversion();
    void browseInput();
    void browseDestination();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool checkRequiredFields();
    void applySearch(const QString& text);
    void showCurrentInList();
    void updateCount();
    void updateFormState();

    AppContext& app_;
    ConversionWindow& conversionWindow_;
    ClientListModel* list_;
    bool following_ = false;  // the list is being moved to the current row
    bool searching_ = false;  // a new search is being applied
};

}  // namespace quadrigo::app
