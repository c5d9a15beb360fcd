// The about box on a real X server: its texts, size and place, which keys close it, and the
// picture that a click shows at full size.
#include "app/ProgramPictures.h"
#include "app/TAboutBox.h"
#include "app/ToggleStretchImage.h"
#include "core/UConst.h"
#include "tests/desktop/XSession.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using namespace std::chrono_literals;
using test::desktop;
using test::waitFor;

// Shows the box as the menu does (modal), without blocking the test, and gives it the focus.
void openBox(TAboutBox& box) {
    // open() returns at once, where exec() would run its own event loop and keep the test from
    // acting on the box.
    box.open();
    ASSERT_TRUE(waitFor([&] { return desktop().isViewable(box.winId()); }));
    box.activateWindow();
    // xdotool's keys go to whichever window has the focus, so a test may type only once the X
    // server reports this one.
    ASSERT_TRUE(waitFor([&] { return desktop().focusWindow() == box.winId(); }));
}

TEST(AboutBox, ShowsProductVersionAndMakerInItsFixedBox) {
    TAboutBox box;
    EXPECT_EQ(box.ProductName->text(), QStringLiteral("Tavrine"));
    EXPECT_EQ(box.Version->text(), QStringLiteral("Version 0.02a"));
    EXPECT_EQ(box.Caption->text(), QString::fromUtf8("制 作"));
    EXPECT_EQ(box.Label2->text(), QString::fromUtf8(MakerName));
    EXPECT_EQ(box.Copyright->text(), QStringLiteral("E-mail"));
    EXPECT_EQ(box.Label1->text(), QString::fromUtf8(MakerEmail));
    EXPECT_EQ(box.BitBtn1->text(), DebugMode ? QString::fromUtf8("デバッグ中") : "OK");
    EXPECT_EQ(box.windowTitle(), QString::fromUtf8(MakerName));
    EXPECT_FALSE(box.BitBtn1->icon().isNull()) << "the OK kind shows its check mark";
    EXPECT_TRUE(box.BitBtn1->isDefault());

    // The texts above are already set by the constructor; size and layout are checked only once
    // the window is on the screen.
    openBox(box);
    EXPECT_EQ(box.size(), QSize(217, 136));
    EXPECT_EQ(box.minimumSize(), box.maximumSize()) << "a dialog border does not resize";
    // Every caption is shown whole inside the panel.
    for (QLabel* l :
         {box.ProductName, box.Version, box.Caption, box.Label2, box.Copyright, box.Label1}) {
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
        // A label's geometry is relative to its parent, so comparing it with the panel's own
        // rectangle takes the labels to be the panel's children.
        EXPECT_TRUE(box.Panel1->rect().contains(l->geometry())) << l->text().toStdString();
    }
    box.close();
}

TEST(AboutBox, StaysOnTopCentredOnTheScreen) {
    TAboutBox box;
    openBox(box);
    // The state is read from the X server and not from Qt's window flags, so it shows what really
    // holds for the window.
    const auto states = desktop().netWmState(box.winId());
    EXPECT_NE(std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE"), states.end());
    const auto screen = desktop().screen();
    const auto at = desktop().geometry(box.winId());
    // The tolerance covers halving odd sizes: on a screen 1280 wide, a box of 217 starts at 531,
    // and 531 + 108 gives 639 against 640.
    EXPECT_NEAR(at.x + at.width / 2, screen.width / 2, 1);
    EXPECT_NEAR(at.y + at.height / 2, screen.height / 2, 1);
    box.close();
}

TEST(AboutBox, EnterClosesItAsOkEscapeDoesNotItsCloseBoxDoes) {
    TAboutBox box;
    openBox(box);
    // A QDialog closes on Escape by default, so the box has to hold the key back itself.
    ASSERT_TRUE(desktop().xdotool({"key", "Escape"}));
    // Every event up to the key has been dispatched once the box answers a ping.
    ASSERT_TRUE(desktop().pingAnswered(box.winId()));
    // Nothing signals that a box stays open, so a short pause gives a late close the time to show.
    test::settle(100ms);
    EXPECT_TRUE(box.isVisible());

    ASSERT_TRUE(desktop().xdotool({"key", "Return"}));
    EXPECT_TRUE(waitFor([&] { return !box.isVisible(); }));
    EXPECT_EQ(box.result(), QDialog::Accepted);

    openBox(box);
    // Closing the window is not consent: it ends as Rejected, while Enter and the button end as
    // Accepted.
    desktop().requestClose(box.winId());
    EXPECT_TRUE(waitFor([&] { return !box.isVisible(); }));
    EXPECT_EQ(box.result(), QDialog::Rejected);

    openBox(box);
    // xdotool moves the real pointer, so the button's centre is needed in screen coordinates.
    const QPoint ok = box.BitBtn1->mapToGlobal(box.BitBtn1->rect().center());
    ASSERT_TRUE(desktop().xdotool(
        {"mousemove", std::to_string(ok.x()), std::to_string(ok.y()), "click", "1"}));
    EXPECT_TRUE(waitFor([&] { return !box.isVisible(); }));
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

// Pixels where the picture is opaque, compared between what the box shows and `expected`.
int differingOpaquePixels(const QImage& shown, const QImage& expected) {
    int differing = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const QColor want = expected.pixelColor(x, y);
            // Pixels that are even partly transparent mix with the background behind the picture,
            // so they say nothing about the picture itself.
            if (want.alpha() != 255) continue;
            const QColor got = shown.pixelColor(x, y);
            // Each channel may be off by up to 8: 120 against 128 still counts as equal, 120
            // against 129 does not.
            if (std::abs(got.red() - want.red()) > 8 || std::abs(got.green() - want.green()) > 8 ||
                std::abs(got.blue() - want.blue()) > 8)
                ++differing;
        }
    return differing;
}

TEST(AboutBox, AClickOnThePictureShowsItsMiddleAtFullSizeAndAnotherShrinksItAgain) {
    TAboutBox box;
    openBox(box);
    const QImage picture = aboutPicture().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(picture.size(), QSize(100, 100));
    // The division drops the half, so 21 pixels are cut off at the left and top and 22 at the
    // right and bottom: 21 + 57 + 22 = 100.
    const QImage middle = picture.copy(21, 21, 57, 57); // (57 - 100) / 2 = -21
    const QImage shrunk = picture.scaled(57, 57, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    auto shown = [&] {
        return box.ProgramIcon->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    // The assertion returns from the lambda only, which must therefore give back nothing.
    auto clickPicture = [&] {
        const QPoint p = box.ProgramIcon->mapToGlobal(box.ProgramIcon->rect().center());
        ASSERT_TRUE(desktop().xdotool(
            {"mousemove", std::to_string(p.x()), std::to_string(p.y()), "click", "1"}));
    };

    EXPECT_TRUE(box.ProgramIcon->stretch());
    // Two ways of smooth scaling need not agree to the pixel. 57 * 57 / 50 is 64 in whole numbers,
    // so at most 63 of the 3249 pixels may differ.
    EXPECT_LT(differingOpaquePixels(shown(), shrunk), 57 * 57 / 50);

    clickPicture();
    // The click travels through the X server and arrives later, so the picture is compared only
    // after the mode has changed.
    ASSERT_TRUE(waitFor([&] { return !box.ProgramIcon->stretch(); }));
    // At full size nothing is scaled, so not one opaque pixel may lie beyond the tolerance.
    EXPECT_EQ(differingOpaquePixels(shown(), middle), 0);

    // The second click must bring back the same shrunk picture, which shows that the first one did
    // not alter it.
    clickPicture();
    ASSERT_TRUE(waitFor([&] { return box.ProgramIcon->stretch(); }));
    EXPECT_LT(differingOpaquePixels(shown(), shrunk), 57 * 57 / 50);
    box.close();
}

} // namespace
} // namespace tavrine
