// Sends a service one control of the service control manager, for the controls Wine's sc lacks
// (sc control NAME paramchange). Usage: tavrine-sc-control NAME paramchange|interrogate
#include <windows.h>

#include <cstdio>
#include <cstring>

// Exits with 64 for wrong arguments, 1 when the control could not be sent and 0 when it was.
int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[2], "paramchange") != 0 && std::strcmp(argv[2], "interrogate") != 0)) {
        std::fputs("usage: tavrine-sc-control NAME paramchange|interrogate\n", stderr);
        return 64;
    }
    const bool paramChange = std::strcmp(argv[2], "paramchange") == 0;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    // Both rights are asked for whichever control is sent: paramchange needs
    // SERVICE_PAUSE_CONTINUE, interrogate needs SERVICE_INTERROGATE.
    SC_HANDLE service =
        manager ? OpenServiceA(manager, argv[1], SERVICE_PAUSE_CONTINUE | SERVICE_INTERROGATE)
                : nullptr;
    SERVICE_STATUS status{};
    const bool sent = service && ControlService(service,
                                                paramChange ? SERVICE_CONTROL_PARAMCHANGE
                                                            : SERVICE_CONTROL_INTERROGATE,
                                                &status);
    // Read before the handles are closed, since CloseServiceHandle may change the last error. A
    // failed step skips those after it, so the code comes from the first call that failed.
    const unsigned long error = sent ? 0 : GetLastError();
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    if (!sent) {
        std::fprintf(stderr, "tavrine-sc-control: %s: error %lu\n", argv[1], error);
        return 1;
    }
    return 0;
}
