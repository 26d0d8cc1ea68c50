/*
 * The conversion window for the client selected in Form1: each activation fills the captions and
 * fields from that client row, its procedure and the values saved for the client, and Converti
 * copies the fields into a ConversionJob and runs runConversion on a worker thread, with host_
 * passed to the run. While running_ is set the inputs are disabled, progress goes to the bar, the
 * caption and a text drawn under the fields, and closing is refused. runFinished deletes the
 * thread and restores the controls. On success it saves the year and detail path, reports, offers
 * to store the paths in the client row, shows the summary and closes.
 */
#include "app/mdanea.hpp"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QSettings>
#include <QShortcut>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include "app/activation.hpp"
#include "app/form1.hpp"
#include "app/form2.hpp"
#include "app/form4.hpp"
#include "app/message_presenter.hpp"
#include "app/path_dialogs.hpp"
#include "app/text.hpp"
#include "app/window_host.hpp"
#include "app/window_placement.hpp"
#include "core/procedures.hpp"
#include "sources/registry.hpp"

namespace quadrigo::app {
namespace {

// The plain caption; FormActivate prefixes the client name and procedure when a name is present,
// and setRunning puts the result back after each run.
const char* const kCaption = "QUADRIGO - GENERAZIONE FILE PER VELMO";

// The geometry of the window, as a form designer lays it out: a band at the top names the client
// and its procedure, the fields follow; the progress text is drawn at (200, 255) under the band,
// under the fields.
constexpr int kBand = 52;
// The height adds the band so the fields sit below it: 352 + 52 = 404 pixels.
constexpr int kWidth = 660, kHeight = 352 + kBand;
// Rows start at 18 + 52 = 70 and are 34 apart: the second row is at 104, the third at 138.
constexpr int kLabelX = 16, kLabelWidth = 185, kFieldX = 205, kRowTop = 18 + kBand, kRowStep = 34, kRowHeight = 24;
// The browse button starts at 205 + 400 + 4 = 609 and ends at 639, 21 pixels from the 660 edge.
constexpr int kPathWidth = 400, kBrowseX = kFieldX + kPathWidth + 4, kBrowseWidth = 30;
// The progress text sits at (200, 307); paintEvent draws it there and showProgress repaints only
// that strip.
constexpr int kProgressTextX = 200, kProgressTextY = 255 + kBand;

QLabel* fieldLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

QLineEdit* fieldEdit(QWidget* parent, const char* name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // A length of 0 keeps QLineEdit's default limit; the path fields pass 0.
    if (maxLength > 0) edit->setMaxLength(maxLength);
    return edit;
}

// Callers test the result for null before reading it, and fall back to the default captions and
// hidden optional fields.
const Procedure* procedureOf(int code) { return procedureByCode(code); }

}  // namespace

// Builds every control at fixed positions. The optional rows start hidden, and FormActivate shows
// them for the procedure.
TMDANEA::TMDANEA(AppContext& app) : QWidget(nullptr), app_(app), host_(std::make_unique<WindowHost>(*this)) {
    setObjectName(QStringLiteral("MDANEA"));
    setWindowTitle(QLatin1String(kCaption));
    registerForm(this);
    setFixedSize(kWidth, kHeight);

    LabelCliente = fieldLabel(this, "LabelCliente", QString());
    LabelProcedura = fieldLabel(this, "LabelProcedura", QString());
    {
        QFont name = LabelCliente->font();
        name.setBold(true);
        // The client name is bold and 1.25 times the label font's size, so it stands out in the
        // band.
        name.setPointSizeF(name.pointSizeF() * 1.25);
        LabelCliente->setFont(name);
        LabelCliente->setGeometry(kLabelX, 8, kWidth - 2 * kLabelX, 24);
        LabelProcedura->setGeometry(kLabelX, 32, kWidth - 2 * kLabelX, 18);
        auto* band = new QFrame(this);
        band->setFrameShape(QFrame::HLine);
        band->setFrameShadow(QFrame::Sunken);
        // The line under the band is at y 54, below the procedure text, which ends at 32 + 18 =
        // 50.
        band->setGeometry(kLabelX, kBand + 2, kWidth - 2 * kLabelX, 4);
    }
    LabelPartitaIva = fieldLabel(this, "LabelPartitaIva", QStringLiteral("Partita iva azienda "));
    EditPartitaIva = fieldEdit(this, "EditPartitaIva", 11);
    // The field is only filled from the client row in FormActivate and is copied into the job.
    EditPartitaIva->setReadOnly(true);
    // Read-only, and it looks it: the window's colour, out of the Tab order. The number is the
    // client's; it changes in the clients window.
    EditPartitaIva->setFocusPolicy(Qt::ClickFocus);
    {
        QPalette look = EditPartitaIva->palette();
        look.setColor(QPalette::Base, look.color(QPalette::Window));
        EditPartitaIva->setPalette(look);
    }
    EditPartitaIva->setToolTip(QStringLiteral("La partita IVA del cliente: si cambia in Clienti studio"));
    LabelAnno = fieldLabel(this, "LabelAnno", QStringLiteral("Anno"));
    EditAnno = fieldEdit(this, "EditAnno", 4);
    LabelFile = fieldLabel(this, "LabelFile", fromBytes(kDefaultInputCaption));
    EditFile = fieldEdit(this, "EditFile", 0);
    SpeedButton1 = browseButton(this, "SpeedButton1", QStringLiteral("Scegli il file da elaborare"));
    LabelFile2 = fieldLabel(this, "LabelFile2", fromBytes(kSecondInputCaption));
    EditFile2 = fieldEdit(this, "EditFile2", 0);
    SpeedButton3 = browseButton(this, "SpeedButton3", QStringLiteral("Scegli il file di dettaglio"));
    LabelCartella = fieldLabel(this, "LabelCartella", QStringLiteral("Cartella destinazione"));
    EditCartella = fieldEdit(this, "EditCartella", 0);
    SpeedButton2 = browseButton(this, "SpeedButton2", QStringLiteral("Scegli la cartella destinazione"));
    LabelSerie = fieldLabel(this, "LabelSerie", QStringLiteral("Serie "));
    EditSerie = fieldEdit(this, "EditSerie", 2);
    LabelCodiceAzienda = fieldLabel(this, "LabelCodiceAzienda", QStringLiteral("Codice azienda"));
    EditCodiceAzienda = fieldEdit(this, "EditCodiceAzienda", 5);
    for (QLabel* label : {LabelPartitaIva, LabelAnno, LabelFile, LabelFile2, LabelCartella, LabelSerie, LabelCodiceAzienda})
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    LabelPartitaIva->setBuddy(EditPartitaIva);
    LabelAnno->setBuddy(EditAnno);
    LabelFile->setBuddy(EditFile);
    LabelFile2->setBuddy(EditFile2);
    LabelCartella->setBuddy(EditCartella);
    LabelSerie->setBuddy(EditSerie);
    LabelCodiceAzienda->setBuddy(EditCodiceAzienda);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(kLabelX, 200 + kBand, kWidth - 2 * kLabelX, 4);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The range is 0 to 1000, so showProgress keeps a tenth of a percent: a fraction of 0.4567
    // becomes 456.
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->setFormat(QStringLiteral("%p%"));
    ProgressBar1->setGeometry(kLabelX, 278 + kBand, kWidth - 2 * kLabelX, 20);

    BitBtn3 = new QPushButton(style()->standardIcon(QStyle::SP_MessageBoxInformation), QStringLiteral("&Informazioni"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setGeometry(kLabelX, 310 + kBand, 130, 30);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("&Converti"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    // Converti is two buttons plus an 8-pixel gap from the right margin: 660 - 16 - 230 - 8 = 406;
    // Esci sits at 660 - 16 - 115 = 529.
    BitBtn1->setGeometry(kWidth - kLabelX - 2 * 115 - 8, 310 + kBand, 115, 30);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Esci"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(kWidth - kLabelX - 115, 310 + kBand, 115, 30);
    BitBtn4 = new QPushButton(style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("In&terrompi"), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn4->setToolTip(QStringLiteral("Ferma la conversione prima del documento successivo"));
    // Interrompi is left of Converti: 660 - 16 - 345 - 16 = 283.
    BitBtn4->setGeometry(kWidth - kLabelX - 3 * 115 - 16, 310 + kBand, 115, 30);
    // setRunning shows Interrompi only while a run works.
    BitBtn4->hide();

    OpenDialog1 = pathDialog(this, "OpenDialog1", QStringLiteral("Scegli il file da elaborare"));
    OpenDialog2 = pathDialog(this, "OpenDialog2", QStringLiteral("Scegli la cartella destinazione"));
    OpenDialog2->setFileMode(QFileDialog::Directory);
    OpenDialog2->setOption(QFileDialog::ShowDirsOnly);
    OpenDialog3 = pathDialog(this, "OpenDialog3", QStringLiteral("Scegli il file di dettaglio"));
    OpenDialog3->setFileMode(QFileDialog::ExistingFile);
    // The detail-file filters come from the kConcerto procedure, whatever the client's procedure
    // is.
    OpenDialog3->setNameFilters(inputFilters(procedureOf(kConcerto)));

    // The input file follows the selection while the dialog is open, and keeps the last path
    // chosen when the dialog is cancelled.
    connect(OpenDialog1, &QFileDialog::currentChanged, this, [this](const QString& path) {
        // An empty path leaves the field as it is, so a cleared selection does not blank the
        // input.
        if (path.isEmpty()) return;
        // lastInputChoice_ outlives the dialog, so the finished handler can put back the last path
        // highlighted or chosen.
        lastInputChoice_ = path;
        EditFile->setText(path);
    });
    connect(OpenDialog1, &QFileDialog::finished, this, [this](int result) {
        // On acceptance the selected file wins over the last highlighted one; on cancel the last
        // highlighted path stays in the field.
        if (result == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty())
            lastInputChoice_ = OpenDialog1->selectedFiles().constFirst();
        if (!lastInputChoice_.isEmpty()) EditFile->setText(lastInputChoice_);
    });
    connect(OpenDialog2, &QFileDialog::finished, this, [this](int result) {
        // A cancelled folder dialog leaves EditCartella unchanged.
        if (result == QDialog::Accepted && !OpenDialog2->selectedFiles().isEmpty())
            EditCartella->setText(OpenDialog2->selectedFiles().constFirst());
    });
    connect(OpenDialog3, &QFileDialog::currentChanged, this, [this](const QString& path) {
        // The detail field follows the highlight like the input field, but keeps no memory apart
        // from the field itself.
        if (!path.isEmpty()) EditFile2->setText(path);
    });
    connect(OpenDialog3, &QFileDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted && !OpenDialog3->selectedFiles().isEmpty())
            EditFile2->setText(OpenDialog3->selectedFiles().constFirst());
    });

    connect(BitBtn1, &QPushButton::clicked, this, &TMDANEA::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TMDANEA::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TMDANEA::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TMDANEA::BitBtn4Click);
    // Enter in any field converts; Esc leaves the window (not while a run works).
    for (QLineEdit* edit : {EditAnno, EditFile, EditFile2, EditCartella, EditSerie, EditCodiceAzienda})
        connect(edit, &QLineEdit::returnPressed, this, &TMDANEA::BitBtn1Click);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, [this] {
        if (!running_) close();
    });
    // What is typed in the series and the company code belongs to the client shown.
    connect(EditSerie, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited fires only for the user's typing, not for setText in FormActivate, so
        // reloading a client does not overwrite what was typed; keying by ID gives each client its
        // own series for the session.
        if (client_.isValid()) seriesTyped_.insert(client_.toLongLong(), text);
    });
    connect(EditCodiceAzienda, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (client_.isValid()) companyCodeTyped_.insert(client_.toLongLong(), text);
    });
    connect(SpeedButton1, &QToolButton::clicked, this, &TMDANEA::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TMDANEA::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TMDANEA::SpeedButton3Click);

    // These optional controls stay hidden until FormActivate decides on them; placeRows skips
    // hidden path rows.
    LabelCodiceAzienda->hide();
    EditCodiceAzienda->hide();
    LabelFile2->hide();
    EditFile2->hide();
    SpeedButton3->hide();
    BitBtn3->hide();
    placeRows();
    rememberPlacement(this);
}

TMDANEA::~TMDANEA() {
    // worker_ is non-null only between BitBtn1Click and runFinished.
    if (worker_) {
        // Only when the program is torn down in the middle of a run: let the run go on
        // without the window, answering what it waits for.
        host_->detach();
        while (!worker_->wait(20)) QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        delete worker_;
    }
}

// Stacks the rows downward from kRowTop, and a hidden path row takes no space. Without the detail
// row: VAT at 70, file at 104, destination at 138, series at 172; with it, destination moves to
// 172 and series to 206.
void TMDANEA::placeRows() {
    int y = kRowTop;
    auto place = [](QWidget* w, int x, int y, int width) { w->setGeometry(x, y, width, kRowHeight); };
    // Company VAT number and year.
    place(LabelPartitaIva, kLabelX, y, kLabelWidth);
    place(EditPartitaIva, kFieldX, y, 120);
    place(LabelAnno, kFieldX + 150, y, 50);
    place(EditAnno, kFieldX + 200, y, 60);
    y += kRowStep;
    auto pathRow = [&](QLabel* label, QLineEdit* edit, QToolButton* browse) {
        if (edit->isHidden()) return;
        place(label, kLabelX, y, kLabelWidth);
        place(edit, kFieldX, y, kPathWidth);
        place(browse, kBrowseX, y, kBrowseWidth);
        y += kRowStep;
    };
    pathRow(LabelFile, EditFile, SpeedButton1);
    pathRow(LabelFile2, EditFile2, SpeedButton3);
    pathRow(LabelCartella, EditCartella, SpeedButton2);
    // Series and company code.
    place(LabelSerie, kLabelX, y, kLabelWidth);
    place(EditSerie, kFieldX, y, 40);
    place(LabelCodiceAzienda, kFieldX + 150, y, 110);
    place(EditCodiceAzienda, kFieldX + 260, y, 70);
}

int TMDANEA::procedureCode() const {
    // The PROCEDURA of Form1's current client row, or -1 when it has no value.
    QVariant code = app_.forms.Form1->dbfsource1->value(u"PROCEDURA");
    return code.isValid() ? code.toInt() : -1;
}

ConversionJob TMDANEA::job() const {
    ConversionJob job;
    job.procedure = procedureCode();
    job.vatNumber = toBytes(EditPartitaIva->text());
    job.year = toBytes(EditAnno->text());
    job.input = toBytes(EditFile->text());
    job.input2 = toBytes(EditFile2->text());
    job.destination = toBytes(EditCartella->text());
    // A series typed for another client does not reach a client without multiple numbering.
    job.series = EditSerie->isEnabled() ? toBytes(EditSerie->text()) : std::string();
    job.companyCode = toBytes(EditCodiceAzienda->text());
    job.workdir = toBytes(app_.workdir);
    return job;
}

bool TMDANEA::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && isFormActivation(this))
        QTimer::singleShot(0, this, &TMDANEA::FormActivate);
    return QWidget::event(event);
}

void TMDANEA::FormActivate() {
    // During a run the fields are not reloaded, so what the run was started with stays on screen.
    if (running_) return;
    // Captions and fields by procedure.
    const Procedure* p = procedureOf(procedureCode());
    LabelFile->setText(fromBytes(p ? p->inputCaption : kDefaultInputCaption));
    bool company = p && p->companyCode;
    LabelCodiceAzienda->setVisible(company);
    EditCodiceAzienda->setVisible(company);
    bool second = p && p->secondInput;
    LabelFile2->setVisible(second);
    EditFile2->setVisible(second);
    SpeedButton3->setVisible(second);
    BitBtn3->setVisible(p && p->information);

    DataSource* client = app_.forms.Form1->dbfsource1;
    // client_ must be set before settingsGroup is called, since the group is keyed by this ID.
    client_ = client->value(u"ID");
    // -1 stands for no client; it keys the typed series and company code maps.
    qlonglong id = client_.isValid() ? client_.toLongLong() : -1;
    // Whose conversion this is, at the top and in the caption.
    clientName_ = client->text(u"RAGSOC").trimmed();
    QString procedure = p ? fromBytes(p->description) : QStringLiteral("nessuna procedura");
    LabelCliente->setText(clientName_);
    LabelProcedura->setText(QStringLiteral("Procedura: ") + procedure);
    caption_ = QLatin1String(kCaption);
    // With a name, the caption reads name (procedure) - kCaption; without one, kCaption alone.
    if (!clientName_.isEmpty()) caption_ = QStringLiteral("%1 (%2) - %3").arg(clientName_, procedure, caption_);
    setWindowTitle(caption_);

    QSettings remembered;
    remembered.beginGroup(settingsGroup());
    EditPartitaIva->setText(client->text(u"PIVA"));
    // The year last converted for the client (a January run is often for the year before).
    EditAnno->setText(remembered.value(QStringLiteral("anno"), QString::number(QDate::currentDate().year())).toString());
    EditFile->setText(client->text(u"path_leggo"));
    // The detail file last converted for the client; never the header file.
    EditFile2->setText(second ? remembered.value(QStringLiteral("dettaglio")).toString() : QString());
    EditCartella->setText(client->text(u"path_scrivo"));
    // The input browse dialog starts from the client's stored path, not from later edits to
    // EditFile.
    inputStart_ = EditFile->text();
    bool series = client->value(u"multinum").toBool();
    EditSerie->setEnabled(series);
    // The series is shown only for multinum clients, with the text typed earlier for this client
    // ID, or empty.
    EditSerie->setText(series ? seriesTyped_.value(id) : QString());
    EditCodiceAzienda->setText(company ? companyCodeTyped_.value(id) : QString());
    ProgressBar1->setValue(0);
    progressText_.clear();
    placeRows();
    // The focus goes to the first field the user can change.
    if (company)
        EditCodiceAzienda->setFocus();
    else
        EditAnno->setFocus();
}

void TMDANEA::SpeedButton1Click() {
    askForInput(OpenDialog1, procedureOf(procedureCode()), inputStart_, SpeedButton1);
}

void TMDANEA::SpeedButton2Click() {
    askForFolder(OpenDialog2, EditCartella->text());
}

void TMDANEA::SpeedButton3Click() {
    // The detail file is looked for beside the header file until one is chosen.
    QString start = EditFile2->text();
    // With no detail file yet, the dialog opens in the folder of the header file.
    if (start.isEmpty() && !EditFile->text().isEmpty()) start = QFileInfo(EditFile->text()).absolutePath();
    startAt(OpenDialog3, start);
    OpenDialog3->open();
}

QString TMDANEA::settingsGroup() const {
    // A client is known by its row counter in the tables of one working folder.
    QByteArray folder = QCryptographicHash::hash(QDir(app_.workdir).absolutePath().toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("clienti/%1-%2")
        .arg(QString::fromLatin1(folder.toHex().left(16)))
        .arg(client_.isValid() ? client_.toLongLong() : -1);
}

void TMDANEA::rememberRun() {
    // Without a client row nothing is saved, so no group ending in -1 is written.
    if (!client_.isValid()) return;
    QSettings remembered;
    remembered.beginGroup(settingsGroup());
    remembered.setValue(QStringLiteral("anno"), EditAnno->text());
    // The detail path is saved only when its row is shown.
    if (!EditFile2->isHidden()) remembered.setValue(QStringLiteral("dettaglio"), EditFile2->text());
}

void TMDANEA::BitBtn1Click() {
    if (running_) return;  // one run at a time
    ConversionJob job = this->job();
    // The start time is kept for the summary's details.
    started_ = dateTimeText(std::time(nullptr));
    focusAfterRun_ = JobField::None;
    // lastResult_ is written by the worker thread and read in runFinished, which waits for the
    // thread first.
    lastResult_ = {};
    host_->clearStop();
    ProgressBar1->setValue(0);
    setRunning(true);
    // The lambda captures a copy of the job, so the run reads the values taken from the fields,
    // not the widgets themselves.
    worker_ = QThread::create([this, job] { lastResult_ = runConversion(job, *host_); });
    worker_->setObjectName(QStringLiteral("conversion"));
    // finished is emitted from the worker thread; because this window lives in the GUI thread, the
    // automatic connection queues the call and runFinished runs there.
    connect(worker_, &QThread::finished, this, &TMDANEA::runFinished);
    worker_->start();
}

void TMDANEA::runFinished() {
    // The wait makes sure the thread has fully ended before it is deleted.
    worker_->wait();
    delete worker_;
    worker_ = nullptr;
    // What was said to someone who tried to close a window during the run is over with it.
    emit runOver();
    // Notices shown by a refused close, of this window or of the clients window, are removed now
    // that the run is over.
    app_.presenter.dismissNotice(this);
    app_.presenter.dismissNotice(app_.forms.Form1);
    setRunning(false);
    bool completed = lastResult_.completed;
    if (completed) {
        rememberRun();
        // The bar stays full under the closing message, which reports a success (information,
        // not error), what was written and offers the destination folder.
        ProgressBar1->setValue(ProgressBar1->maximum());
        QString text = messageText(lastResult_.closingMessage) +
                       QStringLiteral("\n\nDocumenti scritti (IMPVLM.TXT): %1\nClienti e fornitori scritti (IMPCFVLM.TXT): %2")
                           .arg(lastResult_.summary.documents)
                           .arg(lastResult_.summary.parties);
        QString folder = EditCartella->text();
        // A second box with the folder path appears only when messageBoxWithAction returns true
        // and openDocument then returns false.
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
        // job() is rebuilt from the fields, which stayed disabled during the run, so the summary
        // describes the job that ran.
        summary.details = runDetails(job(), procedures());
        summary.details.client = toBytes(clientName_);
        summary.details.started = started_;
        summary.details.ended = dateTimeText(std::time(nullptr));
        app_.presenter.showSummary(app_.forms.Form1, summary, folder);
        // Success closes the window; after a failed or stopped run it stays open, with focus on
        // the field named by the last message that named one.
        close();
    } else if (QWidget* field = fieldFor(focusAfterRun_)) {
        field->setFocus();
    }
    emit runEnded(completed);
}

void TMDANEA::offerToSavePaths() {
    DataSource* clients = app_.forms.Form1->dbfsource1;
    // Nothing is written when the clients window has moved to another row since activation, so the
    // paths never land on a different client.
    if (!client_.isValid() || clients->value(u"ID") != client_) return;
    QString input = EditFile->text(), destination = EditCartella->text();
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
    // post runs only when the row was not already being edited; an edit in progress keeps the
    // paths pending with what was typed.
    if (!pending) clients->post();
}

void TMDANEA::BitBtn4Click() {
    if (!running_) return;
    // The button is disabled so the request is made once; setRunning enables it again for the next
    // run.
    host_->requestStop();
    BitBtn4->setEnabled(false);
}

void TMDANEA::setRunning(bool running) {
    running_ = running;
    // EditPartitaIva is read-only, and EditSerie is handled below so that its own state can be
    // restored.
    for (QWidget* w : std::initializer_list<QWidget*>{EditAnno, EditFile, SpeedButton1, EditFile2, SpeedButton3,
                                                      EditCartella, SpeedButton2, EditCodiceAzienda, BitBtn1,
                                                      BitBtn2, BitBtn3})
        w->setEnabled(!running);
    BitBtn4->setVisible(running);
    BitBtn4->setEnabled(running);
    if (running) {
        // The state before the run is saved, so a client without multinum keeps a disabled series
        // after the run.
        seriesWasEnabled_ = EditSerie->isEnabled();
        EditSerie->setEnabled(false);
        setCursor(Qt::BusyCursor);
    } else {
        EditSerie->setEnabled(seriesWasEnabled_);
        unsetCursor();
        setWindowTitle(caption_);
    }
    progressText_.clear();
    update();
}

void TMDANEA::showProgress(const QString& text, double fraction) {
    // Reports that arrive outside a run are dropped.
    if (!running_) return;
    progressText_ = text;
    setWindowTitle(text);
    // The fraction is clamped first: 1.2 gives 1000 and -0.1 gives 0.
    ProgressBar1->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
    // Only the text strip is repainted, starting 4 pixels above the text.
    update(QRect(kProgressTextX, kProgressTextY - 4, width() - kProgressTextX, 24));
}

void TMDANEA::showRunMessage(const Message& message) {
    QString text = messageText(message.text);
    switch (message.kind) {
    case MessageKind::Information: app_.presenter.showMessage(this, text); break;
    case MessageKind::Warning: app_.presenter.messageBox(this, text, QMessageBox::Warning); break;
    case MessageKind::Error: app_.presenter.messageBox(this, text, QMessageBox::Critical); break;
    }
    // Only messages that name a field change focusAfterRun_, and a later one replaces an earlier
    // one.
    if (message.focus != JobField::None) focusAfterRun_ = message.focus;
}

void TMDANEA::showRunLog(const QString& path) { app_.presenter.showLog(this, path); }

QWidget* TMDANEA::fieldFor(JobField field) const {
    switch (field) {
    case JobField::VatNumber: return EditPartitaIva;
    case JobField::Year: return EditAnno;
    case JobField::Input: return EditFile;
    case JobField::Input2: return EditFile2;
    case JobField::Destination: return EditCartella;
    case JobField::Series: return EditSerie;
    case JobField::CompanyCode: return EditCodiceAzienda;
    case JobField::None: return nullptr;
    }
    return nullptr;
}

void TMDANEA::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    // setRunning clears the text at the start and at the end of a run, so outside a run nothing
    // extra is drawn.
    if (progressText_.isEmpty()) return;
    QPainter painter(this);
    painter.setFont(QFont(QStringLiteral("Arial"), 10));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(kProgressTextX, kProgressTextY, width() - kProgressTextX - kLabelX, 20),
                     Qt::AlignLeft | Qt::AlignTop, progressText_);
}

void TMDANEA::BitBtn2Click() { close(); }

void TMDANEA::BitBtn3Click() { showForm(app_.forms.Form4); }

void TMDANEA::closeEvent(QCloseEvent* event) {
    // The close is refused during a run, and a notice is shown instead; runFinished removes that
    // notice.
    if (running_) {  // the window closes after the run, and says so
        app_.presenter.showNotice(this, kRunningNotice);
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace quadrigo::app
