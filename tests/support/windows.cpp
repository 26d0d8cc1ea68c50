/*
 * Fixture for the application tests. Each test gets its own temporary folder and cleared
 * QSettings, and can seed the local firm and client tables there. It then starts
 * QuadrigoApplication on that folder and drives its windows with QTest clicks, waiting for windows
 * to become active and for a conversion to end.
 */
#include "tests/support/windows.hpp"
#include "sources/registry.hpp"

#include <QDir>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "app/desktop_window.hpp"
#include "app/clients_window.hpp"
#include "app/conversion_window.hpp"
#include "core/tables/local_tables.hpp"
#include "core/vat.hpp"

namespace quadrigo::app::test {

// Appends the digit vatCheckDigit computes for the first ten, giving an eleven-character number.
std::string validVat(const std::string& first10) { return first10 + vatCheckDigit(first10); }

AppTest::AppTest() : dir_(QDir::tempPath() + QStringLiteral("/qa-XXXXXX")) {
    QSettings().clear();  // every test starts with windows never placed
}

// The program is destroyed in the destructor body, before any member, so it goes while the
// temporary folder still exists.
AppTest::~AppTest() { program.reset(); }

std::string AppTest::path(const std::string& name) const { return (dir_.path() + QLatin1Char('/')).toStdString() + name; }

void AppTest::seedTables(const std::string& firmName, const std::vector<ClientSeed>& clients) {
    tables::LocalTables local(dir_.path().toStdString());
    local.activate(procedures());
    if (!firmName.empty()) {
        tables::Table& firm = local.firm();
        firm.setText(firm.append(), "RAGSOC", firmName);
        firm.save();
    }
    tables::Table& table = local.clients();
    for (const ClientSeed& c : clients) {
        std::size_t row = table.append();
        table.setText(row, "RAGSOC", c.name);
        table.setText(row, "PIVA", c.vat);
        // A negative procedure leaves PROCEDURA unset for that client.
        if (c.procedure >= 0) table.setInteger(row, "PROCEDURA", c.procedure);
        table.setText(row, "PATH_LEGGO", c.input);
        table.setText(row, "PATH_SCRIVO", c.output);
        table.setLogical(row, "MULTINUM", c.multinum);
    }
    table.save();
}

QuadrigoApplication& AppTest::startProgram(MessagePresenter* shownBy) {
    // Messages go to the given presenter, or to the fixture's own when none is given.
    program = std::make_unique<QuadrigoApplication>(dir_.path(), shownBy ? *shownBy : presenter);
    return *program;
}

QuadrigoApplication& AppTest::startAndActivate() {
    startProgram();
    program->desktopWindow().openTables();
    return *program;
}

void AppTest::showActive(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    QCoreApplication::processEvents();  // the activation handler runs queued
}

ConversionWindow& AppTest::openConversion(int row) {
    ConversionWindow& window = program->conversionWindow();
    // A visible conversion window is closed first, so the click below opens it again for the newly
    // selected row.
    if (window.isVisible()) window.close();
    program->firmData().clients->moveTo(row);
    showActive(&program->clientsWindow());
    QTest::mouseClick(program->clientsWindow().conversionButton, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::qWait(20);  // the activation handler runs queued
    return window;
}

bool AppTest::convert(ConversionWindow& window) {
    QSignalSpy ended(&window, &ConversionWindow::runEnded);
    QTest::mouseClick(window.convertButton, Qt::LeftButton);
    EXPECT_TRUE(ended.wait(60000));
    // Returns false when runEnded did not come within 60 seconds; otherwise returns the first
    // argument of its first emission.
    return !ended.isEmpty() && ended.constFirst().constFirst().toBool();
}

bool waitFor(const std::function<bool()>& done, int ms) { return QTest::qWaitFor(done, ms); }

}  // namespace quadrigo::app::test
