#pragma once
// The desktop window: the main window of the program. Its activation opens the firm's tables;
// it opens the firm data window, the clients window and the user manual.
#include <QWidget>

#include "app/quadrigo_app.hpp"

class QLabel;
class QPushButton;

namespace quadrigo::app {

class DesktopWindow : public QWidget {
    Q_OBJECT

public:
    DesktopWindow(AppContext& app, FirmWindow& firmWindow, ClientsWindow& clientsWindow,
                  ConversionWindow& conversionWindow);
    ~DesktopWindow() override;

    // "quadrigo.pdf" of the working folder.
    QString manualPath() const;

    QLabel* banner;
    QPushButton* firmDataButton;
    QPushButton* clientsButton;
    QPushButton* manualButton;  // opens the user manual
    QPushButton* previewButton;  // preview of the import files of a folder the user picks
    QPushButton* aboutButton;  // about the program: version and working folder
    QPushButton* workdirButton;  // another working folder (a shared folder of the firm, say)

public slots:
    // Opens the tables (creating the missing ones) and tells the user what start-up found.
    void openTables();
    void showFirmData();
    void showClients();
    void showManual();
    void previewFolder();
    void showAbout();
    void chooseWorkdir();

signals:
    // The desktop window was closed: the program ends.
    void closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& app_;
    FirmWindow& firmWindow_;
    ClientsWindow& clientsWindow_;
    ConversionWindow& conversionWindow_;
};

// Shows another window of the program, not modally, and brings it to the front (restored when
// it was minimised).
void showForm(QWidget* form);

}  // namespace quadrigo::app
