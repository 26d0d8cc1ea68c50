// QUADRIGO, the desktop program. Its files (tables, work tables, sheet texts, the manual)
// live in the folder it is started from.
#include <QApplication>
#include <QDir>

#include "app/form1.hpp"
#include "app/message_presenter.hpp"
#include "app/quadrigo_app.hpp"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    quadrigo::app::prepareApplication();
    quadrigo::app::DialogPresenter presenter;
    quadrigo::app::QuadrigoApplication quadrigo(QDir::currentPath(), presenter);
    // Closing the desktop window ends the program, whatever other window is open.
    QObject::connect(&quadrigo.form1(), &quadrigo::app::TForm1::closed, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    quadrigo.start();
    return application.exec();
}
