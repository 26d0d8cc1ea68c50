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
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TextRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : headings_.size(); }

QVariant TextRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return rows_[static_cast<std::size_t>(index.row())].value(index.column());
    if (role == Qt::TextAlignmentRole && std::find(numeric_.begin(), numeric_.end(), index.column()) != numeric_.end())
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TextRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return headings_.value(section);
}

namespace {

QString money(Amount a) { return QString::fromStdString(moneyText(a)); }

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

QString headingText(const RunSummary& s) {
    QString text = QStringLiteral("%1 documenti, %2 anagrafiche.").arg(s.documents).arg(s.parties);
    if (s.balanced())
        text += QStringLiteral("\nTutte le registrazioni quadrano (dare = avere).");
    else
        text += QStringLiteral("\nRegistrazioni che non quadrano: %1.").arg(s.unbalanced.size());
    return text;
}

}  // namespace

SummaryDialog::SummaryDialog(RunSummary summary, QWidget* parent, QString previewFolder)
    : QDialog(parent),
      summary_(std::move(summary)),
      previewFolder_(std::move(previewFolder)),
      heading_(new QLabel(this)),
      tabs_(new QTabWidget(this)) {
    setWindowTitle(QStringLiteral("Riepilogo della conversione"));
    heading_->setText(headingText(summary_));

    std::vector<QStringList> causali;
    for (const CausaleTotal& c : summary_.causali)
        causali.push_back({fromBytes(c.causale), QString::number(c.documents), money(c.total)});
    tabs_->addTab(tableOf(new TextRowsModel({"Causale", "Documenti", "Totale"}, std::move(causali), {1, 2}), this),
                  QStringLiteral("Causali"));

    std::vector<QStringList> vat;
    for (const VatTotal& v : summary_.vat) vat.push_back({fromBytes(v.code), money(v.taxable), money(v.vat)});
    tabs_->addTab(tableOf(new TextRowsModel({"Codice IVA", "Imponibile", "Imposta"}, std::move(vat), {1, 2}), this),
                  QStringLiteral("IVA"));

    std::vector<QStringList> unbalanced;
    for (const UnbalancedEntry& u : summary_.unbalanced)
        unbalanced.push_back({fromBytes(u.date), fromBytes(u.number), fromBytes(u.party), money(u.debit),
                              money(u.credit), money(u.debit - u.credit)});
    tabs_->addTab(tableOf(new TextRowsModel({"Data", "Numero", "Intestatario", "Dare", "Avere", "Differenza"},
                                            std::move(unbalanced), {3, 4, 5}),
                          this),
                  QStringLiteral("Non quadrano (%1)").arg(summary_.unbalanced.size()));

    std::vector<QStringList> notes;
    for (const std::string& n : summary_.notes) notes.push_back({messageText(n)});
    tabs_->addTab(tableOf(new TextRowsModel({"Nota"}, std::move(notes)), this),
                  QStringLiteral("Note (%1)").arg(summary_.notes.size()));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* saveButton = buttons->addButton(QStringLiteral("&Salva..."), QDialogButtonBox::ActionRole);
    if (!previewFolder_.isEmpty()) {
        QPushButton* preview = buttons->addButton(QStringLiteral("&Anteprima"), QDialogButtonBox::ActionRole);
        preview->setToolTip(QStringLiteral("I documenti scritti, prima che Velmo li importi"));
        connect(preview, &QPushButton::clicked, this, [this] { openPreview(previewFolder_); });
    }
    buttons->addButton(QStringLiteral("&Chiudi"), QDialogButtonBox::RejectRole);
    connect(saveButton, &QPushButton::clicked, this, &SummaryDialog::save);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading_);
    layout->addWidget(tabs_, 1);
    layout->addWidget(buttons);
    resize(640, 420);
}

void SummaryDialog::save() {
    QString start = previewFolder_.isEmpty() ? QStringLiteral("riepilogo.csv") : QDir(previewFolder_).filePath(QStringLiteral("riepilogo.csv"));
    QString path = chooseFileToSave(this, QStringLiteral("Salva il riepilogo"), start,
                                    {QStringLiteral("CSV (*.csv)"), QStringLiteral("PDF (*.pdf)")});
    if (!path.isEmpty()) saveTo(path);
}

bool SummaryDialog::saveTo(const QString& path) {
    bool written = false;
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter pdf(path);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setTitle(windowTitle());
        QTextDocument document;
        document.setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        document.setPlainText(QString::fromStdString(summaryText(summary_)));
        document.print(&pdf);
        written = QFile(path).size() > 0;
    } else {
        QFile file(path);
        std::string csv = summaryCsv(summary_);
        written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(csv.data(), static_cast<qint64>(csv.size())) == static_cast<qint64>(csv.size());
    }
    if (!written)
        QMessageBox::warning(this, windowTitle(), QStringLiteral("Impossibile scrivere il file %1").arg(path));
    return written;
}

}  // namespace quadrigo::app
