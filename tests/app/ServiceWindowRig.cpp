/*
 * Sets the fake service listening before the window starts, so that the window's start-up can find
 * it, then waits on both ends at once until the window shows the service's state.
 */
#include "tests/app/ServiceWindowRig.h"

#include "app/SpinEdit.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace tavrine::test {

ServiceWindowRig::ServiceWindowRig() {
    EXPECT_TRUE(service.listen());
    // Tries again within a tenth of a second, not ten seconds.
    window.window->serviceRetryBackend().setSpeedUp(100);
}

bool ServiceWindowRig::startFollowing() {
    window.start();
    return window.waitUntil([&] {
        // The user's own file says COM2, so the service's port in the box shows that its status
        // has arrived.
        return service.watchers() == 1 && service.countOf("status") == 1 &&
               !window.window->TimeSP->isEnabled() &&
               window.window->COM_NO->currentText() ==
                   QString::fromStdString(service.service["port"].get<std::string>());
    });
}

bool ServiceWindowRig::leftItsOwnPartsAlone() const {
    return window.receiver.commands().empty() && window.state.Log.LogFileName.empty() &&
           window.settingsText() == UserSettings;
}

} // namespace tavrine::test
