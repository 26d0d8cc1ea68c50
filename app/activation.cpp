#include "app/activation.hpp"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace quadrigo::app {
namespace {

const char* const kFormProperty = "quadrigoForm";

// Remembers which window lost the activation last, and whether it was one of our windows.
// The window itself may be gone by the time the next one is activated (a message box), so
// only its address and kind are kept.
class ActivationWatcher : public QObject {
public:
    const void* lastWindow = nullptr;
    bool lastWasForm = true;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowDeactivate && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) {
                lastWindow = widget;
                lastWasForm = widget->property(kFormProperty).toBool();
            }
        }
        return false;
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
    return w.lastWindow != window && w.lastWasForm;
}

}  // namespace quadrigo::app
