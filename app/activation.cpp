#include "app/activation.hpp"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace quadrigo::app {
namespace {

const char* const kFormProperty = "quadrigoForm";

// Remembers, for the window active before the one being activated now, the program window
// it belongs to: itself for a program window, the window that opened it for a dialog. The
// toolkit activates the new window before it deactivates the old one, so activations alone
// tell the story.
class ActivationWatcher : public QObject {
public:
    QPointer<QWidget> lastWindow;
    QPointer<QWidget> lastOwner;
    QPointer<QWidget> previousOwner;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowActivate || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow()) return false;
        if (widget == lastWindow) {
            previousOwner = widget;  // back from another application
        } else {
            previousOwner = lastOwner;
            lastWindow = widget;
            lastOwner = ownerOf(widget);
        }
        return false;
    }

private:
    static QWidget* ownerOf(QWidget* window) {
        if (window->property(kFormProperty).toBool()) return window;
        QWidget* parent = window->parentWidget();
        return parent ? parent->window() : nullptr;
    }
};

ActivationWatcher& watcher() {
    static ActivationWatcher* instance = [] {
        auto* w = new ActivationWatcher;
        w->setParent(qApp);
        qApp->installEventFilter(w);
        return w;
    }();
    return *instance;
}

}  // namespace

void registerForm(QWidget* window) {
    window->setProperty(kFormProperty, true);
    watcher();
}

bool isFormActivation(const QWidget* window) {
    const ActivationWatcher& w = watcher();
    return w.lastWindow == window && w.previousOwner != window;
}

}  // namespace quadrigo::app
