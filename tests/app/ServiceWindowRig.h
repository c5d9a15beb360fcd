// The window wired to look for the system service at a socket of the test's own, where a fake
// service listens; the user's own settings differ from the service's in every control.
#pragma once

#include "tests/app/FakeService.h"
#include "tests/app/WindowRig.h"

#include <QString>

#include <string>

namespace tavrine::test {

inline const std::string UserSettings =
    "[Tavrine]\r\nInterval=10\r\nCOM=COM2\r\nNoAdjustTime=7\r\nRun=0\r\nTemperature=0\r\n";

struct ServiceWindowRig {
    ServiceWindowRig();

    // Starts the window and waits until it shows the service's status.
    bool startFollowing();
    QString status() const { return window.window->statusText(); }
    // The window has done nothing of its own: no port opened, no log, its settings untouched.
    bool leftItsOwnPartsAlone() const;

    TempDir socketDir;
    std::string socketPath = socketDir.file("tavrined.sock");
    FakeService service{socketPath};
    WindowRig window{{.settings = UserSettings}, socketPath};
};

} // namespace tavrine::test
