// quadrigo-screenshots OUTDIR: shows every window of the program on a sample working folder
// and saves a PNG of each in OUTDIR (scripts/screenshots.sh runs it under Xvfb with a window
// manager, so the pictures carry the window frames and captions).
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/data_controls.hpp"
#include "app/preview_window.hpp"
#include "app/summary_dialog.hpp"
#include "app/desktop_window.hpp"
#include "app/firm_window.hpp"
#include "app/clients_window.hpp"
#include "app/concerto_info_window.hpp"
#include "app/log_viewer.hpp"
#include "app/conversion_window.hpp"
#include "app/message_presenter.hpp"
#include "app/quadrigo_app.hpp"
#include "sources/registry.hpp"
#include "bench/generators.hpp"
#include "core/tables/local_tables.hpp"
#include "core/vat.hpp"

namespace {

using namespace quadrigo;
using namespace quadrigo::app;

// The sample working folder is rebuilt by makeDemoFolder at each run and removed at the end of
// main.
const QString kDemo = QStringLiteral("/tmp/quadrigo-demo");
// Set once in main from the command line; save writes every picture into it.
QString outputFolder;

// Spins a nested event loop for ms milliseconds, so layouts, painting, timers and the window
// manager's framing all proceed before the next step.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window with its frame and caption when a window manager draws them.
void save(QWidget* window, const QString& name) {
    window->raise();
    window->activateWindow();
    settle(300);
    // The window manager frames a new window a moment after it is shown.
    bool framed = qEnvironmentVariableIntValue("QUADRIGO_GRAB_FRAME");
    // With QUADRIGO_GRAB_FRAME set, this waits up to 30 steps of 100 ms (3 s) for the frame
    // geometry to differ from the client geometry, which shows that a frame has been added.
    for (int i = 0; framed && i < 30 && window->frameGeometry() == window->geometry(); ++i) settle(100);
    QPixmap picture;
    QScreen* screen = window->screen();
    QRect frame = window->frameGeometry();
    // A screen grab of the frame rectangle includes the caption. Without the variable, without a
    // screen, or without a frame, only the widget's own contents are rendered.
    if (qEnvironmentVariableIntValue("QUADRIGO_GRAB_FRAME") && screen && frame != window->geometry())
        picture = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    else
        picture = window->grab();
    // Each picture's path is printed on standard output, one per line.
    QString path = QDir(outputFolder).filePath(name + QStringLiteral(".png"));
    picture.save(path);
    std::cout << path.toStdString() << '\n';
}

// Shows the program's real dialogs, and saves each before closing it.
class ScreenshotPresenter : public DialogPresenter {
public:
    // main sets this just before the action that raises the dialog to be pictured.
    QString nextName;  // the name of the next dialog's picture; empty: not saved

    // Every dialog passes through show, which saves it when nextName is set and closes it at once,
    // so no step waits for a user.
    void showMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Information) override {
        show(new QMessageBox(icon, QApplication::applicationName(), text, QMessageBox::Ok, parent));
    }
    void messageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) override {
        show(new QMessageBox(icon, QString(), text, QMessageBox::Ok, parent));
    }
    // The extra action button appears in the picture but is never pressed; the method returns
    // false.
    bool messageBoxWithAction(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                              const QString& action) override {
        auto* box = new QMessageBox(icon, QString(), text, QMessageBox::Ok, parent);
        box->addButton(action, QMessageBox::ActionRole);
        show(box);
        return false;
    }
    // Questions get an answer without any window: confirm returns false and ask returns No.
    bool confirm(QWidget*, const QString&) override { return false; }
    Answer ask(QWidget*, const QString&) override { return Answer::No; }
    void showLog(QWidget* parent, const QString& path) override { show(new LogViewer(path, parent)); }
    // Reports success without opening anything.
    bool openDocument(const QString&) override { return true; }
    // The first summary is pictured, with the preview of the files it opens.
    void showSummary(QWidget* parent, const RunSummary& summary, const QString& folder) override {
        // Only the first call pictures anything; later runs' summaries return at once.
        if (summaryPictured) return;
        summaryPictured = true;
        settle(400);  // the closing message is gone from the screen
        {
            // The dialog is destroyed at the end of this block, before the preview window opens.
            SummaryDialog dialog(summary, parent, folder);
            dialog.show();
            settle(800);  // framed by the window manager
            save(&dialog, QStringLiteral("riepilogo"));
        }
        settle(300);
        PreviewWindow preview(folder);
        preview.show();
        settle(400);
        save(&preview, QStringLiteral("anteprima"));
        preview.close();
        settle(100);
    }

private:
    bool summaryPictured = false;
    // WA_DeleteOnClose lets Qt delete the dialog when done closes it, since every caller passes a
    // dialog created with new.
    void show(QDialog* dialog) {
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        if (!nextName.isEmpty()) save(dialog, nextName);
        // nextName is cleared after each dialog, so each name pictures one dialog and the dialogs
        // after it go unsaved.
        nextName.clear();
        // Closing through done rather than close, because a message box with an extra button
        // ignores close().
        dialog->done(0);  // a message box with an extra button ignores close()
        settle(100);
    }
};

// Appends the computed check digit, turning 10 given digits into an 11-digit number that passes
// vatCheckDigit's rule.
std::string vatNumber(std::string first10) { return first10 + vatCheckDigit(first10); }

// One row of the clients table as makeDemoFolder writes it: procedure is a procedure constant,
// input and output the paths the client's conversion reads and writes.
struct Client {
    const char* name;
    const char* address;
    const char* cap;
    const char* town;
    const char* province;
    std::string vat;
    int procedure;
    std::string input;
    std::string output;
    bool multinum;
};

// A working folder with the firm's data, four clients and an Alyante export.
void makeDemoFolder() {
    namespace fs = std::filesystem;
    // Starts from an empty folder so no table or file from an earlier run remains.
    fs::path root = kDemo.toStdString();
    fs::remove_all(root);
    fs::create_directories(root / "export" / "passpartout");
    fs::create_directories(root / "velmo");

    // With a fixed seed, every run produces the same 60000-document export and the same VAT number
    // for the first client.
    bench::Rng rng(2024);
    ConversionJob generated = bench::generateAlyante((root / "export").string(), 60000, rng);
    // Renamed to the path stored as the first client's PATH_LEGGO below.
    fs::rename(generated.input, root / "export" / "rossi.txt");

    tables::LocalTables local(root);
    // The firm and clients tables are filled only after activate.
    local.activate(procedures());
    tables::Table& firm = local.firm();
    std::size_t row = firm.append();
    firm.setText(row, "RAGSOC", "Studio Contabile Esposito");
    firm.setText(row, "INDIRIZZO", "Via Toledo 156");
    firm.setText(row, "CAP", "80134");
    firm.setText(row, "CITTA", "Napoli");
    firm.setText(row, "PROV", "NA");
    firm.setText(row, "PIVA", vatNumber("0765432109"));
    firm.setText(row, "CODICE_FISCALE", "SPSGNN70A01F839X");
    firm.save();

    const std::string folder = root.string();
    // Row order matters: main opens conversions by row 0 (Alyante), 1 (Passpartout) and 2
    // (Concerto). Of the inputs, only rossi.txt and the empty passpartout folder exist on disk.
    const Client clients[] = {
        {"Ferramenta Rossi S.r.l.", "Via Garibaldi 5", "20121", "Milano", "MI", generated.vatNumber, kAlyante,
         folder + "/export/rossi.txt", folder + "/velmo", false},
        {"Bianchi Distribuzione S.p.A.", "Corso Vercelli 40", "10152", "Torino", "TO", vatNumber("0456789012"),
         kPasspartout, folder + "/export/passpartout", folder + "/velmo", false},
        {"Enoteca Verdi S.a.s.", "Piazza Bra 3", "37121", "Verona", "VR", vatNumber("0345678901"), kConcerto,
         folder + "/export/DEMO_CNT_A_TES_20240131.CSV", folder + "/velmo", true},
        {"Pasticceria Gallo", "Via Etnea 210", "95131", "Catania", "CT", vatNumber("0234567890"), kFattureInCloud,
         folder + "/export/gallo.xlsx", folder + "/velmo", false},
    };
    tables::Table& table = local.clients();
    for (const Client& c : clients) {
        std::size_t r = table.append();
        table.setText(r, "RAGSOC", c.name);
        table.setText(r, "INDIRIZZO", c.address);
        table.setText(r, "CAP", c.cap);
        table.setText(r, "CITTA", c.town);
        table.setText(r, "PROV", c.province);
        table.setText(r, "PIVA", c.vat);
        // The VAT number is also stored as the tax code.
        table.setText(r, "CODICE_FISCALE", c.vat);
        table.setInteger(r, "PROCEDURA", c.procedure);
        table.setText(r, "PATH_LEGGO", c.input);
        table.setText(r, "PATH_SCRIVO", c.output);
        table.setLogical(r, "MULTINUM", c.multinum);
    }
    table.save();

    // Two lines in the log's format, with CRLF endings, which showLog pictures near the end of
    // main.
    std::ofstream log(root / "logfile.txt", std::ios::binary);
    log << "22/01/2024  37  Errore quadratura\r\n"
           "09/01/2024  12  Errore quadratura\r\n";
}

// Hides the four secondary windows between pictures so each shot shows one window on its own; the
// desktop window stays shown.
void hideAll(QuadrigoApplication& q) {
    for (QWidget* w : std::initializer_list<QWidget*>{&q.firmWindow(), &q.clientsWindow(), &q.conversionWindow(), &q.concertoInfoWindow()}) w->hide();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    prepareApplication();
    if (argc < 2) {
        std::cerr << "Uso: quadrigo-screenshots CARTELLA\n";
        return 2;
    }
    outputFolder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // The windows open where the program first puts them, and their places are not kept.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    QDir().mkpath(outputFolder);
    makeDemoFolder();

    ScreenshotPresenter presenter;
    QuadrigoApplication quadrigo(kDemo, presenter);
    quadrigo.start();
    settle(600);
    // Opens the tables when start did not, so the windows that follow show the demo data.
    if (!quadrigo.firmData().firm->isOpen()) quadrigo.desktopWindow().openTables();
    save(&quadrigo.desktopWindow(), QStringLiteral("desktop"));

    quadrigo.desktopWindow().showFirmData();
    settle(300);
    save(&quadrigo.firmWindow(), QStringLiteral("dati-studio"));
    hideAll(quadrigo);

    quadrigo.desktopWindow().showClients();
    settle(300);
    save(&quadrigo.clientsWindow(), QStringLiteral("clienti-studio"));
    // The list searched as one types.
    quadrigo.clientsWindow().Search->setText(QStringLiteral("ver"));
    settle(200);
    save(&quadrigo.clientsWindow(), QStringLiteral("clienti-studio-ricerca"));
    quadrigo.clientsWindow().Search->clear();
    // Back to the first client before the procedure popup is pictured.
    quadrigo.firmData().clients->first();
    quadrigo.clientsWindow().procedureCombo->showPopup();
    settle(300);
    save(&quadrigo.clientsWindow(), QStringLiteral("clienti-studio-procedura"));
    quadrigo.clientsWindow().procedureCombo->hidePopup();

    // A VAT number typed wrong: the check's message when the field is left.
    ClientsWindow& clientsWindow = quadrigo.clientsWindow();
    // The wrong number is typed with focus in the field; leaving it raises the check's message,
    // which show saves as messaggio-partita-iva. Cancel then drops the edit.
    clientsWindow.vatNumberEdit->setFocus();
    clientsWindow.vatNumberEdit->setText(QStringLiteral("1234567890"));
    presenter.nextName = QStringLiteral("messaggio-partita-iva");
    clientsWindow.navigatorClicked(RecordNavigator::Refresh);
    clientsWindow.navigator->press(RecordNavigator::Cancel);
    hideAll(quadrigo);

    // The conversion window for each kind of client.
    auto openConversion = [&](int row) {
        quadrigo.firmData().clients->moveTo(row);
        quadrigo.clientsWindow().openConversion();
        settle(300);
        quadrigo.conversionWindow().fillFromClient();
        settle(200);
    };
    openConversion(1);
    save(&quadrigo.conversionWindow(), QStringLiteral("conversione-passpartout"));
    hideAll(quadrigo);
    openConversion(2);
    save(&quadrigo.conversionWindow(), QStringLiteral("conversione-concerto"));
    quadrigo.conversionWindow().showInformation();
    settle(300);
    save(&quadrigo.concertoInfoWindow(), QStringLiteral("informazioni"));
    hideAll(quadrigo);
    openConversion(0);
    save(&quadrigo.conversionWindow(), QStringLiteral("conversione"));

    quadrigo.conversionWindow().browseInput();
    settle(500);
    // inputDialog is the file chooser opened by browseInput; it is saved, then rejected.
    save(quadrigo.conversionWindow().inputDialog, QStringLiteral("scelta-file"));
    quadrigo.conversionWindow().inputDialog->reject();
    settle(200);

    // A run: the window while it works, then the closing message.
    ConversionWindow& window = quadrigo.conversionWindow();
    // Pictures the running window once, after the progress bar passes 250, and sets nextName so
    // the closing message is saved too.
    bool inProgress = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!inProgress && window.isRunning() && window.progressBar->value() > 250) {
            inProgress = true;
            save(&window, QStringLiteral("conversione-in-corso"));
            presenter.nextName = QStringLiteral("messaggio-fine");
        }
    });
    // The timer fires every 20 ms while waitRun spins the event loop until runEnded.
    poll.start(20);
    QEventLoop waitRun;
    QObject::connect(&window, &ConversionWindow::runEnded, &waitRun, &QEventLoop::quit);
    window.convert();
    waitRun.exec();
    poll.stop();

    // A run stopped with "Interrompi": the previous files stay in place.
    openConversion(0);
    bool stopped = false;
    // This handler is added beside the first one on the same timer; the first stays idle because
    // inProgress is already true.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!stopped && window.isRunning() && window.progressBar->value() > 150) {
            stopped = true;
            presenter.nextName = QStringLiteral("messaggio-interrotto");
            // nextName is set before stop, so the message of the stopped run is saved as
            // messaggio-interrotto.
            window.stop();
        }
    });
    poll.start(20);
    QEventLoop waitStop;
    QObject::connect(&window, &ConversionWindow::runEnded, &waitStop, &QEventLoop::quit);
    window.convert();
    waitStop.exec();
    poll.stop();
    hideAll(quadrigo);

    // A validation message: the destination folder does not exist.
    openConversion(0);
    window.destinationEdit->setText(kDemo + QStringLiteral("/inesistente"));
    presenter.nextName = QStringLiteral("messaggio-cartella");
    window.convert();
    // waitRun is already connected to runEnded from the first run, so this adds a second
    // connection; quitting the loop twice has no further effect.
    QObject::connect(&window, &ConversionWindow::runEnded, &waitRun, &QEventLoop::quit);
    waitRun.exec();
    hideAll(quadrigo);

    presenter.nextName = QStringLiteral("registro-quadratura");
    // Pictures the log written by makeDemoFolder in a LogViewer.
    presenter.showLog(&quadrigo.desktopWindow(), kDemo + QStringLiteral("/logfile.txt"));

    // The first start in an empty folder.
    {
        // A second application on a new empty folder, whose first-start message is saved as
        // messaggio-primo-avvio.
        QString empty = kDemo + QStringLiteral("/primo-avvio");
        QDir().mkpath(empty);
        presenter.nextName = QStringLiteral("messaggio-primo-avvio");
        QuadrigoApplication first(empty, presenter);
        first.start();
        settle(600);
        // Without a window manager the desktop may never become active by itself.
        if (first.desktopWindow().isVisible()) first.desktopWindow().openTables();
    }
    // Removes the demo folder; the temporary settings folder is removed when its QTemporaryDir is
    // destroyed.
    std::filesystem::remove_all(kDemo.toStdString());
    return 0;
}
