#pragma once
// How the windows talk to the user: messages, questions, the quadrature log and documents
// opened with the desktop's viewer. The program uses DialogPresenter; tests put one that
// records what would be shown.
#include <QMessageBox>
#include <QString>

class QWidget;

namespace quadrigo::app {

class MessagePresenter {
public:
    virtual ~MessagePresenter() = default;

    // A plain dialog with the text and an OK button.
    virtual void showMessage(QWidget* parent, const QString& text) = 0;
    // A message box with an empty title, the icon and an OK button.
    virtual void messageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) = 0;
    // A yes/no question; true for yes.
    virtual bool confirm(QWidget* parent, const QString& question) = 0;
    // The quadrature log in a modal viewer; returns when the user closes it.
    virtual void showLog(QWidget* parent, const QString& path) = 0;
    // Opens a document with the desktop's default viewer; a failure is ignored.
    virtual void openDocument(const QString& path) = 0;
};

class DialogPresenter : public MessagePresenter {
public:
    void showMessage(QWidget* parent, const QString& text) override;
    void messageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) override;
    bool confirm(QWidget* parent, const QString& question) override;
    void showLog(QWidget* parent, const QString& path) override;
    void openDocument(const QString& path) override;
};

}  // namespace quadrigo::app
