// Lock files that keep a serial device for one user across its closes and reopens.
#pragma once

#include <sys/types.h>

#include <string>

namespace tavrine {

struct PortLockAttempt {
    int fd = -1;                // the locked file; closing it releases the lock. -1: not locked
    bool heldByAnother = false; // another run of this user holds the device's lock
};

// Takes, without waiting, this user's lock of the character device `device` (its st_rdev, so
// every name of a device shares one lock) in `folder`: the file
// tavrine-<major>.<minor>.<euid>.lock, created when missing, open to its owner only. Each user
// has a lock of their own, so that no other user can flock it and keep this user's runs (root's
// above all) out; runs of different users are kept apart by the device itself while it is open.
// Anything in its place other than a plain file of this user that no one else may open (a link,
// a FIFO, another user's file) is not used, and neither is a folder that is missing or refuses
// the file: fd -1 without heldByAnother, and the caller goes on without this lock.
PortLockAttempt lockPortFile(const std::string& folder, dev_t device);

} // namespace tavrine
