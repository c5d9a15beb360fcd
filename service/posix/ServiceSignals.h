// The signals that steer tavrined, read as file-descriptor events between runs (a signalfd):
// SIGTERM and SIGINT end it, SIGHUP rereads its settings.
#pragma once

#include "service/ServiceControls.h"

namespace tavrine {

class ServiceSignals final : public ServiceControls {
public:
    // Blocks the signals in the calling thread and the threads it starts later.
    ServiceSignals();
    ~ServiceSignals() override;
    ServiceSignals(const ServiceSignals&) = delete;
    ServiceSignals& operator=(const ServiceSignals&) = delete;

    Waitable waitable() const override { return fd_; }
    ServiceControl take() override;

private:
    int fd_;
};

} // namespace tavrine
