/*
 * Keeps window geometry in QSettings, keyed by object name. A filter owned by each registered
 * window restores it on the first show and saves it on every hide. A window with no usable saved
 * geometry is centred on its screen, and keepOnScreen then fits it to that screen's available
 * area.
 */
#include "app/window_placement.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace quadrigo::app {
namespace {

QString key(const QWidget* window) { return QStringLiteral("finestre/") + window->objectName(); }

QScreen* screenOf(const QWidget* window) {
    if (QScreen* s = QGuiApplication::screenAt(window->geometry().center())) return s;
    return QGuiApplication::primaryScreen();
}

class Placement : public QObject {
public:
    // The window is the parent, so the filter is deleted together with it.
    explicit Placement(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_) return false;
        // Only the first Show restores; later shows leave the window where the user put it.
        if (event->type() == QEvent::Show && !placed_) {
            placed_ = true;
            restore();
        } else if (event->type() == QEvent::Hide && placed_) {
            // A Hide before the first Show saves nothing, so an unplaced geometry never overwrites
            // the stored one.
            QSettings().setValue(key(window_), window_->saveGeometry());
        }
        // Returning false lets the window handle its own show and hide events as usual.
        return false;
    }

private:
    void restore() {
        QByteArray saved = QSettings().value(key(window_)).toByteArray();
        if (saved.isEmpty() || !window_->restoreGeometry(saved)) {
            if (QScreen* screen = screenOf(window_)) {
                QRect area = screen->availableGeometry();
                QRect frame = window_->frameGeometry();
                window_->move(area.center() - QPoint(frame.width() / 2, frame.height() / 2));
            }
        }
        keepOnScreen(window_);
    }

    QWidget* window_;
    bool placed_ = false;
};

}  // namespace

void rememberPlacement(QWidget* window) { new Placement(window); }

void keepOnScreen(QWidget* window) {
    QScreen* screen = screenOf(window);
    if (!screen || window->isMaximized() || window->isFullScreen()) return;
    QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    int frameExtraW = frame.width() - window->width(), frameExtraH = frame.height() - window->height();
    // Title bar and borders are the difference between frame and client size. The client size is
    // bounded by the area less that difference, and never below minimumSize, which wins on a
    // smaller screen.
    QSize size = window->size().boundedTo(QSize(area.width() - frameExtraW, area.height() - frameExtraH));
    size = size.expandedTo(window->minimumSize());
    if (size != window->size()) window->resize(size);
    frame = window->frameGeometry();
    // Area 0 to 1919, frame 800 wide at x 1500: the largest x is 1120, so x becomes 1120. A frame
    // wider than the area is pinned to its left edge.
    int x = std::clamp(frame.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    int y = std::clamp(frame.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    if (x != frame.x() || y != frame.y()) window->move(x, y);
}

}  // namespace quadrigo::app
