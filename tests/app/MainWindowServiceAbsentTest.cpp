// The window beside the system service's socket when it cannot be the service's client: no
// service there (it works alone, as ever), a socket this user may not use (alone too, and it
// says why once), and a service that goes away (it says so and follows it again once it is back,
// never taking over the port meanwhile).
#include "app/SpinEdit.h"
#include "tests/app/ServiceWindowRig.h"
#include "tests/support/RunAsNobody.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tavrine {
namespace {

using test::logged;
using test::WindowRig;
using ::testing::Contains;
using ::testing::StartsWith;

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A socket file with nobody listening behind it, as a service that died leaves it.
void leaveSocketBehind(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(MainWindowWithoutService, WorksAloneAsEver) {
    struct Case {
        const char* name;
        bool socketLeftBehind;
    } cases[] = {{"no socket", false}, {"a socket with nobody behind it", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir socketDir;
        const std::string socket = socketDir.file("tavrined.sock");
        if (c.socketLeftBehind) leaveSocketBehind(socket);
        WindowRig rig({.settings = test::UserSettings}, socket);
        rig.start();
        EXPECT_EQ(rig.window->COM_NO->currentText(), "COM2") << "the user's own settings";
        EXPECT_TRUE(rig.window->TimeSP->isEnabled());
        EXPECT_TRUE(rig.window->BOnline->isEnabled());
        EXPECT_TRUE(rig.window->TimeSP->toolTip().isEmpty());
        QTest::mouseClick(rig.window->BTimeSet, Qt::LeftButton);
        EXPECT_THAT(rig.logLines(), Contains(StartsWith(logged("[AdjustTime] ("))));
        EXPECT_TRUE(rig.window->statusText().startsWith("AdjustTime"));
    }
}

// Root may use any socket: the window runs as an ordinary user in a child, and the socket is
// refused even to its owner.
TEST(MainWindowWithoutService, ASocketThisUserMayNotUseLeavesItAloneAndItSaysSoOnce) {
    test::TempDir socketDir;
    const std::string socket = socketDir.file("tavrined.sock");
    test::FakeService service(socket);
    ASSERT_TRUE(service.listen());
    ASSERT_EQ(::chmod(socket.c_str(), 0), 0);

    const test::ChildOutcome child = test::runAsNobody([&] {
        WindowRig rig({.settings = "[Tavrine]\r\nRun=0\r\n"}, socket);
        rig.start();
        std::string seen = rig.window->statusText().toStdString() + "\n";
        rig.window->BTimeSet->click();
        seen += rig.window->statusText().toStdString() + "\n";
        seen += rig.window->TimeSP->isEnabled() ? "unlocked" : "locked";
        return seen;
    });
    ASSERT_EQ(child.exitCode, 0) << child.output;
    const std::string said = "サービスがありますが、このユーザーはグループ tavrine "
                             "のメンバーではありません。単独で動作します\n";
    EXPECT_THAT(child.output, StartsWith(said)) << "after start-up";
    EXPECT_THAT(child.output.substr(said.size()), StartsWith("AdjustTime"))
        << "its own run, on its own port";
    EXPECT_THAT(child.output, ::testing::EndsWith("unlocked"));
    EXPECT_TRUE(service.requests.empty());
}

TEST(MainWindowService, AServiceThatGoesAwayIsSaidAndFollowedAgainWhenItIsBack) {
    test::ServiceWindowRig rig;
    const char* lastRun = "AdjustTime 9:13:46(0.0123s)<JJY adjusted>";
    rig.service.lastRun = {{"status", lastRun}};
    ASSERT_TRUE(rig.startFollowing());

    rig.service.stop();
    const QString gone = q("[Error]サービスに接続できません。再接続を試みます。");
    ASSERT_TRUE(rig.window.waitUntil([&] { return rig.status().startsWith(gone); }));
    EXPECT_TRUE(rig.window.window->trayToolTip().contains(gone));
    // Tried again and again meanwhile (a tenth of a second apart here): still gone.
    QTest::qWait(300);
    EXPECT_TRUE(rig.status().startsWith(gone)) << rig.status().toStdString();
    // No run of its own on the port while the service is away.
    QTest::mouseClick(rig.window.window->BTimeSet, Qt::LeftButton);
    EXPECT_TRUE(rig.status().startsWith(gone));
    EXPECT_FALSE(rig.window.window->TimeSP->isEnabled());

    ASSERT_TRUE(rig.service.listen());
    EXPECT_TRUE(rig.window.waitUntil(
        [&] { return rig.service.watchers() == 1 && rig.status() == q(lastRun); }));
    EXPECT_EQ(rig.service.countOf("status"), 2);
    EXPECT_EQ(rig.service.countOf("sync"), 0);
    EXPECT_TRUE(rig.leftItsOwnPartsAlone());
}

} // namespace
} // namespace tavrine
