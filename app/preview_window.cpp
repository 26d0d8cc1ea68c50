/*
 * Lists the documents found by the import check in a table that can be sorted and filtered.
 * PreviewModel serves each CheckedDocument as display text, a numeric sort key and a faulty flag.
 * A FaultFilter proxy sits between the model and the view; it sorts by SortRole and can hide rows
 * without faults. The window builds its status line from the check's counts. On a double click it
 * reads the document's bytes back from IMPVLM.TXT at its offset and adds the faults found in its
 * line range. View rows are proxy rows, so every lookup maps through the proxy to the model row.
 */
#include "app/preview_window.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/text.hpp"
#include "core/summary.hpp"

namespace quadrigo::app {

namespace {

// Millionths to whole cents, using C++ integer division, which truncates toward zero: 12345678
// millionths give 1234.
qlonglong cents(Amount a) { return a.millionths() / 10'000; }

// dd/mm/yyyy as yyyymmdd, so that dates sort in time.
qlonglong dateKey(const std::string& date) {
    // Only the ten-character dd/mm/yyyy form is rearranged; any other length sorts as 0, before
    // every date.
    if (date.size() != 10) return 0;
    // yyyy, mm and dd are joined as yyyymmdd; a non-digit character makes toLongLong fail, which
    // also gives 0.
    return QString::fromStdString(date.substr(6, 4) + date.substr(3, 2) + date.substr(0, 2)).toLongLong();
}

// Keeps every row, or only the entries with faults.
class FaultFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setFaultyOnly(bool only) {
        faultyOnly_ = only;
        // Runs filterAcceptsRow again for every source row.
        invalidateRowsFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        // The flag is read from column 0 of the source row; every column answers FaultyRole the
        // same way.
        return !faultyOnly_ || sourceModel()->index(row, 0, parent).data(PreviewModel::FaultyRole).toBool();
    }

private:
    bool faultyOnly_ = false;
};

}  // namespace

PreviewModel::PreviewModel(std::vector<CheckedDocument> documents, QObject* parent)
    : QAbstractTableModel(parent), documents_(std::move(documents)) {}

int PreviewModel::rowCount(const QModelIndex& parent) const {
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(documents_.size());
}

int PreviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant PreviewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const CheckedDocument& d = document(index.row());
    if (role == FaultyRole) return d.faulty;
    // Relies on the column order: Taxable and every column after it hold amounts, aligned right.
    if (role == Qt::TextAlignmentRole)
        return index.column() >= Taxable ? QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    // Faulty documents are red in every column.
    if (role == Qt::ForegroundRole && d.faulty) return QColor(Qt::red);
    if (role != Qt::DisplayRole && role != SortRole) return {};
    bool sort = role == SortRole;
    // The sort role gives integer cents, so amounts sort numerically; display gives grouped text.
    auto amount = [&](Amount a) -> QVariant { return sort ? QVariant(cents(a)) : QString::fromStdString(groupedMoneyText(a)); };
    switch (index.column()) {
    case Date: return sort ? QVariant(dateKey(d.date)) : QString::fromStdString(d.date);
    case Number: {
        // The number sorts as an integer only when it is all digits and shorter than 18 digits,
        // which always fits in qlonglong: "0042" sorts as 42. Otherwise the raw text is used.
        bool digits = !d.number.empty() && std::all_of(d.number.begin(), d.number.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (sort && digits && d.number.size() < 18) return QString::fromStdString(d.number).toLongLong();
        return fromBytes(d.number);
    }
    case Causale: return fromBytes(d.causale);
    case PartyCode: return fromBytes(d.partyCode);
    case PartyName: return fromBytes(d.partyName);
    case Taxable: return amount(d.taxable);
    case Vat: return amount(d.vat);
    case Total: return amount(d.total);
    case Balance: return amount(d.balance());
    default: return {};
    }
}

QVariant PreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    // Indexed by the Column enum, so the names follow its order.
    static const char* const names[ColumnCount] = {"Data", "Numero", "Causale", "Codice", "Intestatario",
                                                   "Imponibile", "IVA", "Totale", "Differenza"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf8(names[section]) : QVariant();
}

ImportCheck previewCheck(const QString& folder) { return checkImportFiles(toBytes(folder), CheckOptions{1000, false}); }

// Runs the check on the folder while the window is being built.
PreviewWindow::PreviewWindow(const QString& folder, QWidget* parent)
    : PreviewWindow(folder, previewCheck(folder), parent) {}

// check_ is declared before model_, so it is set first. The model gets its own copy of the
// documents, while the window keeps check_ for the faults and the counts.
PreviewWindow::PreviewWindow(const QString& folder, ImportCheck check, QWidget* parent)
    : QWidget(parent, Qt::Window),
      folder_(folder),
      check_(std::move(check)),
      model_(new PreviewModel(check_.documents, this)),
      proxy_(new FaultFilter(this)),
      table_(new QTableView(this)),
      faultyOnly_(new QCheckBox(QStringLiteral("Solo le registrazioni con &errori"), this)),
      status_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Anteprima - %1").arg(QDir::toNativeSeparators(folder)));
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(PreviewModel::SortRole);
    table_->setModel(proxy_);
    table_->setSortingEnabled(true);
    table_->sortByColumn(-1, Qt::AscendingOrder);  // the order of the file until a heading is clicked
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);  // no row measured: fast on big files
    table_->setWordWrap(false);
    // Fixed row height: the font's height plus 6 pixels.
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    QHeaderView* header = table_->horizontalHeader();
    header->setStretchLastSection(false);
    // A 0 leaves PartyName unsized, because it stretches to fill the remaining width.
    const int widths[PreviewModel::ColumnCount] = {82, 64, 58, 112, 0, 96, 84, 96, 84};
    for (int c = 0; c < PreviewModel::ColumnCount; ++c)
        if (widths[c]) header->resizeSection(c, widths[c]);
    header->setSectionResizeMode(PreviewModel::PartyName, QHeaderView::Stretch);

    // Counts documents with faults; faultCount counts the faults themselves, and a document may
    // have several.
    long faulty = std::count_if(check_.documents.begin(), check_.documents.end(),
                                [](const CheckedDocument& d) { return d.faulty; });
    QString text = QStringLiteral("%1 documenti, %2 anagrafiche").arg(check_.documents.size()).arg(check_.parties);
    text += check_.clean() ? QStringLiteral(": nessun errore.")
                           : QStringLiteral("; errori trovati: %1 (registrazioni con errori: %2).")
                                 .arg(check_.faultCount)
                                 .arg(faulty);
    status_->setText(text);

    connect(faultyOnly_, &QCheckBox::toggled, this,
            [this](bool only) { static_cast<FaultFilter*>(proxy_)->setFaultyOnly(only); });
    // The double-clicked index belongs to the proxy.
    connect(table_, &QTableView::doubleClicked, this, &PreviewWindow::showDocument);

    auto* top = new QHBoxLayout;
    top->addWidget(status_, 1);
    top->addWidget(faultyOnly_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    resize(900, 560);
}

QString PreviewWindow::recordsText(int row) const {
    // row is a row of the proxy, so it is mapped to the model's row first.
    const CheckedDocument& d = model_->document(proxy_->mapToSource(proxy_->index(row, 0)).row());
    QString text;
    QFile file(QDir(folder_).filePath(QStringLiteral("IMPVLM.TXT")));
    // If the file cannot be opened or seeked, no records are shown, but the faults and the balance
    // line are still added.
    if (file.open(QIODevice::ReadOnly) && file.seek(static_cast<qint64>(d.offset))) {
        // The read is capped at 1 << 20 bytes (1 MiB) per document.
        QByteArray bytes = file.read(static_cast<qint64>(std::min<std::uint64_t>(d.size, 1u << 20)));
        // Each record on a line, without the blanks that fill it to its width.
        for (const QByteArray& line : bytes.split('\n')) {
            // Drops the carriage return of CRLF line endings.
            QByteArray record = line.endsWith('\r') ? line.chopped(1) : line;
            // Leading and trailing blanks are trimmed; lines left empty are skipped.
            if (!record.isEmpty()) text += fromBytes(record.trimmed().toStdString()) + QLatin1Char('\n');
        }
    }
    // The faults of its lines: from its header to the next document's header.
    auto next = std::upper_bound(check_.documents.begin(), check_.documents.end(), d.line,
                                 [](long line, const CheckedDocument& c) { return line < c.line; });
    long end = next == check_.documents.end() ? LONG_MAX : next->line;
    for (const ImportFault& f : check_.faults)
        if (f.file == "IMPVLM.TXT" && f.line >= d.line && f.line < end)
            text += QStringLiteral("\n") + fromBytes(faultText(f));
    // A nonzero balance means debit and credit differ, and both are reported.
    if (d.balance() != Amount())
        text += QStringLiteral("\nLa registrazione non quadra: dare %1, avere %2.")
                    .arg(QString::fromStdString(groupedMoneyText(d.debit)), QString::fromStdString(groupedMoneyText(d.credit)));
    return text;
}

void PreviewWindow::showDocument(const QModelIndex& index) {
    if (!index.isValid()) return;
    // Not modal and deleted on close, so several documents can be open at once.
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    const CheckedDocument& d = model_->document(proxy_->mapToSource(index).row());
    dialog->setWindowTitle(QStringLiteral("Documento %1 del %2").arg(fromBytes(d.number), fromBytes(d.date)));
    // index comes from the proxy, so index.row() is the proxy row that recordsText expects.
    auto* text = new QPlainTextEdit(recordsText(index.row()), dialog);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, dialog);
    // The Close button emits rejected, which closes the dialog and, through WA_DeleteOnClose,
    // deletes it.
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(text);
    layout->addWidget(buttons);
    dialog->resize(820, 360);
    dialog->show();
}

PreviewWindow* openPreview(const QString& folder, QWidget* parent) {
    auto* window = new PreviewWindow(folder, parent);
    // The window frees itself when closed; the returned pointer is valid only until then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    window->raise();
    return window;
}

}  // namespace quadrigo::app
