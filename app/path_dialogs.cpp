#include "app/path_dialogs.hpp"

#include <QCursor>
#include <QFileInfo>
#include <QMenu>

#include "app/text.hpp"
#include "core/procedures.hpp"

namespace quadrigo::app {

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
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::WindowModal);
    return dialog;
}

void startAt(QFileDialog* dialog, const QString& path) {
    if (path.isEmpty()) return;
    QFileInfo info(path);
    if (info.isDir()) {
        dialog->setDirectory(info.absoluteFilePath());
    } else {
        dialog->setDirectory(info.absolutePath());
        dialog->selectFile(info.fileName());
    }
}

bool readsFolder(const Procedure* procedure) { return procedure && procedure->input == InputKind::Folder; }

QStringList inputFilters(const Procedure* procedure) {
    QStringList filters;
    if (procedure && !procedure->fileFilter.empty()) filters << fromBytes(procedure->fileFilter);
    filters << fromBytes(kAnyFileFilter);
    return filters;
}

namespace {
void openForInput(QFileDialog* dialog, const Procedure* procedure, const QString& start, bool folder) {
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    dialog->setOption(QFileDialog::ShowDirsOnly, folder);
    dialog->setNameFilters(inputFilters(procedure));
    startAt(dialog, start);
    dialog->open();
}
}  // namespace

void askForInput(QFileDialog* dialog, const Procedure* procedure, const QString& start, QWidget* anchor) {
    if (!procedure || procedure->input != InputKind::FileOrFolder) {
        openForInput(dialog, procedure, start, readsFolder(procedure));
        return;
    }
    auto* menu = new QMenu(anchor ? anchor : dialog->parentWidget());
    menu->setObjectName(QStringLiteral("inputKindMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Un &file..."), dialog, [=] { openForInput(dialog, procedure, start, false); });
    menu->addAction(QStringLiteral("Una &cartella (con le sottocartelle)..."), dialog,
                    [=] { openForInput(dialog, procedure, start, true); });
    menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

}  // namespace quadrigo::app
