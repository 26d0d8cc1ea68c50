#pragma once
// The "..." buttons beside a path field and the file dialogs they open, alike in the clients
// window and in the conversion window.
#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QToolButton>

namespace quadrigo {
struct Procedure;
}

namespace quadrigo::app {

QToolButton* browseButton(QWidget* parent, const char* name, const QString& hint);

// Qt's own dialog, modal to its window: it reports every change of selection, which lets a field
// follow it as it goes, and it is Italian throughout (its sizes and dates too, whatever the
// system's language); its completion list closes with it.
QFileDialog* pathDialog(QWidget* parent, const char* name, const QString& title);

// Where a dialog starts for `path`: the folder itself, or the folder of a file (selected); the
// nearest folder still there for one taken away; the user's folder without a path. Nothing
// chosen in an earlier use stays. Set the dialog's file mode first.
void startAt(QFileDialog* dialog, const QString& path);

// The input of `procedure` (none: any file): a folder, titled so, or a file with the procedure's
// filter first. A procedure that reads a file or a folder first asks which, in a menu below
// `anchor` (the button pressed).
bool readsFolder(const Procedure* procedure);
QStringList inputFilters(const Procedure* procedure);
void askForInput(QFileDialog* dialog, const Procedure* procedure, const QString& start, QWidget* anchor = nullptr);
// A folder (the destination), starting at `start`.
void askForFolder(QFileDialog* dialog, const QString& start);

// The same dialogs waited for: the path chosen, empty when cancelled.
QString chooseFolder(QWidget* parent, const QString& title, const QString& start = {});
QString chooseFileToSave(QWidget* parent, const QString& title, const QString& start, const QStringList& filters);

}  // namespace quadrigo::app
