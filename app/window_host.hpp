#pragma once
// The conversion window as the host of a run that works on another thread: messages and
// the quadrature log are shown on the window's thread while the run waits for the user;
// progress is handed over without waiting.
#include <atomic>
#include <functional>

#include "core/host.hpp"

namespace quadrigo::app {

class ConversionWindow;

class WindowHost : public Host {
public:
    explicit WindowHost(ConversionWindow& window) : window_(window) {}

    void message(const Message& m) override;
    void progress(std::string_view text, double fraction) override;
    void showLog(std::string_view path) override;
    bool stopRequested() override { return stop_; }

    // The user asked the run to stop (it does before its next document); a new run starts
    // with the request cleared.
    void requestStop() { stop_ = true; }
    void clearStop() { stop_ = false; }

    // The window is going away: nothing more is shown and a waiting run is let go.
    void detach() { detached_ = true; }

private:
    void onWindowThread(const std::function<void()>& work);

    ConversionWindow& window_;
    std::atomic<bool> detached_{false};
    std::atomic<bool> stop_{false};
};

}  // namespace quadrigo::app
