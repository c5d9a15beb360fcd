// The window's one-shot timer on a QTimer, for the repeat timer Timer1.
#pragma once

#include "core/form/MainFormView.h"

#include <QTimer>

#include <functional>

namespace tavrine {

class QtOneShotTimer final : public OneShotTimer {
public:
    // `onExpired` runs from the event loop when a countdown ends.
    explicit QtOneShotTimer(std::function<void()> onExpired);

    void start(std::chrono::milliseconds after) override;
    void stop() override;
    bool isActive() const { return timer_.isActive(); }

    // For tests: every later countdown runs `factor` times faster (a minute of 60000 ms in
    // 50 ms with 1200), so the repeat timer can be watched without waiting minutes.
    void setSpeedUp(int factor) { speedUp_ = factor < 1 ? 1 : factor; }

private:
    QTimer timer_;
    std::function<void()> onExpired_;
    int speedUp_ = 1;
};

} // namespace tavrine
