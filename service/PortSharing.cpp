/*
 * Finds out who besides the service may open the receiver's port and puts the result into words.
 * portSharing judges the device the settings lead to, and gives a notice if they share the port or
 * a refusal if they do not. withOwnPortRule hands the same refusal on as a callback, for devices
 * that are met later.
 */
#include "service/PortSharing.h"

#include "core/serial/PortName.h"
#include "core/system/DeviceOpeners.h"

#include <utility>

namespace tavrine {
namespace {

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string shared(const std::string& device) {
    return device + " is shared ([" + std::string(ServiceSection) + "] " + KeySharedPort + "=1)";
}

// Why the service may not run on `device`; empty when only its user and root may open it.
std::string refusalFor(const std::string& device, const DeviceOpeners& openers) {
    // Not being able to tell counts against the port, just as a known other opener does.
    std::string why;
    if (!openers.failure.empty())
        why = device + ": who else may open it cannot be told (" + openers.failure + ")";
    else if (!openers.others.empty())
        why = device + " may be opened by others than the service (" + joined(openers.others) +
              "), who can type the receiver's replies into it and so choose the time set";
    else
        return {};
    return why +
           "; the udev rule 60-tavrine-receiver.rules gives the port to the service alone "
           "(docs/service.md, \"The receiver's port belongs to the service\", says how to "
           "install it), or [" +
           ServiceSection + "] " + KeySharedPort +
           "=1 in the settings file lets the service run on it all the same";
}

std::string noticeFor(const std::string& device, const DeviceOpeners& openers) {
    if (!openers.failure.empty())
        return shared(device) + "; who else may open it cannot be told (" + openers.failure + ")";
    if (openers.others.empty()) return {};
    return shared(device) + ": " + joined(openers.others) +
           " may open it, and so type the receiver's replies into it and choose the time set";
}

} // namespace

PortSharing portSharing(const ServiceSettings& settings, const PortMap& map) {
    PortSharing sharing;
    const std::string port = portNameOfRun(settings.port);
    sharing.device = map.devicePathFor(port);
    // A port that the map gives no path for falls back to its default device.
    if (sharing.device.empty()) sharing.device = defaultDevicePath(port);
    const DeviceOpeners openers = whoElseMayOpen(sharing.device);
    // Returns with openTo still none, which differs from an empty list: that one says nobody else
    // may open the device.
    if (openers.missing) return sharing;
    if (openers.failure.empty()) sharing.openTo = openers.others;
    if (settings.sharedPort)
        sharing.notice = noticeFor(sharing.device, openers);
    else
        sharing.refusal = refusalFor(sharing.device, openers);
    return sharing;
}

std::optional<PrivilegedSetup> withOwnPortRule(std::optional<PrivilegedSetup> privileged,
                                               const ServiceSettings& settings) {
    // The callback captures nothing, so it may outlive the settings. It asks for the openers at
    // each call, so permissions changed since the start count.
    if (privileged && !settings.sharedPort)
        privileged->ports.deviceRefusal = [](const std::string& device) {
            return refusalFor(device, whoElseMayOpen(device));
        };
    return privileged;
}

} // namespace tavrine
