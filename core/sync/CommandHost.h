// The run's host in the command: fixed settings, no window, and waits that simply sleep.
#pragma once

#include "core/sync/SyncHost.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

namespace tavrine {

class CommandHost final : public SyncHost {
public:
    // `messages` receives what the window would show in a message box.
    CommandHost(std::string portName, int noAdjustLimit, std::string receiverZone, int timeReplies,
                std::ostream& messages)
        : portName_(std::move(portName)), noAdjustLimit_(noAdjustLimit),
          receiverZone_(std::move(receiverZone)), timeReplies_(timeReplies), messages_(messages) {}

    std::string portNameText() const override { return portName_; }
    int noAdjustLimit() const override { return noAdjustLimit_; }
    std::string receiverTimeZone() const override { return receiverZone_; }
    int timeReplies() const override { return timeReplies_; }
    void setStatusText(const std::string& text) override { statusText_ = text; }
    void showMessage(const std::string& text) override;
    // There are no events to dispatch: sleeps the whole `maxWait`, calling `onWait` (a service's
    // sign of life) before it and at least every SignOfLifeInterval while it sleeps.
    void processEvents(std::chrono::nanoseconds maxWait) override;
    std::function<void()> onWait;
    // As often as the serial link's reads give one between a line's bytes (NextByteTimeout).
    static constexpr std::chrono::milliseconds SignOfLifeInterval{500};

    // The latest status text, as the window's status bar would show it now.
    const std::string& statusText() const { return statusText_; }

private:
    std::string portName_;
    int noAdjustLimit_;
    std::string receiverZone_;
    int timeReplies_;
    std::ostream& messages_;
    std::string statusText_;
};

} // namespace tavrine
