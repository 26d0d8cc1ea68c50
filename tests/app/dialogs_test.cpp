// The dialogs the program shows: the file and folder choosers speak Italian everywhere (labels,
// buttons, the columns and their cells), start where the client's path is and take their
// completion list with them; questions have access keys and messages their icons.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>

#include "app/desktop_window.hpp"
#include "app/clients_window.hpp"
#include "app/conversion_window.hpp"
#include "app/path_dialogs.hpp"
#include "tests/support/windows.hpp"
#include "tests/support/test_support.hpp"

namespace quadrigo::app::test {
namespace {

namespace fs = std::filesystem;

class DialogsTest : public AppTest {};

// Every text a user can read in `dialog`: labels, buttons and their tips, list entries, the
// column headings and the cells of its detailed view.
QStringList textsOf(QFileDialog* dialog) {
    QStringList texts;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(dialog)) continue;
        if (!w->toolTip().isEmpty()) texts << w->toolTip();
        if (auto* label = qobject_cast<QLabel*>(w)) texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w)) texts << button->text();
        if (auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    }
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    QAbstractItemModel* model = view->model();
    for (int c = 0; c < model->columnCount(view->rootIndex()); ++c) {
        texts << model->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < model->rowCount(view->rootIndex()); ++r) texts << model->index(r, c, view->rootIndex()).data().toString();
    }
    texts.removeAll(QString());
    return texts;
}

// A file chooser of the program over a folder with a subfolder and two files speaks Italian:
// none of the toolkit's English words, sizes and dates in the Italian way, and every heading
// wide enough for its text.
TEST_F(DialogsTest, TheFileChooserIsItalianThroughout) {
    fs::create_directories(path("export/archivio"));
    quadrigo::test::writeFile(path("export/rossi.txt"), "12345");
    quadrigo::test::writeFile(path("export/grande.txt"), std::string(3'000'000, 'x'));
    QWidget owner;
    QFileDialog* dialog = pathDialog(&owner, "dialog", QStringLiteral("Scegli il file da elaborare"));
    dialog->setViewMode(QFileDialog::Detail);
    startAt(dialog, QString::fromStdString(path("export/rossi.txt")));
    owner.show();
    dialog->open();
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitFor([&] { return view->model()->rowCount(view->rootIndex()) == 3; }));
    QTest::qWait(200);  // sizes and dates are read after the names

    QStringList texts = textsOf(dialog);
    const QRegularExpression english(
        QStringLiteral("\\b(Folder|Drive|Shortcut|Unknown|bytes|KiB|MiB|GiB|Look in|File name|Files of type|Open|Cancel|"
                       "Choose|Size|Type|Date Modified|Name|Back|Forward|Parent|Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|"
                       "Nov|Dec)\\b"));
    for (const QString& text : texts) EXPECT_FALSE(english.match(text).hasMatch()) << text.toStdString();
    for (const char* italian : {"Cartella", "Nome", "Dimensione", "Tipo", "Data di modifica", "5 byte", "2,9 MB"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(italian))) << italian << "\n" << texts.join(u'|').toStdString();
    const QRegularExpression date(QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$"));
    EXPECT_FALSE(texts.filter(date).isEmpty()) << texts.join(u'|').toStdString();
    QHeaderView* header = view->header();
    for (int c = 0; c < header->count(); ++c)
        EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << view->model()->headerData(c, Qt::Horizontal).toString().toStdString();
    dialog->reject();
}

// The completion list of the name field goes with the dialog.
TEST_F(DialogsTest, TheCompletionListNeverOutlivesItsDialog) {
    fs::create_directories(path("export"));
    quadrigo::test::writeFile(path("export/rossi.txt"), "");
    quadrigo::test::writeFile(path("export/rossini.txt"), "");
    QWidget owner;
    QFileDialog* dialog = pathDialog(&owner, "dialog", QStringLiteral("Scegli il file da elaborare"));
    startAt(dialog, QString::fromStdString(path("export")));
    owner.show();
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how == 0 ? "cancelled" : "accepted");
        dialog->open();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(name->completer(), nullptr);
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_TRUE(waitFor([&] { return view->model()->rowCount(view->rootIndex()) == 2; }));
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, "ross");
        name->completer()->complete();
        QAbstractItemView* popup = name->completer()->popup();
        ASSERT_TRUE(waitFor([&] { return popup->isVisible(); })) << name->completer()->completionCount();
        if (how == 0)
            dialog->reject();
        else
            static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
        QTest::qWait(20);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_FALSE(popup->isVisible());
    }
}

// The chooser of a folder source asks for a folder and starts in that client's folder, never at
// another client's file; a client without a path starts from the user's folder.
TEST_F(DialogsTest, EachClientsChooserStartsAtItsOwnPath) {
    fs::create_directories(path("rossi"));
    fs::create_directories(path("bianchi/export"));
    quadrigo::test::writeFile(path("rossi/fatture.txt"), "");
    seedTables("Studio Esposito", {{"Ferramenta Rossi", validVat("0123456789"), kAlyante, path("rossi/fatture.txt"), "", false},
                                   {"Bianchi Distribuzione", validVat("0456789012"), kPasspartout, path("bianchi/export"), "", false},
                                   {"Gamma", validVat("0345678901"), kBollicine, "", "", false}});
    startAndActivate();
    struct Case {
        int row;
        QString title;
        QFileDialog::FileMode mode;
        std::string folder;
        QString selected;  // the name in the dialog's name field
    };
    const Case cases[] = {
        {0, QStringLiteral("Scegli il file da elaborare"), QFileDialog::ExistingFile, path("rossi"), QStringLiteral("fatture.txt")},
        {1, QStringLiteral("Scegli la cartella da elaborare"), QFileDialog::Directory, path("bianchi/export"), QString()},
        {2, QStringLiteral("Scegli la cartella da elaborare"), QFileDialog::Directory, QDir::homePath().toStdString(), QString()},
        {0, QStringLiteral("Scegli il file da elaborare"), QFileDialog::ExistingFile, path("rossi"), QStringLiteral("fatture.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // In the conversion window and in the clients window alike.
        ConversionWindow& w = openConversion(c.row);
        for (auto [dialog, button] : {std::pair{w.inputDialog, static_cast<QAbstractButton*>(w.inputBrowseButton)},
                                      std::pair{program->clientsWindow().inputDialog, static_cast<QAbstractButton*>(program->clientsWindow().inputBrowseButton)}}) {
            button->window()->activateWindow();
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->windowTitle(), c.title);
            EXPECT_EQ(dialog->fileMode(), c.mode);
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath().toStdString(), fs::canonical(c.folder).string());
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            EXPECT_EQ(name->text(), c.selected);
            dialog->reject();
        }
    }
}

// Questions answer with Alt+S and Alt+N; messages carry their icon.
TEST_F(DialogsTest, QuestionsHaveAccessKeysAndMessagesTheirIcon) {
    DialogPresenter dialogs;
    QWidget owner;
    owner.show();
    QStringList buttons;
    {
        CloseWhenShown<QMessageBox> closer([&](QMessageBox* box) {
            for (QAbstractButton* b : box->buttons()) buttons << b->text();
        });
        dialogs.confirm(&owner, QStringLiteral("Eliminare il cliente \"Ferramenta Rossi\"?"));
        EXPECT_TRUE(closer.seen);
    }
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("&No"), QStringLiteral("&Sì")}));

    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    {
        CloseWhenShown<QMessageBox> closer([&](QMessageBox* box) {
            icon = box->icon();
            title = box->windowTitle();
        });
        dialogs.showMessage(&owner, QStringLiteral("Valorizzare anno correttamente"));
        EXPECT_TRUE(closer.seen);
    }
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(title, QStringLiteral("QUADRIGO"));
}

}  // namespace
}  // namespace quadrigo::app::test
