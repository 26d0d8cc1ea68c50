/*
 * Carries a conversion's calls from its worker thread to the window. Messages and the log run on
 * the window's thread while the run waits, progress is queued without waiting, and detach silences
 * all three.
 */
#include "app/window_host.hpp"

#include <QThread>

#include "app/conversion_window.hpp"
#include "app/text.hpp"

namespace quadrigo::app {

void WindowHost::onWindowThread(const std::function<void()>& work) {
    if (detached_) return;
    // On the window's own thread a blocking queued call would deadlock, so the work runs directly.
    if (QThread::currentThread() == window_.thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(
        &window_, [this, &work] { if (!detached_) work(); }, Qt::BlockingQueuedConnection);
}

void WindowHost::message(const Message& m) {
    onWindowThread([this, &m] { window_.showRunMessage(m); });
}

void WindowHost::progress(std::string_view text, double fraction) {
    if (detached_) return;
    QString shown = fromBytes(text);
    // Progress does not wait, so the text and the window pointer are copied into the queued call.
    ConversionWindow* window = &window_;
    QMetaObject::invokeMethod(window, [window, shown, fraction] { window->showProgress(shown, fraction); },
                              Qt::QueuedConnection);
}

void WindowHost::showLog(std::string_view path) {
    QString file = fromBytes(path);
    onWindowThread([this, &file] { window_.showRunLog(file); });
}

}  // namespace quadrigo::app
