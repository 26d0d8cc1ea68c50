/*
 * Builds the program's main window: a painted banner above a row of six buttons, each wired to a
 * slot that opens another window, a folder picker, a message or the manual. When an activation
 * passes isFormActivation, openTables is queued; it opens the firm's shared tables through the app
 * context and reports what start-up found. When the tables were just created, openTables also asks
 * the window to close. Conversion results are relayed to the presenter over this window. Closing
 * waits for a running conversion and settles unsaved edits in the firm and clients windows before
 * emitting closed.
 */
#include "app/desktop_window.hpp"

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
#include "app/firm_window.hpp"
#include "app/clients_window.hpp"
#include "app/conversion_window.hpp"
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
    // The gradient below fills the whole pixmap rectangle with opaque colours, so nothing of the
    // pixmap's starting contents shows.
    QPixmap picture(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from y 0 to the full height: the first colour sits at the top edge and the
    // second at the bottom.
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x1f, 0x3b, 0x73));
    sky.setColorAt(1, QColor(0x3f, 0x6f, 0xb5));
    p.fillRect(picture.rect(), sky);

    // Four arcs, one for each horse of the chariot that gives the program its name.
    QPen pen(QColor(255, 255, 255, 170), 5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The arcs are centred 70 px from the left and halfway down; with the height of 140 the
    // constructor passes, cy is 70.
    int cx = 70, cy = size.height() / 2;
    for (int i = 0; i < 4; ++i) {
        // Radii grow by 11: 18, 29, 40, 51. Angles are in sixteenths of a degree, so i = 0 starts
        // at 30 degrees and spans 300, and i = 3 starts at 54 and spans 252. The outermost arc
        // reaches x 121, left of the text at 135.
        int r = 18 + 11 * i;
        p.drawArc(QRect(cx - r, cy - r, 2 * r, 2 * r), (30 + 8 * i) * 16, (300 - 16 * i) * 16);
    }

    p.setPen(Qt::white);
    QFont title(QStringLiteral("Sans Serif"), 30, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    p.setFont(title);
    // The title box starts at x 135 and is 140 px narrower than the picture, so it ends 5 px
    // before the right edge.
    p.drawText(QRect(135, 18, size.width() - 140, 56), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QUADRIGO"));
    QFont subtitle(QStringLiteral("Sans Serif"), 11);
    p.setFont(subtitle);
    p.setPen(QColor(0xdd, 0xe6, 0xf5));
    // The subtitle box starts where the title box ends (18 + 56 = 74). Word wrap lets a narrow
    // banner break the lines further than the explicit line break does.
    p.drawText(QRect(137, 74, size.width() - 140, 50), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Generazione dei file per Velmo\ndai programmi di fatturazione dei clienti"));
    return picture;
}

// The icon comes from the parent's style, so it follows the platform theme. The 44 px minimum
// height with 24 px icons gives every desktop button the same height, and the ampersand in the
// text sets its Alt shortcut.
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
    // The window is shown before raising and activating, so those calls act on a visible window; a
    // form never shown before appears here for the first time.
    form->show();
    form->raise();
    form->activateWindow();
}

// CustomizeWindowHint with only the title, system menu and close hints leaves out the minimise and
// maximise buttons; the size is fixed further down as well.
DesktopWindow::DesktopWindow(AppContext& app, FirmWindow& firmWindow, ClientsWindow& clientsWindow,
                             ConversionWindow& conversionWindow)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint),
      app_(app),
      firmWindow_(firmWindow),
      clientsWindow_(clientsWindow),
      conversionWindow_(conversionWindow) {
    setObjectName(QStringLiteral("desktopWindow"));
    setWindowTitle(QStringLiteral("Desktop QUADRIGO rel " QUADRIGO_RELEASE));
    registerForm(this);

    // The firm and clients windows say the errors of their own tables, over themselves.
    connect(app.data.procedures, &DataSource::tableError, this,
            [this](const QString& text) { app_.presenter.messageBox(this, text, QMessageBox::Critical); });

    auto* layout = new QVBoxLayout(this);
    // There are no side or top margins, so the banner touches the window's edges; the only margin
    // is 16 px below the buttons.
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(16);
    banner = new QLabel(this);
    banner->setObjectName(QStringLiteral("banner"));
    layout->addWidget(banner);

    auto* buttons = new QHBoxLayout;
    // The button row gets the 16 px side margins that the outer layout leaves out.
    buttons->setContentsMargins(16, 0, 16, 0);
    firmDataButton = desktopButton(this, "firmDataButton", QStringLiteral("&Dati studio"), QStyle::SP_FileDialogDetailedView);
    clientsButton = desktopButton(this, "clientsButton", QStringLiteral("&Clienti studio"), QStyle::SP_DirHomeIcon);
    manualButton = desktopButton(this, "manualButton", QStringLiteral("&Guida"), QStyle::SP_DialogHelpButton);
    firmDataButton->setToolTip(QStringLiteral("Ragione sociale, indirizzo e partita IVA dello studio"));
    clientsButton->setToolTip(QStringLiteral("I clienti dello studio e la conversione dei loro documenti"));
    manualButton->setToolTip(QStringLiteral("Apre il manuale (quadrigo.pdf)"));
    previewButton = desktopButton(this, "previewButton", QStringLiteral("&Anteprima..."), QStyle::SP_FileDialogContentsView);
    previewButton->setToolTip(QStringLiteral("I documenti di IMPVLM.TXT di una cartella, prima che Velmo li importi"));
    aboutButton = desktopButton(this, "aboutButton", QStringLiteral("&Informazioni"), QStyle::SP_MessageBoxInformation);
    aboutButton->setToolTip(QStringLiteral("Informazioni su Quadrigo"));
    workdirButton = desktopButton(this, "workdirButton", QStringLiteral("Ca&rtella..."), QStyle::SP_DirOpenIcon);
    workdirButton->setToolTip(QStringLiteral("La cartella delle tabelle dello studio (anche una cartella condivisa)"));
    buttons->addWidget(firmDataButton);
    buttons->addWidget(clientsButton);
    buttons->addWidget(previewButton);
    // The stretch splits the row: firm data, clients and preview at the left; folder, about and
    // manual at the right.
    buttons->addStretch();
    buttons->addWidget(workdirButton);
    buttons->addWidget(aboutButton);
    buttons->addWidget(manualButton);
    // The button row must be in the layout before its size hint is read for the banner. The banner
    // width is that hint, but at least 460: a 600 px row gives a 600 x 140 picture, and a 400 px
    // row gives 460 x 140.
    layout->addLayout(buttons);
    // The picture spans the row of buttons.
    banner->setPixmap(desktopPicture(QSize(std::max(460, buttons->sizeHint().width()), 140)));
    // The size is fixed at the hint taken after the banner's pixmap is set, so the window is
    // exactly banner plus buttons and cannot be resized.
    setFixedSize(sizeHint());
    rememberPlacement(this);

    // What the conversion says once a run is over is said here: it closes.
    connect(&conversionWindow, &ConversionWindow::runOver, this, [this] { app_.presenter.dismissNotice(this); });
    // The summary is shown over the desktop, together with the folder passed alongside it by the
    // conversion window.
    connect(&conversionWindow, &ConversionWindow::summaryReady, this,
            [this](const RunSummary& summary, const QString& folder) { app_.presenter.showSummary(this, summary, folder); });

    connect(firmDataButton, &QPushButton::clicked, this, &DesktopWindow::showFirmData);
    connect(clientsButton, &QPushButton::clicked, this, &DesktopWindow::showClients);
    connect(manualButton, &QPushButton::clicked, this, &DesktopWindow::showManual);
    connect(previewButton, &QPushButton::clicked, this, &DesktopWindow::previewFolder);
    connect(aboutButton, &QPushButton::clicked, this, &DesktopWindow::showAbout);
    connect(workdirButton, &QPushButton::clicked, this, &DesktopWindow::chooseWorkdir);
}

DesktopWindow::~DesktopWindow() = default;

// The manual is looked for in app_.workdir, the folder in use for this run; a folder picked with
// chooseWorkdir does not change it.
QString DesktopWindow::manualPath() const { return QDir(app_.workdir).filePath(QStringLiteral("quadrigo.pdf")); }

bool DesktopWindow::event(QEvent* event) {
    // A zero timer defers the call: openTables runs after this activation event has been handled,
    // so its message boxes and close() do not run inside the event dispatch. Each qualifying
    // activation opens again; FirmData::open keeps sources that are already open.
    if (event->type() == QEvent::WindowActivate && isFormActivation(this))
        QTimer::singleShot(0, this, &DesktopWindow::openTables);
    return QWidget::event(event);
}

void DesktopWindow::openTables() {
    // If opening throws, the error is shown as critical and no start-up outcome is reported.
    tables::StartupResult startup;
    try {
        startup = app_.data.open();
    } catch (const std::exception& e) {
        app_.presenter.messageBox(this, messageText(e.what()), QMessageBox::Critical);
        return;
    }

    switch (startup.outcome) {
    case tables::StartupOutcome::FirmDataMissing:
        app_.presenter.messageBox(this, messageText(startup.message), QMessageBox::Warning);
        break;
    // The folder is shown with native separators, backslashes on Windows. close() then goes
    // through closeEvent, which can still refuse.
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

void DesktopWindow::showFirmData() { showForm(&firmWindow_); }

void DesktopWindow::showClients() { showForm(&clientsWindow_); }

void DesktopWindow::previewFolder() {
    QString folder = chooseFolder(this, QStringLiteral("Cartella dei file da controllare"));
    // An empty folder opens no preview.
    if (!folder.isEmpty()) openPreview(folder, this);
}

void DesktopWindow::showAbout() {
    app_.presenter.showMessage(this, QStringLiteral("Quadrigo versione %1\n\nConverte le esportazioni dei programmi di "
                                                    "fatturazione dei clienti nei file di importazione di Velmo.\n\n"
                                                    "Cartella di lavoro (tabelle dello studio):\n%2")
                                         .arg(QStringLiteral(QUADRIGO_VERSION), QDir::toNativeSeparators(app_.workdir)));
}

// The dialog starts at the current working folder. The choice is only stored for the next start,
// while app_.workdir and the open tables stay as they are; that is why the final message shows
// both folders.
void DesktopWindow::chooseWorkdir() {
    QString folder = chooseFolder(this, QStringLiteral("Cartella delle tabelle dello studio"), app_.workdir);
    if (folder.isEmpty()) return;
    // saveWorkdir receives the folder as the UTF-8 bytes of toStdString; a false result gives only
    // the warning, with no message about folders.
    if (!saveWorkdir(folder.toStdString())) {
        app_.presenter.messageBox(this, QStringLiteral("Impossibile salvare la scelta della cartella."),
                                  QMessageBox::Warning);
        return;
    }
    app_.presenter.showMessage(this, QStringLiteral("Dal prossimo avvio Quadrigo userà la cartella\n%1\n\nCartella in uso:\n%2")
                                         .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(app_.workdir)));
}

void DesktopWindow::showManual() {
    // An existing quadrigo.pdf is opened as it is. A failed write stops before any attempt to
    // open. A failed open is reported as no PDF reader installed and still gives the file's path.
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

void DesktopWindow::closeEvent(QCloseEvent* event) {
    // While a conversion runs, closing is refused outright, before any question about pending
    // edits.
    if (conversionWindow_.isRunning()) {
        // Said without waiting for the user, and taken away when the run ends.
        app_.presenter.showNotice(this, kRunningNotice);
        event->ignore();
        return;
    }
    // What was typed and not yet saved in the firm or clients window: the user says what
    // becomes of it, or stays in the program.
    if (!settlePendingChanges(app_, app_.data.firm, &firmWindow_) ||
        !settlePendingChanges(app_, app_.data.clients, &clientsWindow_)) {
        // The || short-circuits: answering Annulla for the firm skips the clients question. A Sì
        // whose post() fails also keeps the program open.
        event->ignore();
        return;
    }
    event->accept();
    // closed is emitted only after accept, so listeners hear of the end only when the close went
    // through.
    emit closed();
}

}  // namespace quadrigo::app
