#pragma once
// How the windows talk to the user: messages, questions, notices, the quadrature log and
// documents opened with the desktop's viewer. The program uses DialogPresenter; tests put one that
// records what would be shown.
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QString>

class QWidget;

namespace quadrigo {
struct RunSummary;
}

namespace quadrigo::app {

class MessagePresenter {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~MessagePresenter() = default;

    // A dialog with the program's name as its title, the text, its icon and an OK button.
    virtual void showMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Information) = 0;
    // A message box with an empty title, the icon and an OK button.
    virtual void messageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) = 0;
    // A yes/no question; true for yes.
    virtual bool confirm(QWidget* parent, const QString& question) = 0;
    // A question with "Sì", "No" and "Annulla"; closing the box is "Annulla".
    virtual Answer ask(QWidget* parent, const QString& question) = 0;
    // A message box with an OK button and a second button `action`; true when `action` was pressed.
    virtual bool messageBoxWithAction(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                                      const QString& action) = 0;
    // A notice that does not wait for the user: it stays over `parent` until dismissNotice(parent)
    // or until the user closes it. One notice a window; a second one replaces the first.
    virtual void showNotice(QWidget* parent, const QString& text) = 0;
    virtual void dismissNotice(QWidget* parent) = 0;
    // The quadrature log in a modal viewer; returns when the user closes it.
    virtual void showLog(QWidget* parent, const QString& path) = 0;
    // Opens a document (or a folder) with the desktop's default viewer; false when no viewer took it.
    virtual bool openDocument(const QString& path) = 0;
    // What a run wrote, in a window of its own that does not wait for the user (the program stays
    // usable beside it); `folder` holds the import files the preview can open.
    virtual void showSummary(QWidget* parent, const RunSummary& summary, const QString& folder) = 0;
};

class DialogPresenter : public MessagePresenter {
public:
    void showMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Information) override;
    void messageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) override;
    bool confirm(QWidget* parent, const QString& question) override;
    Answer ask(QWidget* parent, const QString& question) override;
    bool messageBoxWithAction(QWidget* parent, const QString& text, QMessageBox::Icon icon,
                              const QString& action) override;
    void showNotice(QWidget* parent, const QString& text) override;
    void dismissNotice(QWidget* parent) override;
    void showLog(QWidget* parent, const QString& path) override;
    bool openDocument(const QString& path) override;
    void showSummary(QWidget* parent, const RunSummary& summary, const QString& folder) override;

private:
    QHash<QWidget*, QPointer<QMessageBox>> notices_;
};

}  // namespace quadrigo::app
