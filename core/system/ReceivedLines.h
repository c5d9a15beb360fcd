// The bytes a connection has received, cut into lines at "\n": how both ends of a local
// connection to the service read what comes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tavrine {

class ReceivedLines {
public:
    void append(const char* data, std::size_t size) { bytes_.append(data, size); }
    // The next whole line without its end, when one has arrived and is at most `maxBytes` long.
    std::optional<std::string> take(std::size_t maxBytes);
    // The next line, whole or not yet, is longer than `maxBytes`: no take() will give it.
    bool tooLong(std::size_t maxBytes) const;

private:
    std::string bytes_;
};

} // namespace tavrine
