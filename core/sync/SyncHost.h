// What a synchronisation run needs from the window that starts it.
#pragma once

#include <chrono>
#include <string>

namespace tavrine {

class SyncHost {
public:
    virtual ~SyncHost() = default;
    // The port name as the user typed or chose it (COM_NO's text).
    virtual std::string portNameText() const = 0;
    // The no-adjust limit in whole minutes (NoAdjust's value); 0 means no limit.
    virtual int noAdjustLimit() const = 0;
    // The time zone the receiver's replies are in: "local" for this machine's, or a zone name
    // of the system's database such as "Asia/Tokyo".
    virtual std::string receiverTimeZone() const { return "local"; }
    // How many time replies the run asks for before it sets the clock (1 to 10, others are taken
    // as the nearest; 2 at least are asked, since one alone cannot tell how the receiver
    // answers): a delay can only make a reply late, so the least delayed one places the
    // receiver's second boundary best.
    virtual int timeReplies() const { return 1; }
    // Writes the status bar's text.
    virtual void setStatusText(const std::string& text) = 0;
    // A message box that the user closes (ShowMessage).
    virtual void showMessage(const std::string& text) = 0;
    // One pass of dispatching every pending window event. May sleep up to `maxWait` for an
    // event to arrive, returning as soon as one has been handled; 0 means do not sleep.
    // Handlers run inside it, including ones that start another run.
    virtual void processEvents(std::chrono::nanoseconds maxWait) = 0;
};

} // namespace tavrine
