#include "app/message_presenter.hpp"

#include <QApplication>
#include <QAbstractButton>
#include <QDesktopServices>
#include <QUrl>

#include "app/log_viewer.hpp"

namespace quadrigo::app {
namespace {

void showBox(QWidget* parent, const QString& title, const QString& text, QMessageBox::Icon icon) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("messageBox"));
    box.exec();
}

}  // namespace

void DialogPresenter::showMessage(QWidget* parent, const QString& text) {
    showBox(parent, QApplication::applicationName(), text, QMessageBox::NoIcon);
}

void DialogPresenter::messageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) {
    showBox(parent, QString(), text, icon);
}

bool DialogPresenter::confirm(QWidget* parent, const QString& question) {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), question,
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Sì"));
    box.button(QMessageBox::No)->setText(QStringLiteral("No"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void DialogPresenter::showLog(QWidget* parent, const QString& path) {
    LogViewer viewer(path, parent);
    viewer.exec();
}

void DialogPresenter::openDocument(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace quadrigo::app
