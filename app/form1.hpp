#pragma once
// The desktop window: the main window of the program. It keeps the local tables of the
// firm, its clients and the procedures, and opens the firm data window, the clients window
// and the user manual.
#include <QWidget>

#include "app/data_source.hpp"
#include "app/quadrigo_app.hpp"
#include "core/tables/local_tables.hpp"

class QLabel;
class QPushButton;

namespace quadrigo::app {

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(AppContext& app);
    ~TForm1() override;

    tables::LocalTables& localTables() { return tables_; }
    // "quadrigo.pdf" of the working folder.
    QString manualPath() const;

    QLabel* Image1;
    QPushButton* BitBtn1;  // firm data
    QPushButton* BitBtn2;  // firm clients
    QPushButton* BitBtn3;  // help
    QPushButton* BitBtn4;  // preview of the import files of a folder the user picks
    QPushButton* BitBtn5;  // about the program: version and working folder
    QPushButton* BitBtn6;  // another working folder (a shared folder of the firm, say)

    // The data sources the other windows bind to.
    DataSource* dbfsource;   // attiva.dbf, the firm
    DataSource* dbfsource1;  // clientistudio.dbf; its current row is the selected client
    DataSource* dbfSource2;  // procedure.dbf

public slots:
    // Opens the tables (creating the missing ones) and tells the user what start-up found.
    void FormActivate();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();

signals:
    // The desktop window was closed: the program ends.
    void closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& app_;
    tables::LocalTables tables_;
};

// Shows another window of the program, not modally, and brings it to the front (restored when
// it was minimised).
void showForm(QWidget* form);

}  // namespace quadrigo::app
