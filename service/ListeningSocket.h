// The service's end of its local socket: a Unix-domain stream socket at a path.
#pragma once

#include <string>

namespace tavrine {

struct ListeningSocket {
    int fd = -1;       // listening, non-blocking, close-on-exec; -1 on failure
    std::string error; // why not, with the path
};

// Binds and listens at `path` with mode `mode` (the group is the process's). A socket file
// left by a service that ended is replaced; one a running service answers on is not, nor any
// other kind of file.
ListeningSocket listenAt(const std::string& path, unsigned mode);

} // namespace tavrine
