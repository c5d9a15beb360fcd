/*
 * Checks a name by its four characters: com3 passes and becomes COM3, while COM0 and COM10 become
 * COM1.
 */
#include "core/serial/PortName.h"

#include <cctype>

namespace tavrine {

bool isValidPortName(const std::string& name) {
    // The size test comes first because the indexes after it rely on it.
    return name.size() == 4 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
           std::toupper(static_cast<unsigned char>(name[1])) == 'O' &&
           std::toupper(static_cast<unsigned char>(name[2])) == 'M' && name[3] >= '1' &&
           name[3] <= '9';
}

std::string portNameOfRun(const std::string& name) {
    return isValidPortName(name) ? std::string("COM") + name[3] : "COM1";
}

} // namespace tavrine
