/*
 * Builds a main window that keeps its own table set for the working folder and three data sources
 * of its own, under a painted banner and six buttons. When an activation passes isFormActivation,
 * FormActivate is queued. It activates the tables, opens any source not yet open (resyncing
 * dbfSource2 when it already is), moves dbfsource to its first row unless it is being edited, and
 * reports the start-up outcome. The buttons open Form2 and Form3 from app_.forms, a preview of a
 * chosen folder, an about message, a folder choice for the next start and the manual. Closing is
 * refused while MDANEA is running, and otherwise asks about unsaved edits in dbfsource and
 * dbfsource1.
 */
#include "app/form1.hpp"
#include "sources/registry.hpp"

#include <QCloseEvent>
#include <algorithm>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/activation.hpp"
#include "app/form2.hpp"
#include "app/form3.hpp"
#include "app/mdanea.hpp"
#include "app/message_presenter.hpp"
#include "app/path_dialogs.hpp"
#include "app/preview_window.hpp"
#include "app/text.hpp"
#include "app/user_manual.hpp"
#include "app/window_placement.hpp"
#include "core/workdir.hpp"

namespace quadrigo::app {
namespace {

// The desktop's picture: the program's name on a banner.
QPixmap desktopPicture(QSize size) {
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from y 0 to the full height and, through fillRect, covers the whole
    // pixmap.
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x1f, 0x3b, 0x73));
    sky.setColorAt(1, QColor(0x3f, 0x6f, 0xb5));
    p.fillRect(picture.rect(), sky);

    // Four arcs, one for each horse of the chariot that gives the program its name.
    QPen pen(QColor(255, 255, 255, 170), 5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    int cx = 70, cy = size.height() / 2;
    for (int i = 0; i < 4; ++i) {
        // Radii 18, 29, 40 and 51 around (70, height / 2). Angles are in sixteenths of a degree: i
        // = 0 starts at 30 degrees and spans 300, and i = 3 starts at 54 and spans 252.
        int r = 18 + 11 * i;
        p.drawArc(QRect(cx - r, cy - r, 2 * r, 2 * r), (30 + 8 * i) * 16, (300 - 16 * i) * 16);
    }

    p.setPen(Qt::white);
    QFont title(QStringLiteral("Sans Serif"), 30, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(title);
    // The title box runs from x 135 to 5 px before the right edge; the subtitle box below starts
    // at 18 + 56 = 74.
    p.drawText(QRect(135, 18, size.width() - 140, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUADRIGO"));
    QFont subtitle(QStringLiteral("Sans Serif"), 11);
    p.setFont(subtitle);
    p.setPen(QColor(0xdd, 0xe6, 0xf5));
    p.drawText(QRect(137, 74, size.width() - 140, 50), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Generazione dei file per Velmo\ndai programmi di fatturazione dei clienti"));
    return picture;
}

// The icon comes from the parent's style; the ampersand in the text gives the Alt shortcut, and
// the 44 px minimum height keeps the buttons level.
QPushButton* desktopButton(QWidget* parent, const char* name, const QString& text, QStyle::StandardPixmap icon) {
    auto* button = new QPushButton(parent->style()->standardIcon(icon), text, parent);
    button->setObjectName(QLatin1String(name));
    button->setIconSize(QSize(24, 24));
    button->setMinimumHeight(44);
    return button;
}

}  // namespace

void showForm(QWidget* form) {
    // A minimised window comes back as it was.
    if (form->isMinimized()) form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    // The form is shown before raising and activating, so those calls act on a visible window.
    form->show();
    form->raise();
    form->activateWindow();
}

// The table set is built from the working folder at construction, so later changes to that folder
// do not reach it.
TForm1::TForm1(AppContext& app)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      app_(app),
      tables_(std::filesystem::path(toBytes(app.workdir))) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Desktop QUADRIGO rel 1.0"));
    registerForm(this);

    dbfsource = new DataSource(this);
    dbfsource->setObjectName(QStringLiteral("dbfsource"));
    dbfsource1 = new DataSource(this);
    dbfsource1->setObjectName(QStringLiteral("dbfsource1"));
    dbfSource2 = new DataSource(this);
    dbfSource2->setObjectName(QStringLiteral("dbfSource2"));
    // Errors of all three sources appear as critical boxes over this window.
    for (DataSource* source : {dbfsource, dbfsource1, dbfSource2})
        connect(source, &DataSource::tableError, this,
                [this](const QString& text) { app_.presenter.messageBox(this, text, QMessageBox::Critical); });

    auto* layout = new QVBoxLayout(this);
    // With no top or side margins, the banner touches the window's edges.
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(16);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    layout->addWidget(Image1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    BitBtn1 = desktopButton(this, "BitBtn1", QStringLiteral("&Dati studio"), QStyle::SP_FileDialogDetailedView);
    BitBtn2 = desktopButton(this, "BitBtn2", QStringLiteral("&Clienti studio"), QStyle::SP_DirHomeIcon);
    BitBtn3 = desktopButton(this, "BitBtn3", QStringLiteral("&Guida"), QStyle::SP_DialogHelpButton);
    BitBtn1->setToolTip(QStringLiteral("Ragione sociale, indirizzo e partita IVA dello studio"));
    BitBtn2->setToolTip(QStringLiteral("I clienti dello studio e la conversione dei loro documenti"));
    BitBtn3->setToolTip(QStringLiteral("Apre il manuale (quadrigo.pdf)"));
    BitBtn4 = desktopButton(this, "BitBtn4", QStringLiteral("&Anteprima..."), QStyle::SP_FileDialogContentsView);
    BitBtn4->setToolTip(QStringLiteral("I documenti di IMPVLM.TXT di una cartella, prima che Velmo li importi"));
    BitBtn5 = desktopButton(this, "BitBtn5", QStringLiteral("&Informazioni"), QStyle::SP_MessageBoxInformation);
    BitBtn5->setToolTip(QStringLiteral("Informazioni su Quadrigo"));
    BitBtn6 = desktopButton(this, "BitBtn6", QStringLiteral("Ca&rtella..."), QStyle::SP_DirOpenIcon);
    BitBtn6->setToolTip(QStringLiteral("La cartella delle tabelle dello studio (anche una cartella condivisa)"));
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn4);
    // The stretch puts BitBtn1, BitBtn2 and BitBtn4 at the left, and BitBtn6, BitBtn5 and BitBtn3
    // at the right.
    buttons->addStretch();
    buttons->addWidget(BitBtn6);
    buttons->addWidget(BitBtn5);
    buttons->addWidget(BitBtn3);
    // The banner is as wide as the button row's hint, but at least 460: a 400 px row gives a 460 x
    // 140 picture.
    layout->addLayout(buttons);
    // The picture spans the row of buttons.
    Image1->setPixmap(desktopPicture(QSize(std::max(460, buttons->sizeHint().width()), 140)));
    // The size is fixed after the pixmap is set, so it includes the banner.
    setFixedSize(sizeHint());
    rememberPlacement(this);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
}

TForm1::~TForm1() = default;

// The manual path uses app_.workdir, which BitBtn6Click never changes.
QString TForm1::manualPath() const { return QDir(app_.workdir).filePath(QStringLiteral("quadrigo.pdf")); }

bool TForm1::event(QEvent* event) {
    // A zero timer runs FormActivate after the activation event has been handled, so its boxes and
    // close() do not run inside the event dispatch.
    if (event->type() == QEvent::WindowActivate && isFormActivation(this))
        QTimer::singleShot(0, this, &TForm1::FormActivate);
    return QWidget::event(event);
}

void TForm1::FormActivate() {
    tables::StartupResult startup;
    try {
        // If activate throws, the error is shown and no source is opened or moved.
        startup = tables_.activate(procedures());
    } catch (const std::exception& e) {
        app_.presenter.messageBox(this, messageText(e.what()), QMessageBox::Critical);
        return;
    }
    // Sources already open stay as they are, so a later activation does not reopen them.
    if (!dbfsource->isOpen()) dbfsource->open(tables_.firm());
    if (!dbfsource1->isOpen()) dbfsource1->open(tables_.clients());
    // dbfSource2 is resynced when already open, because start-up can insert its rows again.
    if (!dbfSource2->isOpen())
        dbfSource2->open(tables_.procedures());
    else
        dbfSource2->resync();  // rows inserted again by the start-up steps
    // The firm's row is shown from the start, unless the user is changing it: what is typed
    // stays pending until the user saves or drops it.
    if (!dbfsource->editing()) dbfsource->first();

    switch (startup.outcome) {
    case tables::StartupOutcome::FirmDataMissing:
        app_.presenter.messageBox(this, messageText(startup.message), QMessageBox::Warning);
        break;
    // The message adds the table folder with native separators, then asks to close; closeEvent can
    // still refuse.
    case tables::StartupOutcome::TablesCreated:
        app_.presenter.messageBox(this,
                                  messageText(startup.message) + QStringLiteral("\n\nCartella delle tabelle:\n") +
                                      QDir::toNativeSeparators(app_.workdir),
                                  QMessageBox::Information);
        close();
        break;
    case tables::StartupOutcome::Ready:
        break;
    }
}

void TForm1::BitBtn1Click() { showForm(app_.forms.Form2); }

void TForm1::BitBtn2Click() { showForm(app_.forms.Form3); }

void TForm1::BitBtn4Click() {
    QString folder = chooseFolder(this, QStringLiteral("Cartella dei file da controllare"));
    // An empty folder opens no preview.
    if (!folder.isEmpty()) openPreview(folder, this);
}

void TForm1::BitBtn5Click() {
    app_.presenter.showMessage(this, QStringLiteral("Quadrigo versione %1\n\nConverte le esportazioni dei programmi di "
                                                    "fatturazione dei clienti nei file di importazione di Velmo.\n\n"
                                                    "Cartella di lavoro (tabelle dello studio):\n%2")
                                         .arg(QStringLiteral(QUADRIGO_VERSION), QDir::toNativeSeparators(app_.workdir)));
}

// The choice is stored for the next start only; the table set and app_.workdir stay as they are,
// so the message shows both folders.
void TForm1::BitBtn6Click() {
    QString folder = chooseFolder(this, QStringLiteral("Cartella delle tabelle dello studio"), app_.workdir);
    if (folder.isEmpty()) return;
    if (!saveWorkdir(folder.toStdString())) {
        app_.presenter.messageBox(this, QStringLiteral("Impossibile salvare la scelta della cartella."),
                                  QMessageBox::Warning);
        return;
    }
    app_.presenter.showMessage(this, QStringLiteral("Dal prossimo avvio Quadrigo userà la cartella\n%1\n\nCartella in uso:\n%2")
                                         .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(app_.workdir)));
}

void TForm1::BitBtn3Click() {
    // An existing quadrigo.pdf is opened as it is. A failed write stops before any open; a failed
    // open still gives the path.
    QString path = manualPath();
    QString shown = QDir::toNativeSeparators(path);
    // Without a manual of the firm's own, the program's manual is written there first.
    if (!QFileInfo::exists(path) && !writeUserManual(path)) {
        app_.presenter.messageBox(this, QStringLiteral("Il manuale non si può scrivere nel percorso\n%1").arg(shown),
                                  QMessageBox::Warning);
        return;
    }
    if (!app_.presenter.openDocument(path))
        app_.presenter.messageBox(this,
                                  QStringLiteral("Il manuale non si può aprire: non è installato un programma per "
                                                 "leggere i file PDF.\n\nIl manuale si trova nel percorso\n%1")
                                      .arg(shown),
                                  QMessageBox::Information);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // With no MDANEA form in app_.forms, this check lets the close go on.
    if (app_.forms.MDANEA && app_.forms.MDANEA->isRunning()) {
        // Said without waiting for the user, and taken away when the run ends.
        app_.presenter.showNotice(this, kRunningNotice);
        event->ignore();
        return;
    }
    // What was typed and not yet saved in the firm or clients window: the user says what
    // becomes of it, or stays in the program.
    if (!settlePendingChanges(app_, dbfsource, app_.forms.Form2) ||
        !settlePendingChanges(app_, dbfsource1, app_.forms.Form3)) {
        // The || short-circuits: Annulla for dbfsource skips the question for dbfsource1, and a
        // failed save also keeps the program open.
        event->ignore();
        return;
    }
    event->accept();
    // closed is emitted only for a close that was accepted.
    emit closed();
}

}  // namespace quadrigo::app
