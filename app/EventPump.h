// Dispatching the window's events while a synchronisation run waits.
#pragma once

#include <chrono>

namespace tavrine {

// Dispatches every pending event. When none was pending and `maxWait` is at least a
// millisecond, sleeps in the event dispatcher until an event arrives or `maxWait` has passed
// (whole milliseconds, rounded down so the caller's deadline is never overshot), and dispatches
// what woke it. Returns as soon as something was handled.
void pumpEvents(std::chrono::nanoseconds maxWait);

} // namespace tavrine
