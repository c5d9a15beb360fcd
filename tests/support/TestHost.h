// A window stand-in for synchronisation runs: fixed inputs, recorded outputs, scripted events.
#pragma once

#include "core/sync/SyncHost.h"
#include "tests/support/TestClock.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tavrine::test {

class TestHost final : public SyncHost {
public:
    std::string portName = "COM1";
    int limit = 0;
    std::string zone = "local"; // of the receiver's replies
    int replies = 1;            // time replies before a set
    std::vector<std::string> statuses;
    std::vector<std::string> messages;
    int passes = 0;
    // Real time slept per unit of requested wait (a clock running faster sleeps less).
    double sleepScale = 1.0;
    // With a frozen clock: each pass moves it by the requested wait instead of sleeping that
    // long, and sleeps a little real time so that replies on the line can arrive.
    TestClock* virtualClock = nullptr;

    // Runs `event` in the next pass of event dispatching, as a click would.
    void post(std::function<void()> event) { events_.push_back(std::move(event)); }

    std::string portNameText() const override { return portName; }
    int noAdjustLimit() const override { return limit; }
    std::string receiverTimeZone() const override { return zone; }
    int timeReplies() const override { return replies; }
    void setStatusText(const std::string& text) override { statuses.push_back(text); }
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void processEvents(std::chrono::nanoseconds maxWait) override;

private:
    std::deque<std::function<void()>> events_;
};

} // namespace tavrine::test
