// The run summary dialog and the preview of the import files.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

#include "app/message_presenter.hpp"
#include "app/preview_window.hpp"
#include "app/summary_dialog.hpp"
#include "bench/generators.hpp"
#include "sources/registry.hpp"
#include "tests/support/files.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo::app {
namespace {

// An Alyante run of a few generated documents into `dir`/out.
RunResult alyanteRun(const test::TempDir& dir) {
    // A fixed seed of 3 makes the eight generated Alyante documents the same on every run.
    bench::Rng rng(3);
    ConversionJob job = bench::generateAlyante(dir.str(), 8, rng);
    // The output folder lies under the temporary folder and is created before the job runs.
    job.destination = dir.file("out");
    job.workdir = dir.str();
    std::filesystem::create_directories(job.destination);
    test::RunOutput out = test::runJob(job);
    // EXPECT is used because gtest's ASSERT cannot return from a function that returns a value; a
    // failed run is reported and its result is still returned.
    EXPECT_TRUE(out.result.completed) << test::firstMessage(out);
    return out.result;
}

TEST(SummaryDialog, ShowsWhatAnAlyanteRunWroteAndSavesItAsCsvOrPdf) {
    test::TempDir dir;
    RunResult result = alyanteRun(dir);
    SummaryDialog dialog(result.summary);
    // The heading states the count of documents, the count of parties taken from the summary, and
    // that debit equals credit.
    EXPECT_TRUE(dialog.heading()->text().contains(
        QStringLiteral("8 documenti, %1 anagrafiche. Tutte le registrazioni quadrano (dare = avere).").arg(result.summary.parties)))
        << dialog.heading()->text().toStdString();
    // There are four tabs: tab 0 has one row per causale, tab 1 has one row per VAT rate plus a
    // total row, and tab 2 is empty for this clean run.
    ASSERT_EQ(dialog.tables()->count(), 4);
    auto rowsOf = [&](int tab) { return static_cast<QTableView*>(dialog.tables()->widget(tab))->model()->rowCount(); };
    EXPECT_EQ(rowsOf(0), static_cast<int>(result.summary.causali.size()));
    EXPECT_EQ(rowsOf(1), static_cast<int>(result.summary.vat.size()) + 1);  // and their total
    EXPECT_EQ(rowsOf(2), 0);
    QAbstractItemModel* causali = static_cast<QTableView*>(dialog.tables()->widget(0))->model();
    // Column 3 of the causali tab is the total, shown with groupedMoneyText formatting.
    EXPECT_EQ(causali->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Totale"));
    EXPECT_EQ(causali->index(0, 3).data().toString().toStdString(), groupedMoneyText(result.summary.causali[0].total));

    // The same saveTo call writes CSV or PDF according to the file's extension; the CSV must equal
    // summaryCsv byte for byte.
    ASSERT_TRUE(dialog.saveTo(QString::fromStdString(dir.file("riepilogo.csv"))));
    EXPECT_EQ(test::readFile(dir.file("riepilogo.csv")), summaryCsv(result.summary));
    ASSERT_TRUE(dialog.saveTo(QString::fromStdString(dir.file("riepilogo.pdf"))));
    EXPECT_EQ(test::readFile(dir.file("riepilogo.pdf")).substr(0, 5), "%PDF-");
}

// Documents dated outside the year of the run are the first thing the heading warns of; a run
// whose documents are all of its year shows no warning.
TEST(SummaryDialog, WarnsOfDocumentsOutsideTheYear) {
    test::TempDir dir;
    RunResult result = alyanteRun(dir);
    // The generated documents all fall in the run's year, so the heading carries no warning.
    EXPECT_FALSE(SummaryDialog(result.summary).heading()->text().contains(QStringLiteral("fuori dall'anno")));
    RunSummary late = result.summary;
    // A copy claims 2 out-of-year documents, with their first entries given as date and number
    // pairs; the heading lists them in that order as "n. 812 del 31/12/2023, n. 811 del
    // 30/12/2023".
    late.outOfYear = 2;
    late.firstOutOfYear = {{"31/12/2023", "812"}, {"30/12/2023", "811"}};
    QString heading = SummaryDialog(late).heading()->text();
    EXPECT_TRUE(heading.contains(QStringLiteral("<b>Attenzione:</b> 2 documenti hanno la data fuori dall'anno %1: n. 812 "
                                                "del 31/12/2023, n. 811 del 30/12/2023.")
                                     .arg(QString::fromStdString(late.year))))
        << heading.toStdString();
}

// 100,000 documents, one in a thousand with a fault: the filter keeps those, sorting works on
// amounts, and a double click shows a document's records read back from the file.
TEST(PreviewWindow, ShowsTheDocumentsAndFiltersTheEntriesWithFaults) {
    test::TempDir dir;
    alyanteRun(dir);
    QString folder = QString::fromStdString(dir.file("out"));
    // previewCheck reads the written import files back; they must be clean and hold the eight
    // documents.
    ImportCheck real = previewCheck(folder);
    ASSERT_TRUE(real.clean());
    ASSERT_EQ(real.documents.size(), 8u);

    ImportCheck many;
    many.documents.reserve(100'000);
    // Each of the 100,000 rows copies one of the 8 real documents in turn and gets line i*4+1, a
    // debit of i cents and no credit; the rows with i%1000 == 999 are faulty, 100 in all.
    for (long i = 0; i < 100'000; ++i) {
        CheckedDocument d = real.documents[static_cast<std::size_t>(i % 8)];
        d.line = i * 4 + 1;
        d.debit = Amount::fromCents(i);
        d.credit = Amount();
        d.faulty = i % 1000 == 999;
        many.documents.push_back(d);
    }
    PreviewWindow window(folder, std::move(many));
    EXPECT_EQ(window.rows()->rowCount(), 100'000);
    // Checking faultyOnly filters the model down to the 100 faulty rows.
    window.faultyOnly()->setChecked(true);
    ASSERT_EQ(window.rows()->rowCount(), 100);
    EXPECT_EQ(window.rows()->index(0, PreviewModel::Date).data(PreviewModel::FaultyRole).toBool(), true);
    // The largest balance is 99,999 cents, from i = 99,999, which is also faulty (99999 % 1000 ==
    // 999), so it tops the filtered rows; SortRole gives the balance in cents.
    window.table()->sortByColumn(PreviewModel::Balance, Qt::DescendingOrder);
    EXPECT_EQ(window.rows()->index(0, PreviewModel::Balance).data(PreviewModel::SortRole).toLongLong(),
              99'999);
    window.faultyOnly()->setChecked(false);
    EXPECT_EQ(window.rows()->rowCount(), 100'000);
    // Amounts read as people read them.
    window.rows()->sort(PreviewModel::Total, Qt::DescendingOrder);
    Amount largest = real.documents[0].total;
    for (const CheckedDocument& d : real.documents) largest = std::max(largest, d.total);
    ASSERT_GE(largest, *Amount::parse("1000"));
    EXPECT_EQ(window.rows()->index(0, PreviewModel::Total).data().toString().toStdString(), groupedMoneyText(largest));

    // Built from the folder alone, the window runs its own check and reports the document and
    // party counts.
    PreviewWindow small(folder);
    EXPECT_EQ(small.status()->text(), QStringLiteral("8 documenti, %1 anagrafiche: nessun errore.").arg(real.parties));
    // recordsText(0) reads the first document's records back from the file; they begin with a "T"
    // record and carry no balance fault.
    QString records = small.recordsText(0);
    EXPECT_TRUE(records.startsWith(QStringLiteral("T"))) << records.toStdString();
    EXPECT_FALSE(records.contains(QStringLiteral("non quadra")));
}

// The summary is a record of the conversion: for whom, with what, from where, to where, when; each
// causale with its name; amounts with thousands separators; the VAT totals. The PDF says the same.
TEST(SummaryDialog, IsARecordOfTheConversion) {
    // The summary is built by hand, so the exact formatted values can be stated.
    RunSummary s;
    s.details.client = "Ferramenta Rossi S.r.l.";
    s.details.vatNumber = "01234567897";
    s.details.procedure = "Alyante";
    s.details.input = "/dati/rossi.txt";
    s.details.destination = "/dati/velmo";
    s.details.year = "2024";
    s.details.started = "31/01/2025 10:00:00";
    s.details.ended = "31/01/2025 10:00:07";
    s.documents = 1200;
    s.parties = 310;
    // Amount::parse reads a comma as the decimal mark: "1234567,5" is shown as "1.234.567,50" and
    // "-4321" as "-4.321,00".
    s.causali = {{"001", "Fattura di vendita", 1150, *Amount::parse("1234567,5")},
                 {"002", "Nota di credito a cliente", 50, *Amount::parse("-4321")}};
    s.vat = {{"22", *Amount::parse("1000000"), *Amount::parse("220000")}, {"10", *Amount::parse("2000,5"), *Amount::parse("200,05")}};
    SummaryDialog dialog(s);

    QString heading = dialog.heading()->text();
    for (const char* text : {"Ferramenta Rossi S.r.l.", "01234567897", "Alyante", "/dati/rossi.txt", "/dati/velmo", "2024",
                             "31/01/2025 10:00:00", "31/01/2025 10:00:07", "1200 documenti, 310 anagrafiche"})
        EXPECT_TRUE(heading.contains(QString::fromUtf8(text))) << text << "\n" << heading.toStdString();

    auto cell = [&](int tab, int row, int column) {
        return static_cast<QTableView*>(dialog.tables()->widget(tab))->model()->index(row, column).data().toString();
    };
    EXPECT_EQ(cell(0, 0, 0), QStringLiteral("001"));
    EXPECT_EQ(cell(0, 0, 1), QStringLiteral("Fattura di vendita"));
    EXPECT_EQ(cell(0, 0, 3), QStringLiteral("1.234.567,50"));
    EXPECT_EQ(cell(0, 1, 3), QStringLiteral("-4.321,00"));
    // VAT columns are rate, taxable amount and tax; the total row 2 adds up to 1,000,000 +
    // 2,000.50 = 1,002,000.50 and 220,000 + 200.05 = 220,200.05.
    EXPECT_EQ(cell(1, 0, 1), QStringLiteral("1.000.000,00"));
    EXPECT_EQ(cell(1, 2, 0), QStringLiteral("Totale"));
    EXPECT_EQ(cell(1, 2, 1), QStringLiteral("1.002.000,50"));
    EXPECT_EQ(cell(1, 2, 2), QStringLiteral("220.200,05"));

    // summaryHtml is checked through QTextDocument's plain text, so the markup does not affect the
    // comparison.
    QTextDocument pdf;
    pdf.setHtml(summaryHtml(s));
    QString printed = pdf.toPlainText();
    for (const char* text : {"Riepilogo della conversione", "Ferramenta Rossi S.r.l.", "01234567897", "/dati/rossi.txt",
                             "31/01/2025 10:00:00", "Fattura di vendita", "1.234.567,50", "Nota di credito a cliente",
                             "1.002.000,50", "220.200,05", "Totale"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(text))) << text << "\n" << printed.toStdString();
}

// The summary does not hold the program: its preview and the other windows stay usable beside it.
TEST(SummaryDialog, AndItsPreviewAreUsableSideBySide) {
    test::TempDir dir;
    RunResult result = alyanteRun(dir);
    // The shown plain widget acts as the desktop and as the summary's parent.
    QWidget desktop;
    desktop.show();
    DialogPresenter dialogs;
    // Were the summary to wait for the user, it is closed after a while so that the test ends.
    QTimer rescue;
    // After 3 seconds the timer closes any visible SummaryDialog, so a showSummary that blocked
    // would return and fail the 2000 ms check instead of hanging.
    QObject::connect(&rescue, &QTimer::timeout, [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<SummaryDialog*>(w) && w->isVisible()) w->close();
    });
    rescue.start(3000);
    QElapsedTimer waited;
    waited.start();
    // showSummary must return in under 2 seconds, meaning it did not wait for the user.
    dialogs.showSummary(&desktop, result.summary, QString::fromStdString(dir.file("out")));
    EXPECT_LT(waited.elapsed(), 2000);
    rescue.stop();

    // The summary is found as a child of the desktop widget.
    SummaryDialog* summary = desktop.findChild<SummaryDialog*>();
    ASSERT_NE(summary, nullptr);
    EXPECT_TRUE(summary->isVisible());
    EXPECT_FALSE(summary->isModal());
    // No widget is modal while the summary is open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QPushButton* preview = nullptr;
    // The preview button is found by its caption "&Anteprima".
    for (QPushButton* b : summary->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("&Anteprima")) preview = b;
    ASSERT_NE(preview, nullptr);
    QTest::mouseClick(preview, Qt::LeftButton);
    PreviewWindow* window = nullptr;
    // The preview opens as a visible top-level PreviewWindow, and still no widget is modal.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<PreviewWindow*>(w); p && p->isVisible()) window = p;
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(summary->isVisible());
    // The preview stays when the summary closes.
    summary->close();
    // The 20 ms wait lets the close events be processed before the preview is checked.
    QTest::qWait(20);
    EXPECT_TRUE(window->isVisible());
    window->close();
}

}  // namespace
}  // namespace quadrigo::app
