// The thread's highest priority for a few milliseconds, and back.
#include "core/system/RealtimeBoost.h"

#include <windows.h>

namespace tavrine {

RealtimeBoost::RealtimeBoost() {
    oldPriority_ = GetThreadPriority(GetCurrentThread());
    raised_ = oldPriority_ != THREAD_PRIORITY_ERROR_RETURN &&
              SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL) != 0;
}

RealtimeBoost::~RealtimeBoost() {
    if (raised_) SetThreadPriority(GetCurrentThread(), oldPriority_);
}

} // namespace tavrine
