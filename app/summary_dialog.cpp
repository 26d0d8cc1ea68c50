/*
 * Builds the dialog that records a finished run. It shows a rich-text heading with the run's
 * details, its counts and any out-of-year warning, then four read-only tabs: causali, VAT with a
 * bold total row, unbalanced entries, and notes. Each tab is backed by a TextRowsModel that its
 * view owns. The same row builders and headings feed both the tabs and summaryHtml, so the dialog
 * and the PDF list the same rows. Saving prints that HTML to a PDF or writes the core's CSV text,
 * depending on the chosen name.
 */
#include "app/summary_dialog.hpp"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPageSize>
#include <QPdfWriter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/path_dialogs.hpp"
#include "app/preview_window.hpp"
#include "app/text.hpp"

namespace quadrigo::app {

TextRowsModel::TextRowsModel(QStringList headings, std::vector<QStringList> rows, std::vector<int> numeric,
                             QObject* parent)
    : QAbstractTableModel(parent), headings_(std::move(headings)), rows_(std::move(rows)), numeric_(std::move(numeric)) {}

int TextRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TextRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : headings_.size(); }

QVariant TextRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // QStringList::value gives an empty string for a column past the row's end, so a row shorter
    // than the headings shows blanks instead of reading out of range.
    if (role == Qt::DisplayRole) return rows_[static_cast<std::size_t>(index.row())].value(index.column());
    // totalFrom_ stays -1 until setTotalFrom is called, so by default no row is bold. With three
    // VAT codes it is 3, and only the fourth row, the total, is bold.
    if (role == Qt::FontRole && totalFrom_ >= 0 && index.row() >= totalFrom_) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    // A linear search is enough: each table marks at most three columns as numeric.
    if (role == Qt::TextAlignmentRole && std::find(numeric_.begin(), numeric_.end(), index.column()) != numeric_.end())
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TextRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Only the column headings are given. tableOf hides the vertical header.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return headings_.value(section);
}

namespace {

QString money(Amount a) { return QString::fromStdString(groupedMoneyText(a)); }

// The model is created without a parent and is reparented to the view here, so it is deleted with
// its tab. Columns are sized after the model is set, so the widths follow the rows' contents.
QTableView* tableOf(TextRowsModel* model, QWidget* parent) {
    auto* view = new QTableView(parent);
    model->setParent(view);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    view->resizeColumnsToContents();
    return view;
}

QString countsText(const RunSummary& s) {
    QString text = QStringLiteral("%1 documenti, %2 anagrafiche.").arg(s.documents).arg(s.parties);
    // The failing case gives the number of unbalanced entries, the rows of the "Non quadrano" tab.
    if (s.balanced())
        text += QStringLiteral(" Tutte le registrazioni quadrano (dare = avere).");
    else
        text += QStringLiteral(" Registrazioni che non quadrano: %1.").arg(s.unbalanced.size());
    return text;
}

// The core's bytes are converted, then escaped, so a name holding < or & cannot break the
// rich-text heading.
QString escaped(const std::string& text) { return fromBytes(text).toHtmlEscaped(); }

// The details of the run as a two-column table, the client's name in bold.
QString detailsHtml(const RunSummary& s) {
    QString rows;
    // Each detail is a label and value pair. The "Cliente" label is matched exactly to make that
    // value bold.
    for (const auto& [label, value] : detailLines(s.details)) {
        QString shown = escaped(value);
        if (label == "Cliente") shown = QStringLiteral("<b>%1</b>").arg(shown);
        rows += QStringLiteral("<tr><td style=\"padding-right: 12px\">%1</td><td>%2</td></tr>").arg(escaped(label), shown);
    }
    // With no details there is no table element at all, so the heading starts with the counts.
    return rows.isEmpty() ? QString() : QStringLiteral("<table cellspacing=\"0\">%1</table>").arg(rows);
}

QString headingHtml(const RunSummary& s) {
    QString html = detailsHtml(s) + QStringLiteral("<p>%1</p>").arg(countsText(s).toHtmlEscaped());
    // An empty text from outOfYearText means no warning paragraph.
    if (std::string late = outOfYearText(s); !late.empty())
        html += QStringLiteral("<p style=\"color: #b00000\"><b>Attenzione:</b> %1</p>").arg(escaped(late));
    return html;
}

// A table of the document: headings, rows, the columns in `numeric` right-aligned; the rows from
// `boldFrom` on in bold (a total).
QString tableHtml(const QStringList& headings, const std::vector<QStringList>& rows, const std::vector<int>& numeric,
                  std::size_t boldFrom = SIZE_MAX) {
    // The same alignment is applied to a column's heading and its cells, so numbers and their
    // headings line up on the right.
    auto align = [&](int c) {
        return std::find(numeric.begin(), numeric.end(), c) != numeric.end() ? QStringLiteral(" align=\"right\"") : QString();
    };
    QString html = QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><tr>");
    for (int c = 0; c < headings.size(); ++c) html += QStringLiteral("<th%1>%2</th>").arg(align(c), headings[c].toHtmlEscaped());
    html += QStringLiteral("</tr>");
    for (std::size_t r = 0; r < rows.size(); ++r) {
        html += QStringLiteral("<tr>");
        // Cells are walked by each row's own length, not by the number of headings.
        for (int c = 0; c < rows[r].size(); ++c) {
            QString cell = rows[r][c].toHtmlEscaped();
            // With the default SIZE_MAX, r never reaches boldFrom, so no row is bold.
            if (r >= boldFrom) cell = QStringLiteral("<b>%1</b>").arg(cell);
            html += QStringLiteral("<td%1>%2</td>").arg(align(c), cell);
        }
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

std::vector<QStringList> causaliRows(const RunSummary& s) {
    std::vector<QStringList> rows;
    for (const CausaleTotal& c : s.causali)
        rows.push_back({fromBytes(c.causale), fromBytes(c.name), QString::number(c.documents), money(c.total)});
    return rows;
}

// The VAT codes and, under them, their total.
std::vector<QStringList> vatRows(const RunSummary& s) {
    std::vector<QStringList> rows;
    for (const VatTotal& v : s.vat) rows.push_back({fromBytes(v.code), money(v.taxable), money(v.vat)});
    // The total row is added only when there are codes, so an empty VAT tab has no "Totale" line.
    // Callers rely on the total being the last row.
    if (!s.vat.empty()) {
        VatTotal total = vatTotal(s);
        rows.push_back({QStringLiteral("Totale"), money(total.taxable), money(total.vat)});
    }
    return rows;
}

std::vector<QStringList> unbalancedRows(const RunSummary& s) {
    std::vector<QStringList> rows;
    for (const UnbalancedEntry& u : s.unbalanced)
        rows.push_back({fromBytes(u.date), fromBytes(u.number), fromBytes(u.party), money(u.debit), money(u.credit),
                        money(u.debit - u.credit)});
    return rows;
}

// These headings are shared by the tabs and the PDF, so both show the same column names.
const QStringList kCausaliHeadings = {QStringLiteral("Causale"), QStringLiteral("Descrizione"), QStringLiteral("Documenti"),
                                      QStringLiteral("Totale")};
const QStringList kVatHeadings = {QStringLiteral("Codice IVA"), QStringLiteral("Imponibile"), QStringLiteral("Imposta")};
const QStringList kUnbalancedHeadings = {QStringLiteral("Data"),  QStringLiteral("Numero"), QStringLiteral("Intestatario"),
                                         QStringLiteral("Dare"),  QStringLiteral("Avere"),  QStringLiteral("Differenza")};

}  // namespace

SummaryDialog::SummaryDialog(RunSummary summary, QWidget* parent, QString previewFolder)
    : QDialog(parent),
      summary_(std::move(summary)),
      previewFolder_(std::move(previewFolder)),
      heading_(new QLabel(this)),
      tabs_(new QTabWidget(this)) {
    // With no client name the title has no dash suffix.
    QString client = fromBytes(summary_.details.client);
    setWindowTitle(client.isEmpty() ? QStringLiteral("Riepilogo della conversione")
                                    : QStringLiteral("Riepilogo della conversione - %1").arg(client));
    heading_->setObjectName(QStringLiteral("heading"));
    heading_->setTextFormat(Qt::RichText);
    heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    heading_->setWordWrap(true);  // a long warning wraps instead of widening the window
    heading_->setText(headingHtml(summary_));

    tabs_->addTab(tableOf(new TextRowsModel(kCausaliHeadings, causaliRows(summary_), {2, 3}), this), QStringLiteral("Causali"));
    auto* vat = new TextRowsModel(kVatHeadings, vatRows(summary_), {1, 2});
    // The total row comes right after the codes, so its index equals the number of codes: two
    // codes give rows 0 and 1, total at 2.
    if (!summary_.vat.empty()) vat->setTotalFrom(static_cast<int>(summary_.vat.size()));
    tabs_->addTab(tableOf(vat, this), QStringLiteral("IVA"));
    tabs_->addTab(tableOf(new TextRowsModel(kUnbalancedHeadings, unbalancedRows(summary_), {3, 4, 5}), this),
                  QStringLiteral("Non quadrano (%1)").arg(summary_.unbalanced.size()));

    std::vector<QStringList> notes;
    // Each stored note goes through messageText before it is shown, as in the PDF's note list.
    for (const std::string& n : summary_.notes) notes.push_back({messageText(n)});
    // A single column with nothing right-aligned.
    tabs_->addTab(tableOf(new TextRowsModel({"Nota"}, std::move(notes)), this),
                  QStringLiteral("Note (%1)").arg(summary_.notes.size()));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* saveButton = buttons->addButton(QStringLiteral("&Salva..."), QDialogButtonBox::ActionRole);
    // The preview button exists only when the run wrote its files to a folder.
    if (!previewFolder_.isEmpty()) {
        QPushButton* preview = buttons->addButton(QStringLiteral("&Anteprima"), QDialogButtonBox::ActionRole);
        preview->setToolTip(QStringLiteral("I documenti scritti, prima che Velmo li importi"));
        // Beside the summary, not under it: it stays when the summary closes.
        connect(preview, &QPushButton::clicked, this, [this] { openPreview(previewFolder_, parentWidget()); });
    }
    // The RejectRole button emits rejected, which is connected to reject, so Chiudi and Escape
    // both close the dialog.
    buttons->addButton(QStringLiteral("&Chiudi"), QDialogButtonBox::RejectRole);
    // ActionRole buttons neither accept nor reject, so saving leaves the dialog open.
    connect(saveButton, &QPushButton::clicked, this, &SummaryDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(tabs_, 1);
    layout->addWidget(buttons);
    resize(720, 560);
}

void SummaryDialog::save() {
    // The proposed name sits in the preview folder when there is one; otherwise it is the bare
    // file name.
    QString start = previewFolder_.isEmpty() ? QStringLiteral("riepilogo.csv") : QDir(previewFolder_).filePath(QStringLiteral("riepilogo.csv"));
    QString path = chooseFileToSave(this, QStringLiteral("Salva il riepilogo"), start,
                                    {QStringLiteral("CSV (*.csv)"), QStringLiteral("PDF (*.pdf)")});
    // An empty path means the user cancelled, and nothing is written.
    if (!path.isEmpty()) saveTo(path);
}

bool SummaryDialog::saveTo(const QString& path) {
    bool written = false;
    // ".PDF" also counts as PDF. Any other name, including one without an extension, gets CSV.
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setTitle(windowTitle());
        QTextDocument document;
        document.setHtml(summaryHtml(summary_));
        document.print(&pdf);
        // Printing reports no error, so success is judged by the file on disk having a nonzero
        // size once print returns.
        written = QFile(path).size() > 0;
    } else {
        QFile file(path);
        std::string csv = summaryCsv(summary_);
        // Truncate keeps an older, longer file from leaving its tail behind. A short write also
        // counts as a failure.
        written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(csv.data(), static_cast<qint64>(csv.size())) == static_cast<qint64>(csv.size());
    }
    // One warning covers both formats, naming the path that was tried.
    if (!written)
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Impossibile scrivere il file %1").arg(path));
    return written;
}

// Unlike the dialog, whose four tabs are always there, the document leaves out the unbalanced and
// notes sections when they are empty.
QString summaryHtml(const RunSummary& s) {
    QString html = QStringLiteral("<html><body style=\"font-family: sans-serif; font-size: 9pt\">"
                                  "<h2>Riepilogo della conversione</h2>");
    html += headingHtml(s);
    html += QStringLiteral("<h3>Documenti per causale</h3>") + tableHtml(kCausaliHeadings, causaliRows(s), {2, 3});
    std::vector<QStringList> vat = vatRows(s);
    // vatRows adds the total only when codes exist, so the last row is the total: two codes give
    // three rows and totalRow 2. With no codes nothing is bold.
    std::size_t totalRow = vat.empty() ? SIZE_MAX : vat.size() - 1;
    html += QStringLiteral("<h3>IVA per codice</h3>") + tableHtml(kVatHeadings, vat, {1, 2}, totalRow);
    if (!s.unbalanced.empty())
        html += QStringLiteral("<h3>Registrazioni che non quadrano</h3>") +
                tableHtml(kUnbalancedHeadings, unbalancedRows(s), {3, 4, 5});
    if (!s.notes.empty()) {
        html += QStringLiteral("<h3>Note</h3><ul>");
        for (const std::string& n : s.notes) html += QStringLiteral("<li>%1</li>").arg(messageText(n).toHtmlEscaped());
        html += QStringLiteral("</ul>");
    }
    return html + QStringLiteral("</body></html>");
}

}  // namespace quadrigo::app
