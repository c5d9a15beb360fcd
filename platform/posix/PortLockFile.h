// Lock files that keep a serial device for one user across its closes and reopens.
#pragma once

#include <sys/types.h>

#include <string>

namespace tavrine {

struct PortLockAttempt {
    int fd = -1;                // the locked file; closing it releases the lock. -1: not locked
    bool heldByAnother = false; // someone else holds the device's lock
};

// Takes, without waiting, the lock of the character device `device` (its st_rdev, so every name
// of a device shares one lock) in `folder`: the file tavrine-<major>.<minor>.lock, created when
// missing. Anything in its place other than a plain file (a link, a FIFO) is not used, and
// neither is a folder that is missing or refuses the file: fd -1 without heldByAnother, and the
// caller goes on without this lock.
PortLockAttempt lockPortFile(const std::string& folder, dev_t device);

} // namespace tavrine
