/*
 * Builds and drives the conversion window for the selected client. An activation queues
 * fillFromClient, which reads the client's row and the remembered settings into the fields and
 * shows only the rows its procedure needs. convert refuses a procedure without a converter, copies
 * the fields into a ConversionJob and runs runConversion on a QThread against a WindowHost, which
 * reports back through showProgress, showRunMessage and showRunLog. When the thread ends,
 * runFinished deletes it, gives back the controls and, after a completed run, remembers the year,
 * reports the result, offers to save the paths, emits the summary and closes. running_ blocks a
 * second run, and blocks refilling or closing while a thread works.
 */
#include "app/conversion_window.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSettings>
#include <QShortcut>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QToolButton>

#include "app/activation.hpp"
#include "app/desktop_window.hpp"
#include "app/firm_window.hpp"
#include "app/concerto_info_window.hpp"
#include "app/message_presenter.hpp"
#include "app/path_dialogs.hpp"
#include "app/text.hpp"
#include "app/window_host.hpp"
#include "app/window_placement.hpp"
#include "core/procedures.hpp"
#include "sources/registry.hpp"

namespace quadrigo::app {
namespace {

// The base title. fillFromClient puts the client and the procedure in front of it; setRunning
// restores caption_ after progress texts have taken the title over.
const char* const kCaption = "QUADRIGO - GENERAZIONE FILE PER VELMO";

// The window: a band at the top names the client and its procedure, the fields follow; under
// a line, the document being written (in the fields' column), the progress bar and the buttons.
constexpr int kWidth = 660, kHeight = 404;
// kLabelWidth fixes the label column; the progress row's left margin is derived from it, so the
// document text starts where the fields do.
constexpr int kMargin = 16, kLabelWidth = 185, kFieldGap = 4, kRowHeight = 24, kRowGap = 10;
constexpr int kButtonWidth = 115, kButtonHeight = 30;

// A sunken horizontal line, 4 pixels high, used under the client band and above the progress area.
QFrame* separator(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(4);
    return line;
}

// A control of a row of the form: `width` wide (0: as wide as the row leaves), `gap` pixels
// after the control before it.
struct Placed {
    QWidget* control;
    int width;
    int gap = 0;
};

// A row of the form: its controls side by side.
QHBoxLayout* formRow(std::initializer_list<Placed> controls) {
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    // A control given width 0 takes what the row leaves. When no control does, a trailing stretch
    // keeps the fixed-width controls packed to the left. Example: {inputEdit, 0}, {button, 30, 4}
    // gives a growing edit, a 4-pixel gap, then a 30-pixel button, and no stretch.
    bool stretches = false;
    for (auto [control, width, gap] : controls) {
        if (gap > 0) row->addSpacing(gap);
        control->setFixedHeight(kRowHeight);
        if (width > 0)
            control->setFixedWidth(width);
        else
            stretches = true;
        row->addWidget(control);
    }
    if (!stretches) row->addStretch();
    return row;
}

QLabel* fieldLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// maxLength 0 leaves QLineEdit's own limit; the three path fields use it.
QLineEdit* fieldEdit(QWidget* parent, const char* name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (maxLength > 0) edit->setMaxLength(maxLength);
    return edit;
}

// Null for a code with no procedure, including the -1 that procedureCode gives for a client
// without one; fillFromClient checks for null before reading its fields.
const Procedure* procedureOf(int code) { return procedureByCode(code); }

}  // namespace

ConversionWindow::ConversionWindow(AppContext& app, ConcertoInfoWindow& infoWindow)
    : QWidget(nullptr), app_(app), infoWindow_(infoWindow), host_(std::make_unique<WindowHost>(*this)) {
    setObjectName(QStringLiteral("conversionWindow"));
    setWindowTitle(QLatin1String(kCaption));
    registerForm(this);
    setFixedSize(kWidth, kHeight);

    clientLabel = fieldLabel(this, "clientLabel", QString());
    procedureLabel = fieldLabel(this, "procedureLabel", QString());
    {
        // The client's name is bold and a quarter larger than the default font; both header labels
        // get fixed heights, so the band does not move when a text is empty.
        QFont name = clientLabel->font();
        name.setBold(true);
        name.setPointSizeF(name.pointSizeF() * 1.25);
        clientLabel->setFont(name);
        clientLabel->setFixedHeight(24);
        procedureLabel->setFixedHeight(18);
    }
    vatNumberLabel = fieldLabel(this, "vatNumberLabel", QStringLiteral("Partita iva azienda "));
    vatNumberEdit = fieldEdit(this, "vatNumberEdit", 11);
    vatNumberEdit->setReadOnly(true);
    // Read-only, and it looks it: the window's colour, out of the Tab order. The number is the
    // client's; it changes in the clients window.
    vatNumberEdit->setFocusPolicy(Qt::ClickFocus);
    {
        QPalette look = vatNumberEdit->palette();
        look.setColor(QPalette::Base, look.color(QPalette::Window));
        vatNumberEdit->setPalette(look);
    }
    vatNumberEdit->setToolTip(QStringLiteral("La partita IVA del cliente: si cambia in Clienti studio"));
    yearLabel = fieldLabel(this, "yearLabel", QStringLiteral("Anno"));
    yearEdit = fieldEdit(this, "yearEdit", 4);
    // The default caption only until fillFromClient sets the one of the client's procedure.
    inputLabel = fieldLabel(this, "inputLabel", fromBytes(kDefaultInputCaption));
    inputEdit = fieldEdit(this, "inputEdit", 0);
    inputBrowseButton = browseButton(this, "inputBrowseButton", QStringLiteral("Scegli il file da elaborare"));
    detailLabel = fieldLabel(this, "detailLabel", fromBytes(kSecondInputCaption));
    detailEdit = fieldEdit(this, "detailEdit", 0);
    detailBrowseButton = browseButton(this, "detailBrowseButton", QStringLiteral("Scegli il file di dettaglio"));
    destinationLabel = fieldLabel(this, "destinationLabel", QStringLiteral("Cartella destinazione"));
    destinationEdit = fieldEdit(this, "destinationEdit", 0);
    destinationBrowseButton = browseButton(this, "destinationBrowseButton", QStringLiteral("Scegli la cartella destinazione"));
    seriesLabel = fieldLabel(this, "seriesLabel", QStringLiteral("Serie "));
    seriesEdit = fieldEdit(this, "seriesEdit", 2);
    companyCodeLabel = fieldLabel(this, "companyCodeLabel", QStringLiteral("Codice azienda"));
    companyCodeEdit = fieldEdit(this, "companyCodeEdit", 5);
    for (QLabel* label : {vatNumberLabel, yearLabel, inputLabel, detailLabel, destinationLabel, seriesLabel, companyCodeLabel})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    vatNumberLabel->setBuddy(vatNumberEdit);
    yearLabel->setBuddy(yearEdit);
    inputLabel->setBuddy(inputEdit);
    detailLabel->setBuddy(detailEdit);
    destinationLabel->setBuddy(destinationEdit);
    seriesLabel->setBuddy(seriesEdit);
    companyCodeLabel->setBuddy(companyCodeEdit);

    progressLabel = new QLabel(this);
    progressLabel->setObjectName(QStringLiteral("progressLabel"));
    progressLabel->setFont(QFont(QStringLiteral("Arial"), 10));
    progressLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    progressLabel->setFixedHeight(20);
    // A long document text is cut at the window's edge; it never widens the window.
    progressLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    // The bar counts in thousandths: showProgress maps a fraction from 0.0 to 1.0 onto 0 to 1000,
    // so 0.4567 becomes 456 of 1000.
    progressBar->setRange(0, 1000);
    progressBar->setValue(0);
    progressBar->setFormat(QStringLiteral("%p%"));
    progressBar->setFixedHeight(20);

    infoButton = new QPushButton(style()->standardIcon(QStyle::SP_MessageBoxInformation), QStringLiteral("&Informazioni"), this);
    infoButton->setObjectName(QStringLiteral("infoButton"));
    infoButton->setFixedSize(130, kButtonHeight);
    convertButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("&Converti"), this);
    convertButton->setObjectName(QStringLiteral("convertButton"));
    // The default button also takes Enter in the window; each edit's returnPressed is connected to
    // convert as well.
    convertButton->setDefault(true);
    exitButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Esci"), this);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    stopButton = new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("In&terrompi"), this);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setToolTip(QStringLiteral("Ferma la conversione prima del documento successivo"));
    for (QPushButton* button : {convertButton, exitButton, stopButton}) button->setFixedSize(kButtonWidth, kButtonHeight);

    // fields_ is kept as a member because fillFromClient shows or hides the detail row through it.
    auto* fields = fields_ = new QFormLayout;
    fields->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fields->setHorizontalSpacing(kFieldGap);
    fields->setVerticalSpacing(kRowGap);
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The year and company-code labels are left out here; formRow gives them their own widths
    // within their rows.
    for (QLabel* label : {vatNumberLabel, inputLabel, detailLabel, destinationLabel, seriesLabel})
        label->setFixedSize(kLabelWidth, kRowHeight);
    // VAT edit 120 wide, a 30-pixel gap, the year label 50 and the year edit 60. No control
    // stretches, so formRow adds a trailing stretch.
    fields->addRow(vatNumberLabel, formRow({{vatNumberEdit, 120}, {yearLabel, 50, 30}, {yearEdit, 60}}));
    fields->addRow(inputLabel, formRow({{inputEdit, 0}, {inputBrowseButton, 30, kFieldGap}}));
    fields->addRow(detailLabel, formRow({{detailEdit, 0}, {detailBrowseButton, 30, kFieldGap}}));
    fields->addRow(destinationLabel, formRow({{destinationEdit, 0}, {destinationBrowseButton, 30, kFieldGap}}));
    fields->addRow(seriesLabel, formRow({{seriesEdit, 40}, {companyCodeLabel, 110, 110}, {companyCodeEdit, 70}}));
    // The paths end short of the window's edge, where the browse buttons did.
    for (int row = 1; row <= 3; ++row) fields->itemAt(row, QFormLayout::FieldRole)->layout()->setContentsMargins(0, 0, 5, 0);

    auto* progressRow = new QHBoxLayout;
    progressRow->setContentsMargins(kLabelWidth - 1, 0, 0, 0);  // the text starts with the fields' column
    progressRow->addWidget(progressLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(infoButton);
    buttons->addStretch();
    buttons->addWidget(stopButton);
    buttons->addWidget(convertButton);
    buttons->addWidget(exitButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, 8, kMargin, 12);
    layout->setSpacing(0);
    layout->addWidget(clientLabel);
    layout->addWidget(procedureLabel);
    layout->addSpacing(4);
    layout->addWidget(separator(this));
    layout->addSpacing(12);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addWidget(separator(this));
    layout->addSpacing(51);
    layout->addLayout(progressRow);
    layout->addSpacing(3);
    layout->addWidget(progressBar);
    layout->addSpacing(12);
    layout->addLayout(buttons);

    // Hidden until a run starts; setRunning shows and enables it only while running_ is true.
    stopButton->hide();

    inputDialog = pathDialog(this, "inputDialog", QStringLiteral("Scegli il file da elaborare"));
    destinationDialog = pathDialog(this, "destinationDialog", QStringLiteral("Scegli la cartella destinazione"));
    destinationDialog->setFileMode(QFileDialog::Directory);
    destinationDialog->setOption(QFileDialog::ShowDirsOnly);
    detailDialog = pathDialog(this, "detailDialog", QStringLiteral("Scegli il file di dettaglio"));
    detailDialog->setFileMode(QFileDialog::ExistingFile);
    // The detail dialog offers only existing files, filtered as for the procedure with code
    // kConcerto.
    detailDialog->setNameFilters(inputFilters(procedureOf(kConcerto)));

    // The input file follows the selection while the dialog is open, and keeps the last path
    // chosen when the dialog is cancelled.
    connect(inputDialog, &QFileDialog::currentChanged, this, [this](const QString& path) {
        if (path.isEmpty()) return;
        lastInputChoice_ = path;
        inputEdit->setText(path);
    });
    connect(inputDialog, &QFileDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted && !inputDialog->selectedFiles().isEmpty())
            lastInputChoice_ = inputDialog->selectedFiles().constFirst();
        // When nothing was ever chosen, lastInputChoice_ is empty and the field keeps its text.
        if (!lastInputChoice_.isEmpty()) inputEdit->setText(lastInputChoice_);
    });
    connect(destinationDialog, &QFileDialog::finished, this, [this](int result) {
        // The destination changes only on acceptance; a cancelled folder dialog leaves the field
        // as it was.
        if (result == QDialog::Accepted && !destinationDialog->selectedFiles().isEmpty())
            destinationEdit->setText(destinationDialog->selectedFiles().constFirst());
    });
    connect(detailDialog, &QFileDialog::currentChanged, this, [this](const QString& path) {
        // Unlike the input dialog, nothing is restored on cancel: the field keeps the last path
        // the dialog passed through.
        if (!path.isEmpty()) detailEdit->setText(path);
    });
    connect(detailDialog, &QFileDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted && !detailDialog->selectedFiles().isEmpty())
            detailEdit->setText(detailDialog->selectedFiles().constFirst());
    });

    connect(convertButton, &QPushButton::clicked, this, &ConversionWindow::convert);
    connect(exitButton, &QPushButton::clicked, this, &ConversionWindow::leave);
    connect(infoButton, &QPushButton::clicked, this, &ConversionWindow::showInformation);
    connect(stopButton, &QPushButton::clicked, this, &ConversionWindow::stop);
    // Enter in any field converts; Esc leaves the window (not while a run works).
    for (QLineEdit* edit : {yearEdit, inputEdit, detailEdit, destinationEdit, seriesEdit, companyCodeEdit})
        connect(edit, &QLineEdit::returnPressed, this, &ConversionWindow::convert);
    // running_ is checked here as well as in closeEvent, so Esc during a run does nothing instead
    // of showing the running notice.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        if (!running_) close();
    });
    // What is typed in the series and the company code belongs to the client shown.
    connect(seriesEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited fires only for typing, not for setText, so fillFromClient's own filling never
        // overwrites a stored entry; without a valid client nothing is stored.
        if (client_.isValid()) seriesTyped_.insert(client_.toLongLong(), text);
    });
    connect(companyCodeEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (client_.isValid()) companyCodeTyped_.insert(client_.toLongLong(), text);
    });
    connect(inputBrowseButton, &QToolButton::clicked, this, &ConversionWindow::browseInput);
    connect(destinationBrowseButton, &QToolButton::clicked, this, &ConversionWindow::browseDestination);
    connect(detailBrowseButton, &QToolButton::clicked, this, &ConversionWindow::browseDetail);

    // These controls start hidden; fillFromClient shows them according to the client's procedure.
    companyCodeLabel->hide();
    companyCodeEdit->hide();
    fields_->setRowVisible(detailLabel, false);
    infoButton->hide();
    rememberPlacement(this);
}

ConversionWindow::~ConversionWindow() {
    if (worker_) {
        // Only when the program is torn down in the middle of a run: let the run go on
        // without the window, answering what it waits for.
        host_->detach();
        while (!worker_->wait(20)) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        delete worker_;
    }
}

QString ConversionWindow::progressText() const { return progressLabel->text(); }

int ConversionWindow::procedureCode() const {
    // The PROCEDURA column of the current client row; an invalid value gives -1, which procedureOf
    // turns into null.
    QVariant code = app_.data.clients->value(u"PROCEDURA");
    return code.isValid() ? code.toInt() : -1;
}

ConversionJob ConversionWindow::job() const {
    ConversionJob job;
    job.procedure = procedureCode();
    job.vatNumber = toBytes(vatNumberEdit->text());
    job.year = toBytes(yearEdit->text());
    job.input = toBytes(inputEdit->text());
    job.input2 = toBytes(detailEdit->text());
    job.destination = toBytes(destinationEdit->text());
    // A series typed for another client does not reach a client without multiple numbering.
    job.series = seriesEdit->isEnabled() ? toBytes(seriesEdit->text()) : std::string();
    job.companyCode = toBytes(companyCodeEdit->text());
    job.workdir = toBytes(app_.workdir);
    job.client = toBytes(clientName_);
    return job;
}

bool ConversionWindow::event(QEvent* event) {
    // Only activations that isFormActivation accepts refill the window; the refill is queued with
    // a zero timer, so it runs after this event has been handled.
    if (event->type() == QEvent::WindowActivate && isFormActivation(this))
        QTimer::singleShot(0, this, &ConversionWindow::fillFromClient);
    return QWidget::event(event);
}

void ConversionWindow::fillFromClient() {
    // A run keeps the window as it started: an activation during a run changes nothing.
    if (running_) return;
    // Captions and fields by procedure.
    const Procedure* p = procedureOf(procedureCode());
    inputLabel->setText(fromBytes(p ? p->inputCaption : kDefaultInputCaption));
    bool company = p && p->companyCode;
    companyCodeLabel->setVisible(company);
    companyCodeEdit->setVisible(company);
    bool second = p && p->secondInput;
    fields_->setRowVisible(detailLabel, second);
    infoButton->setVisible(p && p->information);

    DataSource* client = app_.data.clients;
    client_ = client->value(u"ID");
    // Without a client, id is -1. The typed-value hashes never get key -1 (the textEdited handlers
    // need a valid client), so both fields come out empty.
    qlonglong id = client_.isValid() ? client_.toLongLong() : -1;
    // Whose conversion this is, at the top and in the caption.
    clientName_ = client->text(u"RAGSOC").trimmed();
    QString procedure = p ? fromBytes(p->description) : QStringLiteral("nessuna procedura");
    clientLabel->setText(clientName_);
    procedureLabel->setText(QStringLiteral("Procedura: ") + procedure);
    caption_ = QLatin1String(kCaption);
    // Example: name "Rossi" and procedure "X" give "Rossi (X) - " followed by the base title; with
    // no name, only the base title.
    if (!clientName_.isEmpty()) caption_ = QStringLiteral("%1 (%2) - %3").arg(clientName_, procedure, caption_);
    setWindowTitle(caption_);

    QSettings remembered;
    // settingsGroup depends on client_, so client_ must be read before this group is opened.
    remembered.beginGroup(settingsGroup());
    vatNumberEdit->setText(client->text(u"PIVA"));
    // The year last converted for the client (a January run is often for the year before).
    yearEdit->setText(remembered.value(QStringLiteral("anno"), QString::number(QDate::currentDate().year())).toString());
    inputEdit->setText(client->text(u"path_leggo"));
    // The detail file last converted for the client; never the header file.
    detailEdit->setText(second ? remembered.value(QStringLiteral("dettaglio")).toString() : QString());
    destinationEdit->setText(client->text(u"path_scrivo"));
    // Captured before any editing: browseInput starts its dialog at the client's stored path, not
    // at whatever was typed since.
    inputStart_ = inputEdit->text();
    bool series = client->value(u"multinum").toBool();
    seriesEdit->setEnabled(series);
    seriesEdit->setText(series ? seriesTyped_.value(id) : QString());
    companyCodeEdit->setText(company ? companyCodeTyped_.value(id) : QString());
    progressBar->setValue(0);
    progressLabel->clear();
    // The focus goes to the first field the user can change.
    if (company)
        companyCodeEdit->setFocus();
    else
        yearEdit->setFocus();
}

void ConversionWindow::browseInput() {
    askForInput(inputDialog, procedureOf(procedureCode()), inputStart_, inputBrowseButton);
}

void ConversionWindow::browseDestination() {
    askForFolder(destinationDialog, destinationEdit->text());
}

void ConversionWindow::browseDetail() {
    // The detail file is looked for beside the header file until one is chosen.
    QString start = detailEdit->text();
    // Example: an empty detail field and the input "C:/dati/A_TES.CSV" open the dialog in C:/dati.
    if (start.isEmpty() && !inputEdit->text().isEmpty()) start = QFileInfo(inputEdit->text()).absolutePath();
    startAt(detailDialog, start);
    detailDialog->open();
}

QString ConversionWindow::settingsGroup() const {
    // A client is known by its row counter in the tables of one working folder.
    QByteArray folder = QCryptographicHash::hash(QDir(app_.workdir).absolutePath().toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("clienti/%1-%2")
        .arg(QString::fromLatin1(folder.toHex().left(16)))
        .arg(client_.isValid() ? client_.toLongLong() : -1);
}

void ConversionWindow::rememberRun() {
    // Without a valid client nothing is written, so the -1 group is never filled by a run.
    if (!client_.isValid()) return;
    QSettings remembered;
    remembered.beginGroup(settingsGroup());
    remembered.setValue(QStringLiteral("anno"), yearEdit->text());
    // The detail file is saved only while its field is shown, so a run without a second input
    // keeps the path stored before.
    if (!detailEdit->isHidden()) remembered.setValue(QStringLiteral("dettaglio"), detailEdit->text());
}

void ConversionWindow::convert() {
    if (running_) return;  // one run at a time
    // The client's procedure may have changed since the window opened: a code without a converter
    // is refused as when the window is opened, never converted by another.
    QString refusal = app_.data.procedureList->refusal(clientName_, app_.data.clients->value(u"PROCEDURA"));
    // A non-empty refusal is shown as a warning and no run starts.
    if (!refusal.isEmpty()) {
        app_.presenter.messageBox(this, refusal, QMessageBox::Warning);
        return;
    }
    // The job is copied on this thread and captured by value, so the worker never reads the
    // widgets.
    ConversionJob job = this->job();
    started_ = dateTimeText(std::time(nullptr));
    focusAfterRun_ = JobField::None;
    // Reset before the thread starts: lastResult_ is written only by the worker and read in
    // runFinished after the thread has ended.
    lastResult_ = {};
    host_->clearStop();
    progressBar->setValue(0);
    setRunning(true);
    worker_ = QThread::create([this, job] { lastResult_ = runConversion(job, *host_); });
    worker_->setObjectName(QStringLiteral("conversion"));
    // finished is emitted on the worker thread; with this window as context, runFinished is queued
    // to the window's thread.
    connect(worker_, &QThread::finished, this, &ConversionWindow::runFinished);
    worker_->start();
}

void ConversionWindow::runFinished() {
    // wait() makes sure the thread has fully returned before it is deleted; worker_ is cleared so
    // the destructor and later runs see no thread.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    // What was said to someone who tried to close a window during the run is over with it
    // (the desktop takes its own notice away on runOver).
    app_.presenter.dismissNotice(this);
    // runOver comes before setRunning(false) and before any closing message, so listeners hear of
    // it while running_ is still true.
    emit runOver();
    setRunning(false);
    bool completed = lastResult_.completed;
    if (completed) {
        rememberRun();
        // The bar stays full under the closing message, which reports a success (information,
        // not error), what was written and offers the destination folder.
        progressBar->setValue(progressBar->maximum());
        // The closing text from the core is followed by two counts from the summary; for example
        // 12 documents and 3 parties end the two added lines with 12 and 3.
        QString text = messageText(lastResult_.closingMessage) +
                       QStringLiteral("\n\nDocumenti scritti (IMPVLM.TXT): %1\nClienti e fornitori scritti (IMPCFVLM.TXT): %2")
                           .arg(lastResult_.summary.documents)
                           .arg(lastResult_.summary.parties);
        QString folder = destinationEdit->text();
        // When the user asks to open the folder and openDocument fails, the path is shown instead,
        // in native separators.
        if (app_.presenter.messageBoxWithAction(this, text, QMessageBox::Information, QStringLiteral("&Apri cartella")) &&
            !app_.presenter.openDocument(folder))
            app_.presenter.messageBox(this,
                                      QStringLiteral("La cartella non si può aprire: non è installato un programma "
                                                     "per mostrarla.\n\nI file sono nel percorso\n%1")
                                          .arg(QDir::toNativeSeparators(folder)),
                                      QMessageBox::Information);
        // The question about the paths comes first: the summary then stays on the screen, a record
        // of the conversion.
        offerToSavePaths();
        RunSummary summary = lastResult_.summary;
        // The details are rebuilt from the fields as they are now, with the client and the start
        // and end times added.
        summary.details = runDetails(job(), procedures());
        summary.details.client = toBytes(clientName_);
        summary.details.started = started_;
        summary.details.ended = dateTimeText(std::time(nullptr));
        emit summaryReady(summary, folder);
        // running_ is already false here, so closeEvent accepts.
        close();
    } else if (QWidget* field = fieldFor(focusAfterRun_)) {
        field->setFocus();
    }
    emit runEnded(completed);
}

void ConversionWindow::offerToSavePaths() {
    DataSource* clients = app_.data.clients;
    // Nothing is offered when the selected client row is no longer the one the window was filled
    // for.
    if (!client_.isValid() || clients->value(u"ID") != client_) return;
    QString input = inputEdit->text(), destination = destinationEdit->text();
    bool inputChanged = input != clients->text(u"path_leggo");
    bool destinationChanged = destination != clients->text(u"path_scrivo");
    if (!inputChanged && !destinationChanged) return;
    QString question = QStringLiteral("Salvare nella scheda del cliente i percorsi usati?\n");
    if (inputChanged) question += QStringLiteral("\nFile da elaborare: ") + QDir::toNativeSeparators(input);
    if (destinationChanged) question += QStringLiteral("\nCartella destinazione: ") + QDir::toNativeSeparators(destination);
    if (!app_.presenter.confirm(this, question)) return;
    // A row the user is changing keeps what was typed pending with the paths; otherwise the
    // paths are saved at once.
    bool pending = clients->editing();
    if (inputChanged) clients->setValue(u"path_leggo", input);
    if (destinationChanged) clients->setValue(u"path_scrivo", destination);
    // Example: the user is editing the client's row; the paths are set but not posted, so they are
    // saved with the rest of that edit.
    if (!pending) clients->post();
}

void ConversionWindow::stop() {
    if (!running_) return;
    // Only a request: the run ends at its own pace and runFinished still follows; the button is
    // disabled so the request is made once.
    host_->requestStop();
    stopButton->setEnabled(false);
}

void ConversionWindow::setRunning(bool running) {
    running_ = running;
    // The series field is handled apart: its enabled state depends on the client's multinum flag,
    // so it is saved on start and restored at the end instead of being simply enabled.
    for (QWidget* w : std::initializer_list<QWidget*>{yearEdit, inputEdit, inputBrowseButton, detailEdit, detailBrowseButton,
                                                      destinationEdit, destinationBrowseButton, companyCodeEdit, convertButton,
                                                      exitButton, infoButton})
        w->setEnabled(!running);
    stopButton->setVisible(running);
    stopButton->setEnabled(running);
    if (running) {
        seriesWasEnabled_ = seriesEdit->isEnabled();
        seriesEdit->setEnabled(false);
        setCursor(Qt::BusyCursor);
    } else {
        seriesEdit->setEnabled(seriesWasEnabled_);
        unsetCursor();
        // showProgress puts the document text into the title, so the caption is restored here.
        setWindowTitle(caption_);
    }
    progressLabel->clear();
}

void ConversionWindow::showProgress(const QString& text, double fraction) {
    // Calls arriving after the run has ended are ignored. The fraction is clamped first: 1.3 gives
    // 1000 and -0.2 gives 0.
    if (!running_) return;
    progressLabel->setText(text);
    setWindowTitle(text);
    progressBar->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
}

void ConversionWindow::showRunMessage(const Message& message) {
    QString text = messageText(message.text);
    switch (message.kind) {
    case MessageKind::Information: app_.presenter.showMessage(this, text); break;
    case MessageKind::Warning: app_.presenter.messageBox(this, text, QMessageBox::Warning); break;
    case MessageKind::Error: app_.presenter.messageBox(this, text, QMessageBox::Critical); break;
    }
    // Messages without a field keep the one set earlier, so the focus goes to the last field that
    // was named.
    if (message.focus != JobField::None) focusAfterRun_ = message.focus;
}

void ConversionWindow::showRunLog(const QString& path) { app_.presenter.showLog(this, path); }

QWidget* ConversionWindow::fieldFor(JobField field) const {
    switch (field) {
    case JobField::VatNumber: return vatNumberEdit;
    case JobField::Year: return yearEdit;
    case JobField::Input: return inputEdit;
    case JobField::Input2: return detailEdit;
    case JobField::Destination: return destinationEdit;
    case JobField::Series: return seriesEdit;
    case JobField::CompanyCode: return companyCodeEdit;
    // None gives null, and runFinished then moves no focus.
    case JobField::None: return nullptr;
    }
    return nullptr;
}

void ConversionWindow::leave() { close(); }

void ConversionWindow::showInformation() { showForm(&infoWindow_); }

void ConversionWindow::closeEvent(QCloseEvent* event) {
    if (running_) {  // the window closes after the run, and says so
        // The notice is dismissed in runFinished, and the window stays open.
        app_.presenter.showNotice(this, kRunningNotice);
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace quadrigo::app
