// The service's end of its clients' connections, as the client server uses them: connections
// taken and bytes moved without blocking, and one wait for all of it. A Unix-domain socket at a
// path on POSIX, a named pipe on Windows. A listener and its connections are used, and end, in
// one thread.
#pragma once

#include "service/PeerCredentials.h"
#include "service/WakeSignal.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavrine {

// What a transfer did: the bytes it moved. None, and not ended: nothing can move just now.
struct Transfer {
    std::size_t bytes = 0;
    bool ended = false; // the client hung up, or the connection failed
};

class ClientConnection {
public:
    virtual ~ClientConnection() = default;
    virtual const Peer& peer() const = 0;
    virtual Transfer receive(char* buffer, std::size_t size) = 0;
    virtual Transfer send(std::string_view bytes) = 0;
    // Sent, but not read by the client yet, as far as the system tells (0 where it cannot).
    virtual std::size_t unreadByClient() const = 0;
};

// What the wait is for on one connection.
struct ConnectionInterest {
    ClientConnection* connection;
    bool receive;
    bool send;
};

class ClientListener {
public:
    virtual ~ClientListener() = default;
    // A connection that waits to be taken; empty when none does.
    virtual std::unique_ptr<ClientConnection> accept() = 0;
    // Waits until a connection waits to be taken, one of `interests` can move bytes its way,
    // one of `wakes` is ready, or `timeoutMs` has passed (-1: no limit). It may return sooner.
    virtual void wait(const std::vector<ConnectionInterest>& interests,
                      std::initializer_list<Waitable> wakes, int timeoutMs) = 0;
};

struct ListenResult {
    std::unique_ptr<ClientListener> listener; // empty on failure
    std::string error;                        // why not, with the address
};

// Listens at `address`: a socket's path on POSIX (mode 0660, the process's group; the path is
// left when the listener goes), a pipe's name on Windows. A socket left by a service that ended
// is replaced; one a running service answers on is not, nor any other kind of file.
ListenResult listenForClients(const std::string& address);

} // namespace tavrine
