// The tray host's window and icon: closing or minimizing the window sends it to the tray only while
// a tray can show the icon; without one the window stays reachable and closing it ends the program.

#include "TrayHost.h"

#include "kxNotifyIcon.h"
#include "kxTestSupport.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

enum class Act { Close, Minimize };

struct TrayCase {
    const char *name;
    bool trayAtStart;
    bool trayWhenActing;
    Act act;
    // What follows: the window hidden into the tray, or still on the screen (minimized), or the
    // program ending with exit code 1.
    bool inTray;
    bool ends;
};

void PrintTo(const TrayCase &c, std::ostream *os) { *os << c.name; }

class TrayHostWindow : public ::testing::TestWithParam<TrayCase> {
protected:
    kx::TRecordingNotifyIconLayer shell;
};

TEST_P(TrayHostWindow, GoesToTheTrayOnlyWhileOneRuns)
{
    const TrayCase &c = GetParam();
    bool trayRuns = c.trayAtStart;
    kxtrayhost::TrayHost host([&trayRuns] { return trayRuns; });
    QSignalSpy finished(&host, &kxtrayhost::TrayHost::Finished);
    EXPECT_EQ(host.Start(), c.trayAtStart);
    QMainWindow &window = host.Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    if (c.act == Act::Close && c.trayAtStart == c.trayWhenActing) {
        const QString shot = c.trayAtStart ? QStringLiteral("with_tray") : QStringLiteral("without_tray");
        EXPECT_TRUE(window.grab().save(QStringLiteral(KX_SCREENSHOT_DIR "/trayhost_%1.png").arg(shot)));
    }
    trayRuns = c.trayWhenActing;

    if (c.act == Act::Close) {
        EXPECT_EQ(window.close(), !c.inTray);
    } else {
        window.showMinimized();
        ASSERT_TRUE(kxtest::WaitUntil([&] { return window.isMinimized() || !window.isVisible(); }));
    }
    if (c.ends) {
        ASSERT_TRUE(finished.wait(10000));
        EXPECT_EQ(finished.first().first().toInt(), 1);
        EXPECT_FALSE(window.isVisible());
        return;
    }
    if (c.inTray) {
        ASSERT_TRUE(kxtest::WaitUntil([&] { return !window.isVisible(); }));
        EXPECT_TRUE(host.Tray().Visible());
        // The icon's menu brings the window back.
        host.Menu().Items()->Items(0)->Click();
        EXPECT_TRUE(window.isVisible());
    } else {
        // Minimized without a tray: still there for the taskbar to bring back.
        QCoreApplication::processEvents();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.isMinimized());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(host.ExitCode(), c.trayAtStart && c.trayWhenActing ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(TrayHost, TrayHostWindow, ::testing::Values(
    TrayCase{"CloseWithATray", true, true, Act::Close, true, false},
    TrayCase{"MinimizeWithATray", true, true, Act::Minimize, true, false},
    TrayCase{"CloseWithoutATray", false, false, Act::Close, false, true},
    TrayCase{"MinimizeWithoutATray", false, false, Act::Minimize, false, false},
    TrayCase{"CloseAfterTheTrayWentAway", true, false, Act::Close, false, true},
    TrayCase{"MinimizeAfterTheTrayWentAway", true, false, Act::Minimize, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TrayHostMenu, QuitEndsTheProgramWithSuccess)
{
    kx::TRecordingNotifyIconLayer shell;
    kxtrayhost::TrayHost host([] { return true; });
    QSignalSpy finished(&host, &kxtrayhost::TrayHost::Finished);
    ASSERT_TRUE(host.Start());
    kx::TMenuItem *items = host.Menu().Items();
    ASSERT_EQ(items->Count(), 5);
    EXPECT_EQ(items->Items(4)->Caption(), "Quit");
    items->Items(4)->Click();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().first().toInt(), 0);
}

} // namespace
