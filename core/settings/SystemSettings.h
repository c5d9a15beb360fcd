// The administrator's settings for a copy that runs with more rights than its user: where COM
// names lead and the receiver's time zone, from a file that only root may change.
#pragma once

#include "core/settings/IniPortMap.h"
#include "core/system/ProgramFolders.h"
#include "core/system/SerialDevice.h"

#include <string>

namespace tavrine {

// COM names as the [Ports] section of the administrator's file maps them (a missing file or
// entry: the default device). While anyone but root could change that file, or a folder on its
// way, every open is refused: its entries would be the user's choice.
class SystemPortMap final : public PortMap {
public:
    // The settings file's format; only its [Ports] and [Receiver] sections are read.
    explicit SystemPortMap(std::string file = systemPlaces().settingsFile);
    std::string devicePathFor(const std::string& portName) const override;
    std::string refusal() const override;
    const std::string& fileName() const { return fileName_; }

private:
    std::string fileName_;
    IniPortMap entries_;
};

} // namespace tavrine
