/*
 * Shows the program's messages with Qt message boxes. Each waiting call builds a QMessageBox on
 * the stack, gives it an object name, runs exec() and turns the button pressed into the result.
 * Notices and the run summary are instead heap windows that do not block and delete themselves
 * when closed. Open notices are kept per parent window in notices_ through QPointer, so a notice
 * the user has closed reads as null. The log viewer is modal, and documents go to
 * QDesktopServices.
 */
#include "app/message_presenter.hpp"

#include "app/summary_dialog.hpp"

#include <QApplication>
#include <QAbstractButton>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>

#include "app/log_viewer.hpp"

namespace quadrigo::app {
namespace {

// Shared by showMessage and messageBox, which differ only in the title they pass.
void showBox(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // The fixed object name lets a box be found with findChild.
    box.setObjectName(QStringLiteral("messageBox"));
    box.exec();
}

}  // namespace

void DialogPresenter::showMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    showBox(parent, QApplication::applicationName(), text, icon);
}

void DialogPresenter::messageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    showBox(parent, QString(), text, icon);
}

bool DialogPresenter::confirm(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setObjectName(QStringLiteral("question"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sì"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
    // With No as the default button, pressing Enter answers no.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

MessagePresenter::Answer DialogPresenter::ask(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("question"));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sì"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("&Annulla"));
    box.setDefaultButton(QMessageBox::Yes);
    // Esc or closing the window gives Cancel, and the default branch below maps any other exec()
    // result to Cancel as well.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return Answer::Cancel;
    }
}

bool DialogPresenter::messageBoxWithAction(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                           const QString& action) {
    QMessageBox box(icon, QString(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    // exec() does not return a standard button for a custom button, so the answer is read from
    // clickedButton() once exec() returns.
    QPushButton* extra = box.addButton(action, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    return box.clickedButton() == extra;
}

void DialogPresenter::showNotice(QWidget* parent, const QString& text) {
    // Closing the previous notice first keeps at most one notice per parent; with WA_DeleteOnClose
    // the old box deletes itself.
    dismissNotice(parent);
    auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    // insert replaces any entry for this parent. If the user closes the box, its deletion turns
    // the QPointer null, and dismissNotice then finds nothing to close.
    notices_.insert(parent, box);
    box->show();
}

void DialogPresenter::dismissNotice(QWidget* parent) {
    // take removes the entry even when the pointer is already null, so closed notices do not pile
    // up in the hash.
    if (QPointer<QMessageBox> box = notices_.take(parent)) box->close();
}

void DialogPresenter::showLog(QWidget* parent, const QString& path) {
    LogViewer viewer(path, parent);
    viewer.exec();
}

// openUrl returns false when no application handles the local file URL.
bool DialogPresenter::openDocument(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void DialogPresenter::showSummary(QWidget* parent, const RunSummary& summary, const QString& folder) {
    // Not modal: the preview it opens and the program's windows stay usable beside it.
    auto* dialog = new SummaryDialog(summary, parent, folder);
    // The caller keeps no pointer; the dialog frees itself on close, or with its parent.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace quadrigo::app
