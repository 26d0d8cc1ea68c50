#pragma once
// Where the program's windows open: where the user last left them (kept with QSettings under
// the window's object name), always wholly on a screen, and never larger than it.
class QWidget;
class QScreen;

namespace quadrigo::app {

// From now on `window` opens where it was last closed and its place is remembered when it is
// hidden. The first time it opens in the middle of the screen.
void rememberPlacement(QWidget* window);

// Moves (and, when it may, shrinks) `window` so that its frame lies on the available part of
// the screen it is mostly on.
void keepOnScreen(QWidget* window);

}  // namespace quadrigo::app
