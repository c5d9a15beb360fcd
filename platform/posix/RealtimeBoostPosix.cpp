// SCHED_FIFO at its lowest priority for the thread, and back.
#include "core/system/RealtimeBoost.h"

#include <pthread.h>
#include <sched.h>

namespace tavrine {

RealtimeBoost::RealtimeBoost() {
    sched_param old{};
    if (pthread_getschedparam(pthread_self(), &oldPolicy_, &old) != 0) return;
    oldPriority_ = old.sched_priority;
    sched_param raised{};
    raised.sched_priority = sched_get_priority_min(SCHED_FIFO);
    // Takes the right to real-time scheduling; when refused, the thread keeps its old policy.
    raised_ = pthread_setschedparam(pthread_self(), SCHED_FIFO, &raised) == 0;
}

// pthread_self() names the calling thread, so the object must end on the thread that built it.
RealtimeBoost::~RealtimeBoost() {
    if (!raised_) return;
    sched_param old{};
    old.sched_priority = oldPriority_;
    pthread_setschedparam(pthread_self(), oldPolicy_, &old);
}

} // namespace tavrine
