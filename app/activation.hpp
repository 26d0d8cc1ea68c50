#pragma once
// When a window is "activated": the user comes to it from another window of the program (or
// it is shown for the first time). Coming back to it from one of its own dialogs (a message,
// a file dialog, the log viewer) or from another application is not an activation, so that a
// window whose activation shows a message does not show it again when the message closes.
#include <QObject>

class QWidget;

namespace quadrigo::app {

// Marks `window` as one of the program's windows (not a dialog) and starts watching.
void registerForm(QWidget* window);

// Whether the WindowActivate event `window` is receiving now is an activation.
bool isFormActivation(const QWidget* window);

}  // namespace quadrigo::app
