#include "service/windows/ScmConnection.h"

namespace tavrine::win {
namespace {

// How long the manager waits for the next checkpoint: the start reads the settings and opens
// the pipe; a stop waits for the run under way, which reads the receiver for up to a minute.
constexpr DWORD StartWaitHintMs = 30'000;
constexpr DWORD StopWaitHintMs = 90'000;

} // namespace

ScmConnection::ScmConnection(const std::wstring& name) {
    status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    handle_ = RegisterServiceCtrlHandlerExW(name.c_str(), &ScmConnection::handler, this);
    if (handle_ == nullptr) return;
    std::lock_guard lock(mutex_);
    report(SERVICE_START_PENDING, StartWaitHintMs);
}

DWORD WINAPI ScmConnection::handler(DWORD control, DWORD eventType, void*, void* context) {
    auto& self = *static_cast<ScmConnection*>(context);
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        self.post(ServiceControl::Stop);
        return NO_ERROR;
    case SERVICE_CONTROL_PARAMCHANGE:
        self.post(ServiceControl::Reload);
        return NO_ERROR;
    case SERVICE_CONTROL_POWEREVENT:
        // Woken by itself (a timer, the network) or by a person: either way the clock slept.
        if (eventType == PBT_APMRESUMEAUTOMATIC) self.post(ServiceControl::RunSoon);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void ScmConnection::post(ServiceControl control) {
    std::lock_guard lock(mutex_);
    switch (control) {
    case ServiceControl::Stop:
        stop_ = true;
        // Said at once: the run under way ends first.
        if (status_.dwCurrentState == SERVICE_RUNNING) report(SERVICE_STOP_PENDING, StopWaitHintMs);
        break;
    case ServiceControl::Reload:
        reload_ = true;
        break;
    case ServiceControl::RunSoon:
        runSoon_ = true;
        break;
    case ServiceControl::None:
        return;
    }
    wake_.raise();
}

ServiceControl ScmConnection::take() {
    std::lock_guard lock(mutex_);
    ServiceControl taken = ServiceControl::None;
    if (stop_) {
        taken = ServiceControl::Stop; // stays pending: nothing else counts after it
    } else if (reload_) {
        reload_ = false;
        taken = ServiceControl::Reload;
    } else if (runSoon_) {
        runSoon_ = false;
        taken = ServiceControl::RunSoon;
    }
    if (!stop_ && !reload_ && !runSoon_) wake_.take();
    return taken;
}

void ScmConnection::ready(const std::string&) {
    std::lock_guard lock(mutex_);
    // A stop asked for while the settings were read again stays under way.
    if (status_.dwCurrentState == SERVICE_STOP_PENDING) return;
    report(SERVICE_RUNNING, 0);
}

void ScmConnection::stopping() {
    std::lock_guard lock(mutex_);
    report(SERVICE_STOP_PENDING, StopWaitHintMs);
}

void ScmConnection::keepAlive(std::int64_t) {
    std::lock_guard lock(mutex_);
    if (status_.dwCurrentState == SERVICE_START_PENDING ||
        status_.dwCurrentState == SERVICE_STOP_PENDING)
        report(status_.dwCurrentState, status_.dwWaitHint);
}

void ScmConnection::stopped(int exitStatus) {
    std::lock_guard lock(mutex_);
    status_.dwWin32ExitCode = exitStatus == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status_.dwServiceSpecificExitCode = static_cast<DWORD>(exitStatus);
    report(SERVICE_STOPPED, 0);
}

void ScmConnection::report(DWORD state, DWORD waitHintMs) {
    if (handle_ == nullptr) return;
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    status_.dwCheckPoint = pending && state == status_.dwCurrentState ? status_.dwCheckPoint + 1
                           : pending                                  ? 1
                                                                      : 0;
    status_.dwCurrentState = state;
    status_.dwWaitHint = waitHintMs;
    status_.dwControlsAccepted = state == SERVICE_RUNNING
                                     ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN |
                                           SERVICE_ACCEPT_PARAMCHANGE | SERVICE_ACCEPT_POWEREVENT
                                     : 0;
    SetServiceStatus(handle_, &status_);
}

} // namespace tavrine::win
