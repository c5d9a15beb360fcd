// What the service tells whoever manages it of how it is doing: systemd's notifications on
// Linux, the service status of the service control manager on Windows.
#pragma once

#include <cstdint>
#include <string>

namespace tavrine {

class ServiceManagerLink {
public:
    virtual ~ServiceManagerLink() = default;
    // Ready to serve, and what it does.
    virtual void ready(const std::string& status) = 0;
    // What it does now (after a run).
    virtual void status(const std::string& status) = 0;
    // Reading its settings again; ready() follows.
    virtual void reloading() = 0;
    // Ending.
    virtual void stopping() = 0;
    // A sign of life (`bootNs`: now), for a manager that watches for them.
    virtual void keepAlive(std::int64_t bootNs) = 0;
    // How long the caller may wait before the next keepAlive; -1: as long as it likes.
    virtual std::int64_t keepAliveDueInNs(std::int64_t bootNs) const = 0;
};

// A manager that listens to nothing: a service run by hand.
class NoServiceManager final : public ServiceManagerLink {
public:
    void ready(const std::string&) override {}
    void status(const std::string&) override {}
    void reloading() override {}
    void stopping() override {}
    void keepAlive(std::int64_t) override {}
    std::int64_t keepAliveDueInNs(std::int64_t) const override { return -1; }
};

} // namespace tavrine
