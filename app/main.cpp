// QUADRIGO, the desktop program. Its files (the firm's tables, the manual) live in
// the working folder: the one given with --workdir, else the one chosen from the desktop
// (saved for the user, and read by the command line too), else the folder it is started from when it holds the firm's
// tables, else the user's data folder.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/desktop_window.hpp"
#include "app/message_presenter.hpp"
#include "app/quadrigo_app.hpp"
#include "core/workdir.hpp"

int main(int argc, char** argv) {
    using quadrigo::app::desktopUsage;
    // --help and --version answer on the terminal before any window (or display) is needed.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << desktopUsage();
            return 0;
        }
        if (arg == "--version") {
            std::cout << "quadrigo " QUADRIGO_VERSION "\n";
            return 0;
        }
    }
    QApplication application(argc, argv);  // takes the toolkit's own options
    std::vector<std::string> rest;
    for (const QString& arg : application.arguments().mid(1)) rest.push_back(arg.toStdString());
    quadrigo::app::DesktopArguments arguments = quadrigo::app::parseDesktopArguments(rest);
    if (!arguments.error.empty()) {
        std::cerr << arguments.error << "\n\n" << desktopUsage();
        return 2;
    }
    quadrigo::app::prepareApplication();
    QString given = QString::fromStdString(arguments.workdir);
    // A choice saved by an earlier version in the program's settings counts until a new one is made.
    std::string saved = quadrigo::savedWorkdir();
    if (saved.empty()) saved = QSettings().value(quadrigo::app::kWorkdirSetting).toString().toStdString();
    quadrigo::Workdir workdir =
        quadrigo::chooseWorkdir(given.toStdString(), saved, QDir::currentPath().toStdString(),
                                QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                    .filePath(QStringLiteral("quadrigo"))
                                    .toStdString());
    QString folder = QString::fromStdString(workdir.folder);
    QDir().mkpath(folder);

    quadrigo::app::DialogPresenter presenter;
    quadrigo::app::QuadrigoApplication quadrigo(QDir(folder).absolutePath(), presenter);
    // Closing the desktop window ends the program, whatever other window is open.
    QObject::connect(&quadrigo.desktopWindow(), &quadrigo::app::DesktopWindow::closed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    quadrigo.start();
    return application.exec();
}
