// The conversion window: the job from the selected client, the run through the core on a
// worker thread, its messages, progress, closing and the work tables.
#include <QDir>
#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <filesystem>

#include "app/client_list.hpp"
#include "app/data_controls.hpp"
#include "app/desktop_window.hpp"
#include "app/clients_window.hpp"
#include "app/concerto_info_window.hpp"
#include "app/log_viewer.hpp"
#include "app/conversion_window.hpp"
#include "app/window_host.hpp"
#include "bench/generators.hpp"
#include "core/tables/work_tables.hpp"
#include "tests/support/windows.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo::app::test {
namespace {

using Kind = Shown::Kind;
namespace fs = std::filesystem;

// ConversionWindowTest adds only a reader for the latest recorded dialog. The presenter,
// seedTables, startAndActivate, openConversion, convert and path() that the tests use come from
// AppTest or the support headers.
class ConversionWindowTest : public AppTest {
protected:
    // Returns the newest entry the presenter recorded, or a fixed placeholder when nothing was
    // recorded, so callers can read its kind and text without first checking for an empty list.
    // The placeholder is a function-local static, so the returned reference never dangles; a
    // reference into the list lasts only until the list changes.
    const Shown& lastShown() {
        // A plain message with no icon, no parent and an empty last field, whose text makes a
        // failed expectation readable.
        static const Shown none{Kind::Message, QStringLiteral("(nothing shown)"), QMessageBox::NoIcon, nullptr, {}};
        return presenter.shown.empty() ? none : presenter.shown.back();
    }
};

// Four clients with four different procedures open the same window in turn; each row fixes the
// input label and which optional controls (series, company code, detail file and its info button)
// the window offers.
TEST_F(ConversionWindowTest, QuadrigoOpensTheWindowWithTheSelectedClientsJob) {
    // Each seed row gives a client name, a VAT number, a procedure, an input path, a destination
    // path and a flag; the paths need not exist because nothing is converted here.
    seedTables("Studio Esposito", {
        {"Ferramenta Rossi", validVat("0123456789"), kAlyante, "/dati/rossi.txt", "/dati/velmo", false},
        {"Bianchi Distribuzione", validVat("0456789012"), kPasspartout, "/dati/bianchi", "/dati/out", true},
        {"Enoteca Verdi", validVat("0345678901"), kConcerto, "/dati/verdi_tes.csv", "/dati/v", false},
        {"Cantina Blu", validVat("0567890123"), kBollicine, "/dati/blu", "/dati/b", false},
    });
    startAndActivate();
    // One expected layout per seeded row: the input label text plus three switches for the series
    // field, the company code controls and the detail file controls.
    struct Case {
        int row;
        const char* label;
        bool series, companyCode, detail;
    };
    // Only row 1 enables the series and shows the company code, and only row 2 shows the detail
    // file, its browse button and the info button.
    const Case cases[] = {
        {0, "File da elaborare", false, false, false},
        {1, "Cartella files da elaborare", true, true, false},
        {2, "File da elaborare (testa)", false, false, true},
        {3, "Cartella files da elaborare", false, false, false},
    };
    // openConversion refills and returns the same ConversionWindow object for every row, so each
    // iteration checks what the new row changed on that one window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ConversionWindow& w = openConversion(c.row);
        // The client data source is read after openConversion, so text() gives the values of the
        // row just opened.
        DataSource* client = program->firmData().clients;
        EXPECT_EQ(w.vatNumberEdit->text(), client->text(u"PIVA"));
        EXPECT_TRUE(w.vatNumberEdit->isReadOnly());
        // The default year is the current one, computed at run time so the expectation follows the
        // calendar.
        EXPECT_EQ(w.yearEdit->text(), QString::number(QDate::currentDate().year()));
        EXPECT_EQ(w.inputEdit->text(), client->text(u"path_leggo"));
        EXPECT_EQ(w.destinationEdit->text(), client->text(u"path_scrivo"));
        EXPECT_EQ(w.inputLabel->text(), QString::fromUtf8(c.label));
        EXPECT_EQ(w.seriesEdit->isEnabled(), c.series);
        EXPECT_EQ(w.companyCodeEdit->isVisible(), c.companyCode);
        EXPECT_EQ(w.companyCodeLabel->isVisible(), c.companyCode);
        EXPECT_EQ(w.detailEdit->isVisible(), c.detail);
        EXPECT_EQ(w.detailBrowseButton->isVisible(), c.detail);
        EXPECT_EQ(w.infoButton->isVisible(), c.detail);
        if (c.detail) {
            EXPECT_EQ(w.detailLabel->text(), QStringLiteral("File da elaborare (dettaglio)"));
            EXPECT_EQ(w.detailEdit->text(), QString());  // never the header file again
        }
        if (c.companyCode) {
            // When the company code is asked for, it takes the focus as the window opens.
            EXPECT_EQ(QApplication::focusWidget(), w.companyCodeEdit);
        }
    }

    // The series and the company code keep what was typed; "Informazioni" shows the notes.
    ConversionWindow& w = openConversion(1);
    // Typing "A12" leaves "A1" and typing "AZ0001" leaves "AZ000": the fields take at most two and
    // five characters.
    QTest::keyClicks(w.seriesEdit, "A12");
    QTest::keyClicks(w.companyCodeEdit, "AZ0001");
    EXPECT_EQ(w.seriesEdit->text(), QStringLiteral("A1"));
    EXPECT_EQ(w.companyCodeEdit->text(), QStringLiteral("AZ000"));
    // Reopening the same row keeps what was typed, so opening the window does not reload these two
    // fields from the client.
    openConversion(1);
    EXPECT_EQ(w.seriesEdit->text(), QStringLiteral("A1"));
    EXPECT_EQ(w.companyCodeEdit->text(), QStringLiteral("AZ000"));
    // Row 2 is the only row whose info button is visible; clicking it must show the info window.
    openConversion(2);
    QTest::mouseClick(w.infoButton, Qt::LeftButton);
    EXPECT_TRUE(program->concertoInfoWindow().isVisible());
}

// The client needs a company code, and four fields start wrong: a ten-digit VAT number, a year
// with a letter, a destination folder that does not exist, and an empty company code.
TEST_F(ConversionWindowTest, TheRunChecksTheJobInOrderAndFocusesTheFieldToCorrect) {
    // Only "out" is created; "manca" never exists, so the destination check fails until step 3
    // switches to "out".
    fs::create_directories(path("out"));
    seedTables("Studio Esposito",
               {{"Bianchi Distribuzione", validVat("0456789012"), kPasspartout, path("in"), path("manca"), false}});
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    // "20a4" has four characters but holds a letter, so the year check refuses it.
    w.yearEdit->setText(QStringLiteral("20a4"));
    // The window opens only on a valid number; the run checks it all the same.
    w.vatNumberEdit->setText(QStringLiteral("1234567890"));

    // before repairs the field the previous step complained about; message and focus are what the
    // window must report next.
    struct Step {
        std::function<void()> before;
        QString message;
        QWidget* focus;
    };
    // The order of the list is the order of the checks. Step 1 changes nothing and sees the VAT
    // length message; step 2 repairs the VAT and sees the year message, and so on to the company
    // code.
    const Step steps[] = {
        {[] {},
         QString::fromUtf8("La lunghezza della partita IVA non è corretta: la partita IVA dovrebbe essere lunga "
                           "esattamente 11 caratteri."),
         w.vatNumberEdit},
        {[&] { w.vatNumberEdit->setText(QString::fromStdString(validVat("0456789012"))); },
         QStringLiteral("Valorizzare anno correttamente"), w.yearEdit},
        {[&] { w.yearEdit->setText(QStringLiteral("2024")); }, QStringLiteral("Cartella destinazione non valida"),
         w.destinationEdit},
        {[&] { w.destinationEdit->setText(QString::fromStdString(path("out"))); },
         QStringLiteral("Valorizzare codice azienda"), w.companyCodeEdit},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message.toStdString());
        step.before();
        // Cleared before each attempt, so index 0 is this step's dialog.
        presenter.shown.clear();
        // convert returns false because the run is refused; the window must stay open with exactly
        // one message.
        EXPECT_FALSE(convert(w));
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].kind, Kind::Message);  // an information dialog with OK
        EXPECT_EQ(presenter.shown[0].text, step.message);
        EXPECT_EQ(QApplication::focusWidget(), step.focus);
        EXPECT_TRUE(w.isVisible());
    }
    // Every check comes before the two files are created.
    EXPECT_FALSE(fs::exists(path("out/IMPVLM.TXT")));
    EXPECT_FALSE(fs::exists(path("out/IMPCFVLM.TXT")));
}

// Rows 0 to 2 use procedures that read workbooks or csv files, and all three point at a .txt file.
// Row 3 has procedure -1, that is no procedure at all.
TEST_F(ConversionWindowTest, WorkbookAndCsvSourcesRefuseOtherFilesWithTheErrorIcon) {
    fs::create_directories(path("out"));
    std::string vat = validVat("0123456789");
    seedTables("Studio Esposito", {{"Vendite", vat, kSalesWorkbook, path("fatture.txt"), path("out"), false},
                                   {"Comexi", vat, kComexi, path("fatture.txt"), path("out"), false},
                                   {"EffeQ", vat, kEffeQ, path("fatture.txt"), path("out"), false},
                                   {"Nessuna", vat, -1, path("fatture.txt"), path("out"), false}});
    startAndActivate();
    // The expected texts, indexed by row; the double spaces and blank line are part of the
    // messages.
    const char* messages[] = {
        "Il file selezionato  \n\nnon è un foglio Excel",
        "Uno o tutti i files selezionati  \n\nnon è un foglio Excel",
        "Il file selezionato  \n\nnon è un file csv",
    };
    // Only rows 0 to 2 reach the window; row 3 is tried from the clients window further down.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        ConversionWindow& w = openConversion(row);
        // A fixed valid year, so a wrong file type is the only fault left.
        w.yearEdit->setText(QStringLiteral("2024"));
        presenter.shown.clear();
        EXPECT_FALSE(convert(w));
        ASSERT_EQ(presenter.shown.size(), 1u);
        // Unlike the field checks, which give a plain message, a wrong file type gives a box with
        // the critical icon and sends the focus back to the input field.
        EXPECT_EQ(presenter.shown[0].kind, Kind::Box);
        EXPECT_EQ(presenter.shown[0].icon, QMessageBox::Critical);
        EXPECT_EQ(presenter.shown[0].text, QString::fromUtf8(messages[row]));
        EXPECT_EQ(QApplication::focusWidget(), w.inputEdit);
    }
    // A client without a procedure does not reach the window: no converter would take it.
    ConversionWindow& w = program->conversionWindow();
    w.close();
    // moveTo(3) selects the client without a procedure in the data source that the conversion
    // button reads.
    program->firmData().clients->moveTo(3);
    showActive(&program->clientsWindow());
    presenter.shown.clear();
    QTest::mouseClick(program->clientsWindow().conversionButton, Qt::LeftButton);
    // The short wait lets queued handling of the click run before the checks.
    QTest::qWait(20);
    EXPECT_FALSE(w.isVisible());
    ASSERT_EQ(presenter.shown.size(), 1u);
    // The refusal is a warning naming the client, and it comes from the clients window, not from a
    // conversion window.
    EXPECT_EQ(presenter.shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(presenter.shown[0].text,
              QStringLiteral("Il cliente \"Nessuna\" non ha una procedura: sceglierla in Clienti studio prima di convertire."));
}

// A window run and a command-line run of the same generated job must write identical files.
TEST_F(ConversionWindowTest, AnAlyanteRunWritesTheSameFilesAsTheCommandLine) {
    fs::create_directories(path("in"));
    fs::create_directories(path("out"));
    fs::create_directories(path("cli-out"));
    fs::create_directories(path("cli-work"));
    // A fixed seed gives the same 300 generated documents on every test run.
    bench::Rng rng(7);
    ConversionJob generated = bench::generateAlyante(path("in"), 300, rng);
    seedTables("Studio Esposito",
               {{"Ferramenta Rossi", generated.vatNumber, kAlyante, generated.input, path("out"), false}});
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    ASSERT_EQ(w.inputEdit->text().toStdString(), generated.input);

    ASSERT_TRUE(convert(w));
    // A successful run records two entries, the closing box and then the summary, and the window
    // is hidden afterwards.
    ASSERT_EQ(presenter.shown.size(), 2u);
    const Shown& closing = presenter.shown[0];
    EXPECT_EQ(closing.kind, Kind::Box);
    EXPECT_EQ(closing.icon, QMessageBox::Information);  // a success, not an error
    // The start and end times change on every run, so only the fixed text around them is checked.
    EXPECT_TRUE(closing.text.startsWith(QStringLiteral("Fine elaborazione \n\ndata/ora inizio \n")));
    EXPECT_TRUE(closing.text.contains(QStringLiteral("\n\ndata/ora fine   \n")));
    // Then what the run wrote, with the folder the preview opens.
    EXPECT_EQ(lastShown().kind, Kind::Summary);
    EXPECT_TRUE(lastShown().text.startsWith(QStringLiteral("Conversione\n  Cliente: Ferramenta Rossi\n")))
        << lastShown().text.toStdString();
    EXPECT_TRUE(lastShown().text.contains(QStringLiteral("\nRiepilogo: 300 documenti"))) << lastShown().text.toStdString();
    // The summary's action is the destination folder, the folder the preview opens.
    EXPECT_EQ(lastShown().action.toStdString(), path("out"));
    EXPECT_FALSE(w.isVisible());  // closed after the run
    EXPECT_EQ(w.lastResult().summary.documents, 300);

    QProcess cli;
    // QUADRIGO_CLI is a string-literal macro naming the command-line program. It gets the same
    // input, VAT number and year as the window, but its own output and work folders, so the two
    // runs cannot share files.
    cli.start(QStringLiteral(QUADRIGO_CLI),
              {QStringLiteral("--procedure"), QStringLiteral("0"), QStringLiteral("--input"),
               QString::fromStdString(generated.input), QStringLiteral("--dest"), QString::fromStdString(path("cli-out")),
               QStringLiteral("--vat"), QString::fromStdString(generated.vatNumber), QStringLiteral("--year"),
               w.yearEdit->text(), QStringLiteral("--workdir"), QString::fromStdString(path("cli-work"))});
    // Waits up to 60 seconds; ASSERT ends the test if the command line hangs or fails, and its
    // stderr is printed.
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    std::string documents = quadrigo::test::readFile(path("out/IMPVLM.TXT"));
    std::string parties = quadrigo::test::readFile(path("out/IMPCFVLM.TXT"));
    EXPECT_FALSE(documents.empty());
    EXPECT_FALSE(parties.empty());
    // Both files are compared whole as strings. EXPECT_TRUE reports only the expression on
    // failure, not the file contents.
    EXPECT_TRUE(documents == quadrigo::test::readFile(path("cli-out/IMPVLM.TXT")));
    EXPECT_TRUE(parties == quadrigo::test::readFile(path("cli-out/IMPCFVLM.TXT")));
}

// Every procedure: a client set up in the window and converted there gives the bytes the command
// line writes for the same job.
TEST_F(ConversionWindowTest, EveryProcedureWritesInTheWindowWhatTheCommandLineWrites) {
    // Each bench source gets its own input and output folder, generated with the same seed and 40
    // documents, and becomes one client row.
    std::vector<ConversionJob> jobs;
    std::vector<ClientSeed> clients;
    for (const bench::BenchSource& source : bench::benchSources()) {
        fs::create_directories(path("in-" + source.name));
        fs::create_directories(path("out-" + source.name));
        // The generator is reseeded for each source, so no job depends on the order of
        // benchSources().
        bench::Rng rng(23);
        ConversionJob job = source.generate(path("in-" + source.name), 40, rng);
        // The generated job's destination is replaced by the per-source output folder, and that
        // folder is seeded as the client's destination.
        job.destination = path("out-" + source.name);
        clients.push_back({"Cliente " + source.name, job.vatNumber, job.procedure, job.input, job.destination, false});
        jobs.push_back(job);
    }
    seedTables("Studio Esposito", clients);
    startAndActivate();
    // Clients were seeded in the order of jobs, so row i opens job i.
    for (std::size_t row = 0; row < jobs.size(); ++row) {
        const ConversionJob& job = jobs[row];
        SCOPED_TRACE(clients[row].name);
        ConversionWindow& w = openConversion(static_cast<int>(row));
        // Confirms the seeded procedure reached the window before any field is set.
        ASSERT_EQ(w.procedureCode(), job.procedure);
        w.yearEdit->setText(QString::fromStdString(job.year));
        // The detail file and company code are filled only when the job has them; the same
        // condition adds --input2 and --company to the command line below.
        if (!job.input2.empty()) w.detailEdit->setText(QString::fromStdString(job.input2));
        if (!job.companyCode.empty()) w.companyCodeEdit->setText(QString::fromStdString(job.companyCode));
        presenter.shown.clear();
        // On failure, prints the first recorded dialog so the refusal reason shows up in the test
        // output.
        ASSERT_TRUE(convert(w)) << (presenter.shown.empty() ? std::string() : presenter.shown[0].text.toStdString());

        // Separate command-line folders for each row, so no earlier row's output can satisfy a
        // later comparison.
        std::string cliOut = path("cli-out-" + std::to_string(row)), cliWork = path("cli-work-" + std::to_string(row));
        fs::create_directories(cliOut);
        fs::create_directories(cliWork);
        QStringList args = {QStringLiteral("--procedure"), QString::number(job.procedure), QStringLiteral("--input"),
                            QString::fromStdString(job.input), QStringLiteral("--dest"), QString::fromStdString(cliOut),
                            QStringLiteral("--vat"), QString::fromStdString(job.vatNumber), QStringLiteral("--year"),
                            QString::fromStdString(job.year), QStringLiteral("--workdir"), QString::fromStdString(cliWork)};
        if (!job.input2.empty()) args << QStringLiteral("--input2") << QString::fromStdString(job.input2);
        if (!job.companyCode.empty()) args << QStringLiteral("--company") << QString::fromStdString(job.companyCode);
        QProcess cli;
        cli.start(QStringLiteral(QUADRIGO_CLI), args);
        ASSERT_TRUE(cli.waitForFinished(60000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
        std::string documents = quadrigo::test::readFile(job.destination + "/IMPVLM.TXT");
        EXPECT_FALSE(documents.empty());
        EXPECT_TRUE(documents == quadrigo::test::readFile(cliOut + "/IMPVLM.TXT"));
        EXPECT_TRUE(quadrigo::test::readFile(job.destination + "/IMPCFVLM.TXT") ==
                    quadrigo::test::readFile(cliOut + "/IMPCFVLM.TXT"));
    }
}

// The window names the client and its procedure, in its caption and at its top; the year offered
// is the one last converted for that client (kept from one start of the program to the next).
TEST_F(ConversionWindowTest, TheWindowNamesTheClientAndOffersItsLastYear) {
    fs::create_directories(path("in"));
    fs::create_directories(path("out"));
    bench::Rng rng(5);
    ConversionJob generated = bench::generateAlyante(path("in"), 5, rng);
    seedTables("Studio Esposito", {{"Ferramenta Rossi", generated.vatNumber, kAlyante, generated.input, path("out"), false},
                                   {"Enoteca Verdi", validVat("0345678901"), kConcerto, "", path("out"), false}});
    // Computed once, so both clients are compared against the same year.
    const QString thisYear = QString::number(QDate::currentDate().year());
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Ferramenta Rossi (Alyante) - QUADRIGO - GENERAZIONE FILE PER VELMO"));
    EXPECT_EQ(w.clientLabel->text(), QStringLiteral("Ferramenta Rossi"));
    EXPECT_EQ(w.procedureLabel->text(), QStringLiteral("Procedura: Alyante"));
    // The client's name sits above the VAT number field in the layout.
    EXPECT_LT(w.clientLabel->geometry().top(), w.vatNumberEdit->geometry().top());
    EXPECT_EQ(w.yearEdit->text(), thisYear);
    // Converting with 2023 stores that year for this client; only a successful run is shown
    // storing it.
    w.yearEdit->setText(QStringLiteral("2023"));
    ASSERT_TRUE(convert(w));

    // Row 1 has never been converted, so it still offers the current year, not the 2023 of the
    // other client.
    openConversion(1);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Enoteca Verdi (Concerto (Doc. attivi e/o passivi)) - QUADRIGO - GENERAZIONE FILE PER VELMO"));
    EXPECT_EQ(w.clientLabel->text(), QStringLiteral("Enoteca Verdi"));
    EXPECT_EQ(w.yearEdit->text(), thisYear);
    openConversion(0);
    EXPECT_EQ(w.yearEdit->text(), QStringLiteral("2023"));

    // Destroying the program and starting again proves the year is kept outside the program
    // object.
    program.reset();
    startAndActivate();
    EXPECT_EQ(openConversion(0).yearEdit->text(), QStringLiteral("2023"));
    EXPECT_EQ(openConversion(1).yearEdit->text(), thisYear);
}

// Concerto's detail file starts empty (never the header file, which would stop the first run),
// its chooser starts beside the header file, and the next time it is the client's last one.
TEST_F(ConversionWindowTest, ConcertosDetailFileStartsEmptyAndThenIsTheClientsLast) {
    // Both clients use the same header file, so any detail file offered to the second client could
    // only come from the first.
    fs::create_directories(path("in"));
    fs::create_directories(path("out"));
    bench::Rng rng(9);
    ConversionJob generated = bench::generateConcerto(path("in"), 6, rng);
    seedTables("Studio Esposito", {{"Enoteca Verdi", generated.vatNumber, kConcerto, generated.input, path("out"), false},
                                   {"Cantina Blu", validVat("0567890123"), kConcerto, generated.input, path("out"), false}});
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    EXPECT_EQ(w.detailEdit->text(), QString());
    QTest::mouseClick(w.detailBrowseButton, Qt::LeftButton);
    // The chooser opens in the folder of the header file.
    ASSERT_TRUE(w.detailDialog->isVisible());
    EXPECT_EQ(w.detailDialog->directory().absolutePath().toStdString(), fs::path(generated.input).parent_path().string());
    // Cancelling leaves the field empty; the detail file is then typed in, as a user would enter
    // it.
    w.detailDialog->reject();
    w.detailEdit->setText(QString::fromStdString(generated.input2));
    w.yearEdit->setText(QString::fromStdString(generated.year));
    presenter.shown.clear();
    ASSERT_TRUE(convert(w)) << (presenter.shown.empty() ? std::string() : presenter.shown[0].text.toStdString());

    // The other client with the same header file still starts empty, so the remembered detail file
    // belongs to the client, not to the header path.
    EXPECT_EQ(openConversion(1).detailEdit->text(), QString());
    EXPECT_EQ(openConversion(0).detailEdit->text().toStdString(), generated.input2);
}

// A minimised conversion window comes back with "Quadrigo" or a double click in the list.
TEST_F(ConversionWindowTest, AMinimisedWindowIsBroughtBack) {
    // Empty paths are enough, because nothing is converted.
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), kAlyante, "", "", false},
                                   {"Enoteca Verdi", validVat("0345678901"), kConcerto, "", "", false}});
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    ClientsWindow& clients = program->clientsWindow();
    // The conversion button must restore the minimised window, not leave it iconified.
    w.showMinimized();
    ASSERT_TRUE(w.isMinimized());
    QTest::mouseClick(clients.conversionButton, Qt::LeftButton);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_TRUE(w.isVisible());

    w.showMinimized();
    ASSERT_TRUE(w.isMinimized());
    // The clients window is brought forward so that the list receives the mouse events.
    showActive(&clients);
    QTableView* list = clients.ClientList;
    QPoint at = list->visualRect(clients.clientList()->index(1, 0)).center();
    // A click selects row 1 and the double click opens it. The window must come back, become
    // active and switch to that client.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_FALSE(w.isMinimized());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // A short wait lets the label update before it is read.
    QTest::qWait(20);
    EXPECT_EQ(w.clientLabel->text(), QStringLiteral("Enoteca Verdi"));
}

// "Informazioni" on the desktop: the version and the folder of the firm's tables.
TEST_F(ConversionWindowTest, TheDesktopTellsTheVersionAndTheWorkingFolder) {
    startAndActivate();
    presenter.shown.clear();
    QTest::mouseClick(program->desktopWindow().aboutButton, Qt::LeftButton);
    ASSERT_EQ(presenter.shown.size(), 1u);
    // Only the start is checked, so any version numbered 1 passes.
    EXPECT_TRUE(presenter.shown[0].text.startsWith(QStringLiteral("Quadrigo versione 1."))) << presenter.shown[0].text.toStdString();
    // The working folder is shown with the platform's native separators.
    EXPECT_TRUE(presenter.shown[0].text.endsWith(QDir::toNativeSeparators(folder())));
}

// 20000 documents make the run last long enough for the timer to see it at work.
TEST_F(ConversionWindowTest, WhileARunWorksTheWindowShowsProgressAndTakesNoSecondRun) {
    fs::create_directories(path("in"));
    fs::create_directories(path("out"));
    bench::Rng rng(11);
    ConversionJob generated = bench::generateAlyante(path("in"), 20000, rng);
    seedTables("Studio Esposito",
               {{"Ferramenta Rossi", generated.vatNumber, kAlyante, generated.input, path("out"), false}});
    startAndActivate();
    ConversionWindow& w = openConversion(0);

    // ticks shows that the GUI event loop kept turning while the run worked on its worker thread.
    int ticks = 0;
    bool sawProgress = false;
    bool barMoved = false;
    // The progress text shape: a dd/mm/yyyy-style date, two spaces, a number, two spaces and then
    // text. For example "22/01/2024  37  X" matches.
    const QRegularExpression documentText(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}  \\d+  \\S"));
    QTimer poll;
    // The lambda runs on the GUI thread every 5 ms and checks the title only once, the first time
    // a progress text appears during the run.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        ++ticks;
        if (!sawProgress && w.isRunning() && !w.progressText().isEmpty()) {
            sawProgress = true;
            EXPECT_EQ(w.windowTitle(), w.progressText());
            EXPECT_TRUE(documentText.match(w.progressText()).hasMatch()) << w.progressText().toStdString();
        }
        barMoved = barMoved || w.progressBar->value() > 0;
    });
    poll.start(5);

    // The spy is connected before the click, so no runEnded emission is missed.
    QSignalSpy ended(&w, &ConversionWindow::runEnded);
    QTest::mouseClick(w.convertButton, Qt::LeftButton);
    // The click returns while the run is still going, with both buttons disabled.
    EXPECT_TRUE(w.isRunning());
    EXPECT_FALSE(w.convertButton->isEnabled());
    EXPECT_FALSE(w.exitButton->isEnabled());
    w.convert();  // a second run does not start
    w.close();         // nor does the window close under the run
    // The close request is refused while the run works, so the window stays on screen.
    EXPECT_TRUE(w.isVisible());
    ASSERT_TRUE(ended.wait(60000));
    poll.stop();

    // Exactly one run ended, so the second convert call started nothing.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(sawProgress);
    EXPECT_TRUE(barMoved);
    EXPECT_GT(ticks, 3);  // the event loop kept running
    // The window said why it stayed, and took the notice away when the run ended.
    ASSERT_EQ(presenter.shown.size(), 4u);
    EXPECT_EQ(presenter.shown[0].kind, Kind::Notice);
    EXPECT_EQ(presenter.shown[0].parent, &w);
    EXPECT_EQ(presenter.shown[1].kind, Kind::Dismissed);
    EXPECT_TRUE(presenter.shown[2].text.startsWith(QStringLiteral("Fine elaborazione")));
    EXPECT_EQ(presenter.shown[3].kind, Kind::Summary);
    EXPECT_EQ(w.lastResult().summary.documents, 20000);
    // After the run the title goes back from the progress text to the client and procedure
    // caption.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Ferramenta Rossi (Alyante) - QUADRIGO - GENERAZIONE FILE PER VELMO"));
}

// The window owns no part of a run's life, and a run keeps its staging to itself: no work table
// file in the working folder (one an older version left there stays as it was).
TEST_F(ConversionWindowTest, TheRunKeepsItsWorkTablesOutOfTheWorkingFolder) {
    fs::create_directories(path("in"));
    fs::create_directories(path("out"));
    bench::Rng rng(3);
    ConversionJob generated = bench::generateAlyante(path("in"), 5, rng);
    seedTables("Studio Esposito", {{"Ferramenta Rossi", generated.vatNumber, kAlyante, generated.input, path("out"), false}});
    {
        // A pnt work table with one row is created in the working folder before the program
        // starts.
        const tables::TableSchema& pnt = tables::workTableSchema(tables::WorkTableId::pnt);
        tables::Table table = tables::Table::create(path(pnt.fileName), pnt.level, pnt.columns);
        table.append();
        table.save();
    }
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    ASSERT_TRUE(convert(w));
    // That table still has its single row after the run, so the run did not write into it.
    EXPECT_EQ(tables::Table::open(path("pnt.dbf")).rowCount(), 1u);
    // No other work table file appears in the working folder.
    for (const tables::TableSchema& schema : tables::workTableSchemas()) {
        if (schema.fileName != "pnt.dbf") {
            EXPECT_FALSE(fs::exists(path(schema.fileName))) << schema.fileName;
        }
    }
}

// Every kind of stop in the window (bad input, an empty file, a file that is no workbook; the
// "Interrompi" button has its own test) leaves the pair of the previous conversion byte for
// byte, and the message says so.
TEST_F(ConversionWindowTest, EveryKindOfStopKeepsThePreviousPairAndSaysSo) {
    // A 734-character fixed-width record with values placed at the given offsets; the error case
    // below starts from it.
    const std::string line = quadrigo::test::fixedLine(
        734, {{13, "ROSSI"}, {123, "01234567897"}, {268, "001"}, {372, "01012024"}, {396, "1"}, {475, "000000010000"},
              {487, "22"}, {494, "000000002200"}, {723, "000000012200"}});
    // The copy overwrites 12 characters from offset 474 with text holding a letter. It is the
    // third line of the file, which the message reports as row 3.
    std::string bad = line;
    bad.replace(474, 12, "0000000x0000");
    fs::create_directories(path("out"));
    quadrigo::test::writeFile(path("errato.txt"), line + "\r\n" + line + "\r\n" + bad + "\r\n");
    // An empty file gives a warning that no documents were found, not an error.
    quadrigo::test::writeFile(path("vuoto.txt"), "");
    // A file named .xlsx holding plain text is not a workbook, so the run stops with the critical
    // icon.
    quadrigo::test::writeFile(path("fatture.xlsx"), "non sono una cartella di lavoro\r\n");
    const std::string vat = validVat("0123456789");
    seedTables("Studio Esposito", {{"Errato", vat, kAlyante, path("errato.txt"), path("out"), false},
                                   {"Vuoto", vat, kAlyante, path("vuoto.txt"), path("out"), false},
                                   {"Non un foglio", vat, kSalesWorkbook, path("fatture.xlsx"), path("out"), false}});
    // The pair from an earlier conversion; every case must leave these exact bytes in place.
    const std::string previousDocuments = "T documenti della conversione precedente\r\n";
    const std::string previousParties = "anagrafiche della conversione precedente\r\n";
    struct Case {
        int row;
        QString message;  // the start of the message
        QMessageBox::Icon icon;
    };
    // Case 2 expects an empty prefix, which every text starts with, so only its icon and closing
    // sentence are checked.
    const Case cases[] = {
        {0, QStringLiteral("Errore nel file \"%1\", riga 3").arg(QString::fromStdString(path("errato.txt"))),
         QMessageBox::Critical},
        {1, QStringLiteral("Nessun documento trovato in %1.").arg(QString::fromStdString(path("vuoto.txt"))),
         QMessageBox::Warning},
        {2, QString(), QMessageBox::Critical},
    };
    startAndActivate();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Rewritten before each case, so every case starts from the same pair.
        quadrigo::test::writeFile(path("out/IMPVLM.TXT"), previousDocuments);
        quadrigo::test::writeFile(path("out/IMPCFVLM.TXT"), previousParties);
        ConversionWindow& w = openConversion(c.row);
        presenter.shown.clear();
        EXPECT_FALSE(convert(w));
        ASSERT_EQ(presenter.shown.size(), 1u);
        const Shown& shown = presenter.shown[0];
        EXPECT_EQ(shown.icon, c.icon);
        EXPECT_TRUE(shown.text.startsWith(c.message)) << shown.text.toStdString();
        EXPECT_TRUE(shown.text.contains(
            QStringLiteral("\n\nI file nella cartella destinazione sono quelli della conversione precedente.")))
            << shown.text.toStdString();
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(quadrigo::test::readFile(path("out/IMPVLM.TXT")), previousDocuments);
        EXPECT_EQ(quadrigo::test::readFile(path("out/IMPCFVLM.TXT")), previousParties);
        // runLeftovers finds nothing in the destination, so no file from the stopped run remains
        // there.
        EXPECT_EQ(quadrigo::test::runLeftovers(path("out")), std::vector<std::string>{});
    }
}

TEST_F(ConversionWindowTest, BrowseButtonsFillTheirFields) {
    fs::create_directories(path("in"));
    fs::create_directories(path("out"));
    // a.txt exists and b.txt does not. The destination "manca" is never created, so it stays as it
    // is until a folder is chosen.
    quadrigo::test::writeFile(path("in/a.txt"), "");
    seedTables("Studio Esposito",
               {{"Enoteca Verdi", validVat("0345678901"), kConcerto, path("in/a.txt"), path("manca"), false}});
    startAndActivate();
    ConversionWindow& w = openConversion(0);
    const QString a = QString::fromStdString(path("in/a.txt"));
    const QString b = QString::fromStdString(path("in/b.txt"));

    // The input dialog starts at the client's input path; cancelled at once, nothing changes.
    QTest::mouseClick(w.inputBrowseButton, Qt::LeftButton);
    ASSERT_TRUE(w.inputDialog->isVisible());
    // The input dialog opens in the folder of the client's input path.
    EXPECT_EQ(w.inputDialog->directory().absolutePath(), QString::fromStdString(path("in")));
    w.inputDialog->reject();
    EXPECT_EQ(w.inputEdit->text(), a);
    // The field follows the selection, and keeps the last one when the dialog is cancelled.
    QTest::mouseClick(w.inputBrowseButton, Qt::LeftButton);
    // Emitting currentChanged stands for the user moving the selection; the field updates at once,
    // before any accept.
    emit w.inputDialog->currentChanged(b);
    EXPECT_EQ(w.inputEdit->text(), b);
    w.inputDialog->reject();
    EXPECT_EQ(w.inputEdit->text(), b);

    // The destination: the chosen folder; cancelling keeps what is there.
    QTest::mouseClick(w.destinationBrowseButton, Qt::LeftButton);
    w.destinationDialog->reject();
    EXPECT_EQ(w.destinationEdit->text(), QString::fromStdString(path("manca")));
    QTest::mouseClick(w.destinationBrowseButton, Qt::LeftButton);
    w.destinationDialog->setDirectory(QString::fromStdString(path("out")));
    // Calling done through the QDialog base accepts the dialog with the folder just set, without a
    // click.
    static_cast<QDialog*>(w.destinationDialog)->done(QDialog::Accepted);
    EXPECT_EQ(w.destinationEdit->text(), QString::fromStdString(path("out")));

    // The second input file follows its dialog's selection too.
    QTest::mouseClick(w.detailBrowseButton, Qt::LeftButton);
    // The detail field also follows the selection and keeps it after cancel.
    emit w.detailDialog->currentChanged(b);
    w.detailDialog->reject();
    EXPECT_EQ(w.detailEdit->text(), b);
}

TEST_F(ConversionWindowTest, TheQuadratureLogHoldsTheRunUntilItsViewerCloses) {
    seedTables("Studio Esposito");
    // A DialogPresenter shows real dialogs, so the log viewer actually appears and can be closed.
    DialogPresenter dialogs;
    startProgram(&dialogs);
    program->desktopWindow().openTables();
    // The log line ends in CRLF; the viewer shows it with a plain newline.
    quadrigo::test::writeFile(path("logfile.txt"), "22/01/2024  37  Errore quadratura\r\n");

    // The WindowHost wraps the conversion window; the worker thread below calls it the way a run
    // would.
    WindowHost host(program->conversionWindow());
    std::atomic<bool> returned{false};
    bool heldTheRun = false;
    QString shownText;
    // CloseWhenShown closes each LogViewer as it appears. It records whether the worker had
    // already returned and what text the viewer showed.
    CloseWhenShown<LogViewer> closer([&](LogViewer* viewer) {
        // If showLog had not yet returned while the viewer was open, the worker was held until the
        // viewer closed.
        heldTheRun = !returned;
        shownText = viewer->text()->toPlainText();
    });
    // returned is atomic because the worker writes it and the GUI thread reads it.
    std::unique_ptr<QThread> run(QThread::create([&] {
        host.showLog(path("logfile.txt"));
        returned = true;
    }));
    run->start();
    // The GUI thread waits up to 10 seconds for the worker; the viewer is shown and closed
    // meanwhile.
    ASSERT_TRUE(waitFor([&] { return returned.load(); }, 10000));
    EXPECT_TRUE(run->wait(5000));
    EXPECT_TRUE(closer.seen);
    EXPECT_TRUE(heldTheRun);
    EXPECT_EQ(shownText, QStringLiteral("22/01/2024  37  Errore quadratura\n"));
}

TEST_F(ConversionWindowTest, MessageBoxesHaveAnEmptyTitleAndTheirIcon) {
    seedTables("Studio Esposito");
    DialogPresenter dialogs;
    startProgram(&dialogs);
    // The title starts as a non-empty marker, so an empty title proves that the box set it.
    QString title = QStringLiteral("(not shown)"), text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    CloseWhenShown<QMessageBox> closer([&](QMessageBox* box) {
        title = box->windowTitle();
        icon = box->icon();
        text = box->text();
    });
    // messageBox shows a modal box; the closer shuts it as soon as it is shown, so the call
    // returns and the recorded values can be checked.
    dialogs.messageBox(&program->desktopWindow(), QStringLiteral("Fine elaborazione \n\ndata/ora inizio "), QMessageBox::Information);
    EXPECT_TRUE(closer.seen);
    EXPECT_EQ(title, QString());
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(text, QStringLiteral("Fine elaborazione \n\ndata/ora inizio "));
}

}  // namespace
}  // namespace quadrigo::app::test
