// The service's conversation with the service control manager: the controls it sends (stop,
// shutdown, parameter change, power events) and the service status this process reports.
#pragma once

#include "service/ServiceControls.h"
#include "service/ServiceManagerLink.h"
#include "service/WakeSignal.h"

#include <windows.h>

#include <mutex>
#include <string>

namespace tavrine::win {

class ScmConnection final : public ServiceControls, public ServiceManagerLink {
public:
    // Registers the control handler for the service `name` and reports a start under way.
    explicit ScmConnection(const std::wstring& name);
    ScmConnection(const ScmConnection&) = delete;
    ScmConnection& operator=(const ScmConnection&) = delete;

    // False when the handler could not be registered (GetLastError says why).
    bool registered() const { return handle_ != nullptr; }

    Waitable waitable() const override { return wake_.waitable(); }
    ServiceControl take() override;

    void ready(const std::string& status) override;
    void status(const std::string&) override {}
    // Windows has no state for it: the service stays running while it reads its settings.
    void reloading() override {}
    void stopping() override;
    // While a start or a stop is under way, the next checkpoint: the manager sees it move.
    void keepAlive(std::int64_t bootNs) override;
    std::int64_t keepAliveDueInNs(std::int64_t) const override { return -1; }

    // The end: stopped, with `exitStatus` as the service-specific exit code when it is not 0.
    void stopped(int exitStatus);

private:
    static DWORD WINAPI handler(DWORD control, DWORD eventType, void* eventData, void* context);
    void post(ServiceControl control);
    // Reports `state` (the caller holds mutex_).
    void report(DWORD state, DWORD waitHintMs);

    SERVICE_STATUS_HANDLE handle_ = nullptr;
    WakeSignal wake_;
    mutable std::mutex mutex_;
    SERVICE_STATUS status_{};
    bool stop_ = false;
    bool reload_ = false;
    bool runSoon_ = false;
};

} // namespace tavrine::win
