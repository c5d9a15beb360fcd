// The window as the client of the system service (a fake one on the tests' event loop): it
// shows the service's settings, locked, and its runs; 時刻合せ asks the service for a run and
// the window goes on while the run takes its seconds; the History comes from the service. The
// window opens no port, writes no log and leaves the user's settings file as it was.
#include "app/HistoryWindow.h"
#include "app/SpinEdit.h"
#include "core/history/HistoryJson.h"
#include "tests/app/ServiceWindowRig.h"
#include "tests/support/SimulatedLogMonth.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavrine {
namespace {

using test::ServiceWindowRig;

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

const char* const LastRun = "AdjustTime 9:13:46(0.0123s)<JJY adjusted>";
const char* const AdministratorsTip = "管理者の設定です (/etc/tavrine/tavrine.ini)";
const char* const RunAsked = "サービスに時刻合せを依頼しました";

TEST(MainWindowService, ShowsTheServicesSettingsLockedAndItsLastRun) {
    struct Case {
        const char* name;
        bool online;
        Json lastRun;
        const char* status;        // in the status bar
        const char* trayTip;       // after the product name
        const char* onlineCaption; // names the service's state
    } cases[] = {
        {"after a run, on its interval",
         true,
         {{"status", LastRun}},
         LastRun,
         "AdjustTime 9:13:46 (0.0123s) JJY adjusted",
         "オンライン"},
        {"before any run, off its interval", false, nullptr, "サービスが動作中です",
         "サービスが動作中です", "オフライン"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceWindowRig rig;
        rig.service.service["online"] = c.online;
        rig.service.lastRun = c.lastRun;
        ASSERT_TRUE(rig.startFollowing());
        TForm1& w = *rig.window.window;

        EXPECT_EQ(rig.status(), q(c.status));
        EXPECT_EQ(w.trayToolTip(), "Tavrine\n" + q(c.trayTip));
        EXPECT_EQ(w.TimeSP->value(), 60) << "3600 s";
        EXPECT_EQ(w.COM_NO->currentText(), "COM3");
        EXPECT_EQ(w.NoAdjust->value(), 5);
        EXPECT_TRUE(w.CBTemp->isChecked());
        EXPECT_TRUE(w.CBcsv->isChecked());
        EXPECT_EQ(w.CBRun->isChecked(), c.online);
        EXPECT_EQ(w.BOnline->text(), q(c.onlineCaption));
        for (QWidget* control : std::initializer_list<QWidget*>{
                 w.TimeSP, w.COM_NO, w.NoAdjust, w.CBTemp, w.CBcsv, w.CBRun, w.BOnline}) {
            EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
            EXPECT_EQ(control->toolTip(), q(AdministratorsTip));
        }
        EXPECT_TRUE(w.BTimeSet->isEnabled());

        w.close();
        EXPECT_TRUE(w.shutDown());
        EXPECT_TRUE(rig.leftItsOwnPartsAlone());
        EXPECT_TRUE(rig.window.waitUntil([&] { return rig.service.watchers() == 0; }))
            << "the window left the service";
    }
}

TEST(MainWindowService, TimeSetAsksTheServiceForARunAndShowsItsResultWhenItComes) {
    ServiceWindowRig rig;
    ASSERT_TRUE(rig.startFollowing());
    TForm1& w = *rig.window.window;

    // The service holds its answer until the run has finished; the click returns before.
    QTest::mouseClick(w.BTimeSet, Qt::LeftButton);
    EXPECT_EQ(rig.status(), q(RunAsked));
    ASSERT_TRUE(rig.window.waitUntil([&] { return rig.service.countOf("sync") == 1; }));
    // Meanwhile the window takes clicks; one more asks for nothing more.
    QTest::mouseClick(w.BTimeSet, Qt::LeftButton);
    EXPECT_EQ(rig.status(), q("サービスの時刻合せの結果を待っています"));

    const char* result = "AdjustTime 10:00:01(-0.0042s)<JJY adjusted>";
    rig.service.finishRun(result);
    ASSERT_TRUE(rig.window.waitUntil([&] { return rig.status() == q(result); }));
    EXPECT_EQ(w.trayToolTip(), q("Tavrine\nAdjustTime 10:00:01 (-0.0042s) JJY adjusted"));
    EXPECT_TRUE(rig.window.waitUntil([&] { return rig.service.countOf("status") == 2; }))
        << "a finished run brings the settings anew (the service may have reread them)";
    EXPECT_EQ(rig.service.countOf("sync"), 1);

    // Answered: the next click asks again.
    QTest::mouseClick(w.BTimeSet, Qt::LeftButton);
    EXPECT_TRUE(rig.window.waitUntil([&] { return rig.service.countOf("sync") == 2; }));
    EXPECT_TRUE(rig.leftItsOwnPartsAlone());
}

TEST(MainWindowService, RunsOfTheServicesOwnShowAsTheyFinish) {
    ServiceWindowRig rig;
    ASSERT_TRUE(rig.startFollowing());
    const char* result = "Don't Adjust [2026/12/16 10:00:01]";
    rig.service.finishRun(result);
    EXPECT_TRUE(rig.window.waitUntil([&] { return rig.status() == q(result); }));
}

TEST(MainWindowService, ARefusedRunIsSaidInWords) {
    struct Case {
        const char* error;
        const char* start;
        const char* says;
    } cases[] = {
        {"busy", "[Busy]", "時刻合せ中か、合せた直後です"},
        {"forbidden", "[Forbidden]", "グループ tavrine のメンバーだけです"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        ServiceWindowRig rig;
        rig.service.refuseRunsWith = c.error;
        ASSERT_TRUE(rig.startFollowing());
        QTest::mouseClick(rig.window.window->BTimeSet, Qt::LeftButton);
        ASSERT_TRUE(rig.window.waitUntil([&] { return rig.status() != q(RunAsked); }));
        EXPECT_TRUE(rig.status().startsWith(q(c.start))) << rig.status().toStdString();
        EXPECT_TRUE(rig.status().contains(q(c.says))) << rig.status().toStdString();
        EXPECT_TRUE(rig.status().contains("as the test says")) << "the service's reason";

        // A refusal is an answer: the next click asks again.
        QTest::mouseClick(rig.window.window->BTimeSet, Qt::LeftButton);
        EXPECT_TRUE(rig.window.waitUntil([&] { return rig.service.countOf("sync") == 2; }));
        EXPECT_TRUE(rig.leftItsOwnPartsAlone());
    }
}

// Opens History from the menu and waits until the service's history is drawn.
HistoryWindow* openServiceHistory(ServiceWindowRig& rig) {
    rig.window.window->History1->trigger();
    HistoryWindow* history = rig.window.window->historyWindow();
    if (history == nullptr) return nullptr;
    return rig.window.waitUntil([&] { return history->summaryText().contains("PC clock"); })
               ? history
               : nullptr;
}

// The service's history is what `tavrine-sync --history --json` makes of its logs: the window
// shows the same drift and failures as from the logs themselves.
TEST(MainWindowService, TheHistoryComesFromTheService) {
    ServiceWindowRig rig;
    test::TempDir serviceLogs;
    const std::string logBase = serviceLogs.file("tavrine");
    const test::LogMonthCounts written = test::writeSimulatedLogMonth(logBase);
    const LogHistory logs = readLogHistory(logBase);
    rig.service.history =
        Json::parse(historyJson(logs, summariseHistory(logs.runs), "/var/log/tavrine"));
    ASSERT_TRUE(rig.startFollowing());

    HistoryWindow* history = openServiceHistory(rig);
    ASSERT_NE(history, nullptr);
    const std::string summary = history->summaryText().toStdString();
    EXPECT_NE(summary.find("PC clock: gains 3.4"), std::string::npos) << summary;
    EXPECT_NE(summary.find("(+40.0 ppm)"), std::string::npos) << summary;
    EXPECT_NE(summary.find(std::to_string(written.failed) + " failed (3.0 %)"), std::string::npos)
        << summary;
    EXPECT_NE(summary.find("/var/log/tavrine"), std::string::npos) << summary;
    const HistoryWindow::Plotted plotted = history->plotted();
    EXPECT_EQ(plotted.adjusted + plotted.beyondScale, written.adjusted);
    EXPECT_EQ(plotted.notAdjusted, written.notAdjusted);
    EXPECT_EQ(plotted.failed, written.failed);
    EXPECT_EQ(rig.service.countOf("history"), 1);
}

// A long period's answer holds an even share of its runs as points: the summary still tells of
// every run, as the answer's counts do.
TEST(MainWindowService, AThinnedHistoryStillCountsEveryRun) {
    ServiceWindowRig rig;
    test::TempDir serviceLogs;
    const std::string logBase = serviceLogs.file("tavrine");
    const test::LogMonthCounts written = test::writeSimulatedLogMonth(logBase);
    const LogHistory logs = readLogHistory(logBase);
    Json sent = Json::parse(historyJson(logs, summariseHistory(logs.runs), "/var/log/tavrine"));
    Json kept = Json::array();
    for (std::size_t i = 0; i < sent["points"].size(); i += 10)
        kept.push_back(sent["points"][i]);
    sent["pointsLeftOut"] = sent["points"].size() - kept.size();
    sent["points"] = kept;
    rig.service.history = sent;
    ASSERT_TRUE(rig.startFollowing());

    HistoryWindow* history = openServiceHistory(rig);
    ASSERT_NE(history, nullptr);
    const std::string summary = history->summaryText().toStdString();
    EXPECT_NE(summary.find(std::to_string(written.failed) + " failed (3.0 %)"), std::string::npos)
        << summary;
    const HistoryWindow::Plotted plotted = history->plotted();
    EXPECT_EQ(plotted.adjusted + plotted.beyondScale + plotted.notAdjusted + plotted.failed,
              static_cast<int>(kept.size()));
}

} // namespace
} // namespace tavrine
