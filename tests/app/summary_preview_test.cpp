// The run summary dialog and the preview of the import files.
#include <QCheckBox>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>

#include <gtest/gtest.h>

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
    bench::Rng rng(3);
    ConversionJob job = bench::generateAlyante(dir.str(), 8, rng);
    job.destination = dir.file("out");
    job.workdir = dir.str();
    std::filesystem::create_directories(job.destination);
    test::RunOutput out = test::runJob(job);
    EXPECT_TRUE(out.result.completed) << test::firstMessage(out);
    return out.result;
}

TEST(SummaryDialog, ShowsWhatAnAlyanteRunWroteAndSavesItAsCsvOrPdf) {
    test::TempDir dir;
    RunResult result = alyanteRun(dir);
    SummaryDialog dialog(result.summary);
    EXPECT_EQ(dialog.heading()->text(),
              QStringLiteral("8 documenti, %1 anagrafiche.\nTutte le registrazioni quadrano (dare = avere).")
                  .arg(result.summary.parties));
    ASSERT_EQ(dialog.tables()->count(), 4);
    auto rowsOf = [&](int tab) { return static_cast<QTableView*>(dialog.tables()->widget(tab))->model()->rowCount(); };
    EXPECT_EQ(rowsOf(0), static_cast<int>(result.summary.causali.size()));
    EXPECT_EQ(rowsOf(1), static_cast<int>(result.summary.vat.size()));
    EXPECT_EQ(rowsOf(2), 0);
    QAbstractItemModel* causali = static_cast<QTableView*>(dialog.tables()->widget(0))->model();
    EXPECT_EQ(causali->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Totale"));
    EXPECT_EQ(causali->index(0, 2).data().toString().toStdString(), moneyText(result.summary.causali[0].total));

    ASSERT_TRUE(dialog.saveTo(QString::fromStdString(dir.file("riepilogo.csv"))));
    EXPECT_EQ(test::readFile(dir.file("riepilogo.csv")), summaryCsv(result.summary));
    ASSERT_TRUE(dialog.saveTo(QString::fromStdString(dir.file("riepilogo.pdf"))));
    EXPECT_EQ(test::readFile(dir.file("riepilogo.pdf")).substr(0, 5), "%PDF-");
}

// 100,000 documents, one in a thousand with a fault: the filter keeps those, sorting works on
// amounts, and a double click shows a document's records read back from the file.
TEST(PreviewWindow, ShowsTheDocumentsAndFiltersTheEntriesWithFaults) {
    test::TempDir dir;
    alyanteRun(dir);
    QString folder = QString::fromStdString(dir.file("out"));
    ImportCheck real = previewCheck(folder);
    ASSERT_TRUE(real.clean());
    ASSERT_EQ(real.documents.size(), 8u);

    ImportCheck many;
    many.documents.reserve(100'000);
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
    window.faultyOnly()->setChecked(true);
    ASSERT_EQ(window.rows()->rowCount(), 100);
    EXPECT_EQ(window.rows()->index(0, PreviewModel::Date).data(PreviewModel::FaultyRole).toBool(), true);
    window.table()->sortByColumn(PreviewModel::Balance, Qt::DescendingOrder);
    EXPECT_EQ(window.rows()->index(0, PreviewModel::Balance).data(PreviewModel::SortRole).toLongLong(),
              99'999);
    window.faultyOnly()->setChecked(false);
    EXPECT_EQ(window.rows()->rowCount(), 100'000);

    PreviewWindow small(folder);
    EXPECT_EQ(small.status()->text(), QStringLiteral("8 documenti, %1 anagrafiche: nessun errore.").arg(real.parties));
    QString records = small.recordsText(0);
    EXPECT_TRUE(records.startsWith(QStringLiteral("T"))) << records.toStdString();
    EXPECT_FALSE(records.contains(QStringLiteral("non quadra")));
}

}  // namespace
}  // namespace quadrigo::app
