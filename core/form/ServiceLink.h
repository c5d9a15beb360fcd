// The window's line to the system service (tavrined), as the window's behaviour sees it. A
// connection is made at once (a local socket is there or not); requests go out without waiting,
// and what the service answers arrives later, from the event loop, at ServiceClientForm.
#pragma once

#include <string>

namespace tavrine {

// What connecting to the service's socket found.
enum class ServiceReach {
    Connected,
    Absent, // no socket there, or nothing listens behind it: no service runs
    Denied, // the socket is there but this user may not use it
    Failed, // the socket is there but the connection did not come about (see reason)
};

// Why the service refused a run.
enum class ServiceRefusal {
    Busy,      // a run under way, one a moment ago, or too much to do
    Forbidden, // this user may look but not ask for runs
    Other,     // a request the service did not take
};

struct ServiceConnectResult {
    ServiceReach reach = ServiceReach::Absent;
    std::string reason; // in words, with the path; empty when connected
};

class ServiceLink {
public:
    virtual ~ServiceLink() = default;
    // Connects and follows the service: its status, then each run as it finishes, until the
    // connection ends. Connections of before are dropped first.
    virtual ServiceConnectResult follow() = 0;
    // The service's settings, state and last run.
    virtual void askStatus() = 0;
    // A run now; the answer comes when the run has finished, seconds later.
    virtual void askRun() = 0;
    // Drops every connection: nothing arrives from the service any more.
    virtual void leave() = 0;
};

} // namespace tavrine
