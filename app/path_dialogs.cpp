/*
 * Builds Qt's own file dialogs for path fields and prepares them for each use. pathDialog creates
 * the dialog once, with a proxy model that rewrites the size and date columns in the default
 * QLocale, widened columns and a completer popup that hides on finish. startAt picks the starting
 * folder and wipes any earlier selection. It reads the file mode, so askForInput and askForFolder
 * set the mode first and then call open(), which returns at once and leaves the result to the
 * dialog's signals. chooseFolder and chooseFileToSave instead run exec() and return the first
 * selected path, or an empty string.
 */
#include "app/path_dialogs.hpp"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QTreeView>

#include "app/text.hpp"
#include "core/procedures.hpp"

namespace quadrigo::app {
namespace {

// The size and date columns of the dialog's file list as the program's (Italian) locale writes
// them: the toolkit writes them in the system's, which may be any.
class ItalianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only DisplayRole on a valid index with a QFileSystemModel source is rewritten; every other
    // role passes through unchanged. Column 1 is the size and column 3 the modification date of
    // that model.
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case 1:
            // Folders show no size.
            if (files->isDir(source)) return QString();
            // One decimal in traditional units of 1024: 1536 bytes becomes 1.5 KB, written with
            // the locale's decimal separator.
            return QLocale().formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
        case 3: return QLocale().toString(files->lastModified(source), QStringLiteral("dd/MM/yyyy HH:mm"));
        default: return QIdentityProxyModel::data(index, role);
        }
    }
};

// Every column at least as wide as its heading and the texts it usually holds.
void widenColumns(QFileDialog* dialog) {
    // "treeView" is the object name of the detail list inside Qt's non-native dialog; without it
    // there is nothing to widen.
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) return;
    QHeaderView* header = view->header();
    QFontMetrics metrics(view->font());
    // Indexed by column. Entry 0 stays empty because the loop skips the name column. Entries 1 to
    // 3 are samples for size, type and date.
    const QString samples[] = {QString(), QStringLiteral("999,9 MB"), QStringLiteral("Documento in testo semplice"),
                               QStringLiteral("00/00/0000 00:00")};
    // c < 4 keeps the index inside samples. Each section keeps the largest of its current width,
    // its hint and the sample's width plus 24 pixels of padding.
    for (int c = 1; c < header->count() && c < 4; ++c)
        header->resizeSection(c, std::max({header->sectionSize(c), header->sectionSizeHint(c),
                                           metrics.horizontalAdvance(samples[c]) + 24}));
}

}  // namespace

QToolButton* browseButton(QWidget* parent, const char* name, const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(QStringLiteral("..."));
    button->setToolTip(hint);
    return button;
}

QFileDialog* pathDialog(QWidget* parent, const char* name, const QString& title) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setObjectName(QLatin1String(name));
    // setProxyModel and the findChild lookups by object name only work with the non-native dialog.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    // The proxy is parented to the dialog and goes with it.
    dialog->setProxyModel(new ItalianFileColumns(dialog));
    widenColumns(dialog);
    dialog->resize(860, 480);
    // The completion list of the name field closes with the dialog, however it closes.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        // "fileNameEdit" is the object name of the name field in Qt's dialog.
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            if (QCompleter* completer = name->completer()) completer->popup()->hide();
    });
    return dialog;
}

void startAt(QFileDialog* dialog, const QString& path) {
    // The home folder is the start whenever path is empty.
    QString folder = QDir::homePath(), file;
    if (!path.isEmpty()) {
        QFileInfo info(path);
        // A dialog for a folder takes the path as one, there or not.
        if (info.isDir() || dialog->fileMode() == QFileDialog::Directory) {
            folder = info.absoluteFilePath();
        } else {
            // For a file, the dialog starts in its folder, with its name selected below.
            folder = info.absolutePath();
            file = info.fileName();
        }
        // A folder taken away since: the nearest one that is still there.
        while (!QFileInfo(folder).isDir() && QFileInfo(folder).absolutePath() != folder) folder = QFileInfo(folder).absolutePath();
    }
    // The loop above climbs until a folder exists or the root is reached, where absolutePath() no
    // longer changes. Example: "/a/b/gone/x.csv", with gone removed, gives folder "/a/b" and file
    // "x.csv".
    dialog->setDirectory(folder);
    // Never a name left from the last time (another client's file).
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
        if (view->selectionModel()) view->selectionModel()->clearSelection();
    // Clears the typed name after the selection, so that only the file given here can be shown.
    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->clear();
    // file is set only when the path was taken as a file, not as a folder.
    if (!file.isEmpty()) dialog->selectFile(file);
}

// A null procedure counts as reading a file.
bool readsFolder(const Procedure* procedure) { return procedure && procedure->input == InputKind::Folder; }

// The procedure's own filter, when it has one, comes first; the any-file filter is always last,
// and it is the only one without a procedure.
QStringList inputFilters(const Procedure* procedure) {
    QStringList filters;
    if (procedure && !procedure->fileFilter.empty()) filters << fromBytes(procedure->fileFilter);
    filters << fromBytes(kAnyFileFilter);
    return filters;
}

namespace {
void openForInput(QFileDialog* dialog, const Procedure* procedure, const QString& start, bool folder) {
    // One dialog serves both kinds of input, so every call resets the title, mode, ShowDirsOnly
    // and filters, and nothing carries over from the other kind.
    dialog->setWindowTitle(folder ? QStringLiteral("Scegli la cartella da elaborare") : QStringLiteral("Scegli il file da elaborare"));
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    // Passing false clears ShowDirsOnly, which a previous folder use may have set.
    dialog->setOption(QFileDialog::ShowDirsOnly, folder);
    dialog->setNameFilters(inputFilters(procedure));
    // Must follow setFileMode, because startAt treats the path as a folder in Directory mode.
    startAt(dialog, start);
    // open() does not wait; the chosen path arrives through the dialog's signals.
    dialog->open();
}
}  // namespace

void askForInput(QFileDialog* dialog, const Procedure* procedure, const QString& start, QWidget* anchor) {
    // A null procedure, or one that reads a single kind of input, opens the dialog directly, with
    // no menu.
    if (!procedure || procedure->input != InputKind::FileOrFolder) {
        openForInput(dialog, procedure, start, readsFolder(procedure));
        return;
    }
    // The menu deletes itself once closed. Without an anchor it is parented to the dialog's parent
    // widget.
    auto* menu = new QMenu(anchor ? anchor : dialog->parentWidget());
    menu->setObjectName(QStringLiteral("inputKindMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The lambdas copy dialog, procedure and start. The procedure must therefore still be valid
    // when an item is chosen. With dialog as the context object, the actions do nothing once the
    // dialog is gone.
    menu->addAction(QStringLiteral("Un &file..."), dialog, [=] { openForInput(dialog, procedure, start, false); });
    menu->addAction(QStringLiteral("Una &cartella (con le sottocartelle)..."), dialog,
                    [=] { openForInput(dialog, procedure, start, true); });
    // Appears just under the anchor's bottom-left corner, in global coordinates, or at the mouse
    // pointer without an anchor; popup() does not block.
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

// Leaves the title and filters as they were.
void askForFolder(QFileDialog* dialog, const QString& start) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    startAt(dialog, start);
    dialog->open();
}

QString chooseFolder(QWidget* parent, const QString& title, const QString& start) {
    QFileDialog* dialog = pathDialog(parent, "folderDialog", title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    startAt(dialog, start);
    QString chosen;
    // Empty unless the dialog was accepted with at least one selected path.
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().constFirst();
    return chosen;
}

QString chooseFileToSave(QWidget* parent, const QString& title, const QString& start, const QStringList& filters) {
    QFileDialog* dialog = pathDialog(parent, "saveDialog", title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Save mode lets the user type a name that does not exist yet.
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilters(filters);
    startAt(dialog, start);
    QString chosen;
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) chosen = dialog->selectedFiles().constFirst();
    return chosen;
}

}  // namespace quadrigo::app
