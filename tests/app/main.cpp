// The window tests need an application object; they run on the offscreen platform unless
// another one is asked for.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include "app/quadrigo_app.hpp"

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform says what it cannot do with windows; the tests do not need it.
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith(QLatin1String("This plugin does not support"))) return;
    defaultHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    defaultHandler = qInstallMessageHandler(quietPlatform);
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Window places are remembered in a settings file of this test process, never the user's
    // (tests run in parallel processes).
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    quadrigo::app::prepareApplication();
    return RUN_ALL_TESTS();
}
