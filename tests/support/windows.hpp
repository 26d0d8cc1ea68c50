#pragma once
// What the window tests share: a presenter that records instead of showing, a short working
// folder, tables filled before the program starts, and waiting for the windows.
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/message_presenter.hpp"
#include "app/quadrigo_app.hpp"
#include "core/summary.hpp"

namespace quadrigo::app {
class ConversionWindow;
}

namespace quadrigo::app::test {

struct Shown {
    enum class Kind { Message, Box, Question, Log, Document, Notice, Dismissed, Summary };
    Kind kind;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    QString action;  // the extra button of a box, when it has one
};

class RecordingPresenter : public MessagePresenter {
public:
    void showMessage(QWidget* parent, const QString& text, QMessageBox::Icon icon = QMessageBox::Information) override {
        record(Shown::Kind::Message, text, icon, parent);
    }
    void messageBox(QWidget* parent, const QString& text, QMessageBox::Icon icon) override { record(Shown::Kind::Box, text, icon, parent); }
    bool confirm(QWidget* parent, const QString& question) override {
        record(Shown::Kind::Question, question, QMessageBox::Question, parent);
        return answer;
    }
    Answer ask(QWidget* parent, const QString& question) override {
        record(Shown::Kind::Question, question, QMessageBox::Question, parent);
        return threeWay;
    }
    bool messageBoxWithAction(QWidget* parent, const QString& text, QMessageBox::Icon icon, const QString& action) override {
        record(Shown::Kind::Box, text, icon, parent, action);
        return takeAction;
    }
    void showNotice(QWidget* parent, const QString& text) override {
        notices.insert(parent);
        record(Shown::Kind::Notice, text, QMessageBox::Information, parent);
    }
    // Recorded only when a notice of `parent` is up.
    void dismissNotice(QWidget* parent) override {
        if (notices.remove(parent)) record(Shown::Kind::Dismissed, QString(), QMessageBox::NoIcon, parent);
    }
    void showLog(QWidget* parent, const QString& path) override { record(Shown::Kind::Log, path, QMessageBox::NoIcon, parent); }
    // The summary as the command line prints it; the folder as the action.
    void showSummary(QWidget* parent, const RunSummary& summary, const QString& folder) override {
        record(Shown::Kind::Summary, QString::fromStdString(summaryText(summary)), QMessageBox::NoIcon, parent, folder);
    }
    bool openDocument(const QString& path) override {
        record(Shown::Kind::Document, path, QMessageBox::NoIcon, nullptr);
        return viewerInstalled;
    }

    std::vector<Shown> shown;
    QSet<QWidget*> notices;              // the windows with a notice up
    bool answer = true;                  // to confirm()
    Answer threeWay = Answer::Yes;       // to ask()
    bool takeAction = false;             // the extra button of messageBoxWithAction()
    bool viewerInstalled = true;         // openDocument() finds a viewer
    std::function<void(const Shown&)> onShow;  // called as each is shown

private:
    void record(Shown::Kind kind, const QString& text, QMessageBox::Icon icon, QWidget* parent, const QString& action = {}) {
        shown.push_back({kind, text, icon, parent, action});
        if (onShow) onShow(shown.back());
    }
};

// A client row for seeding the clients table.
struct ClientSeed {
    std::string name;
    std::string vat;
    int procedure = 0;  // -1: no procedure (NULL)
    std::string input;
    std::string output;
    bool multinum = false;
};

// A valid VAT number with these ten first digits.
std::string validVat(const std::string& first10);

class AppTest : public ::testing::Test {
protected:
    AppTest();
    ~AppTest() override;

    // The working folder.
    QString folder() const { return dir_.path(); }
    std::string path(const std::string& name) const;

    // Creates the three tables with the firm's name (empty: none) and these clients.
    void seedTables(const std::string& firmName, const std::vector<ClientSeed>& clients = {});
    // Creates the windows (nothing shown yet).
    QuadrigoApplication& startProgram(MessagePresenter* presenter = nullptr);
    // Creates the windows and runs the desktop's activation, as at start-up.
    QuadrigoApplication& startAndActivate();
    // Shows a window and waits until it is active and its activation has run.
    void showActive(QWidget* window);
    // Selects the client at `row` in the clients window and presses "Quadrigo".
    ConversionWindow& openConversion(int row);
    // Presses "Converti" and waits for the run to end; true when it completed.
    bool convert(ConversionWindow& window);

    RecordingPresenter presenter;
    std::unique_ptr<QuadrigoApplication> program;

private:
    QTemporaryDir dir_;
};

// Processes events until `done` or about `ms` milliseconds have passed.
bool waitFor(const std::function<bool()>& done, int ms = 5000);

// Closes the first visible top-level widget of type T once it shows, after `check`.
template <typename T>
class CloseWhenShown {
public:
    explicit CloseWhenShown(std::function<void(T*)> check) : check_(std::move(check)) {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) {
                    poll_.stop();
                    check_(found);
                    static_cast<QDialog*>(found)->done(QDialog::Accepted);
                    seen = true;
                    return;
                }
        });
        poll_.start(100);
    }
    bool seen = false;

private:
    QTimer poll_;
    std::function<void(T*)> check_;
};

}  // namespace quadrigo::app::test

#include <ostream>
// Readable QString values in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
