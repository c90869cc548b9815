// The tray icon over the recording notification-icon layer: the exact requests it sends, the
// callback table, the text limits, the animation and the main-window behaviours.

#include "kxApplication.h"
#include "kxDialogs.h"
#include "kxImageList.h"
#include "kxMenus.h"
#include "kxNotifyIcon.h"
#include "kxTrayIcon.h"
#include "kxTestSupport.h"

#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Each call makes an icon with a cache key of its own, while copies of an icon share its key.
// Tests that recognise a frame by its key must therefore keep the icon they added instead of
// building the same colour again.
QIcon Frame(const QColor &color)
{
    QPixmap p(16, 16);
    p.fill(color);
    return QIcon(p);
}

// The recorders stand in for the notification area and for message dialogs. Requests from the tray
// icon end up in shell.Calls, and shell.Send plays an event back to the icon with that identifier.
// The dialog recorder keeps a reported exception from opening a real window that would wait for a
// user.
class TrayIconTest : public ::testing::Test {
protected:
    TRecordingNotifyIconLayer shell;
    TRecordingDialogLayer dialogs;
};

TEST_F(TrayIconTest, RequestsForShowHintBalloonAnimationAndHide)
{
    TkxTrayIcon tray;
    // A hint set before the icon is visible already sends a request, with flags=0; the icon is
    // added only by SetVisible.
    tray.SetHint("Kex");
    tray.SetVisible(true);
    tray.SetHint("Kex Moor host");
    tray.SetShowHint(false);
    // While hints are switched off, the request still goes out with an empty tip. The text is
    // remembered and appears once hints are switched on again.
    tray.SetHint("hidden tip");
    tray.SetShowHint(true);
    // One balloon takes two requests: an empty one that removes the balloon before it, then the
    // new one. The 15 seconds are sent as 15000 ms, and the component's own timer runs for the
    // same time.
    EXPECT_TRUE(tray.ShowBalloonHint("Title", "Text", bitWarning, 15));
    EXPECT_TRUE(tray.BalloonTimer().isActive());
    EXPECT_EQ(tray.BalloonTimer().interval(), 15000);
    tray.SetHint("after balloon");
    EXPECT_EQ(shell.Log(), QStringList({
                               "MODIFY flags=0 tip='Kex'",
                               "ADD flags=7 tip='Kex'",
                               "MODIFY flags=7 tip='Kex Moor host'",
                               "MODIFY flags=7 tip=''",
                               "MODIFY flags=7 tip=''",
                               "MODIFY flags=7 tip='hidden tip'",
                               "MODIFY flags=16 info='' title='' timeout=0 icon=0",
                               "MODIFY flags=16 info='Text' title='Title' timeout=15000 icon=2",
                               "MODIFY flags=7 tip='after balloon'",
                           }));
    // Index 1 is the ADD request; index 0 is the change sent while the icon was still hidden.
    const TNotifyIconData &added = shell.Calls[1].Data;
    EXPECT_EQ(added.ID, tray.IconID());
    EXPECT_EQ(added.CallbackMessage, 1423u);
    EXPECT_FALSE(added.Icon.isNull()) << "without an icon of its own the tray still shows one";

    // Animation: each tick shows the current frame, announces the next and selects it.
    TImageList frames;
    // The icons are kept in an array because the frames are recognised by cache key further down.
    const QIcon colours[] = {Frame(Qt::red), Frame(Qt::green), Frame(Qt::blue)};
    for (const QIcon &icon : colours)
        frames.Add(icon);
    shell.Calls.clear();
    tray.SetInterval(1);
    tray.SetIconList(&frames);
    tray.SetAnimation(true);
    EXPECT_TRUE(tray.AnimationTimer().isActive());
    // While the animation runs, balloons can be neither shown nor hidden, and both calls report
    // this by returning false.
    EXPECT_FALSE(tray.ShowBalloonHint("t", "x", bitInfo, 10));
    EXPECT_FALSE(tray.HideBalloonHint());
    QList<int> next;
    // Stops the animation from inside its own event, in the fourth step. With three frames the
    // announced index wraps from 2 to 0, which gives 1, 2, 0, 1.
    tray.OnNextAnimation = [&](QObject *sender, int index) {
        EXPECT_EQ(sender, &tray);
        next << index;
        if (next.size() == 4)
            tray.SetAnimation(false);
    };
    ASSERT_TRUE(kxtest::WaitUntil([&] { return next.size() == 4; }));
    EXPECT_FALSE(tray.AnimationTimer().isActive());
    EXPECT_EQ(next, QList<int>({1, 2, 0, 1}));
    QList<int> shown;
    // A request whose icon matches none of the frames adds nothing to the list, so the size
    // comparison at the end proves that every request carried a frame. Two requests come from the
    // setup and two from each of the four ticks, 10 in all. The last tick still sends its second
    // request after the handler has stopped the animation.
    for (const auto &call : shell.Calls) {
        EXPECT_EQ(call.Message, NIM_MODIFY);
        for (int f = 0; f < 3; ++f)
            if (call.Data.Icon.cacheKey() == colours[f].cacheKey())
                shown << f;
    }
    // Selecting the list and starting the animation show frame 0; each tick then the current
    // frame and the next one.
    EXPECT_EQ(shown, QList<int>({0, 0, 0, 1, 1, 2, 2, 0, 0, 1}));
    EXPECT_EQ(shown.size(), shell.Calls.size());

    shell.Calls.clear();
    tray.SetVisible(false);
    EXPECT_EQ(shell.Log(), QStringList({"DELETE"}));
}

TEST_F(TrayIconTest, TextLimitsAndBalloonTimeouts)
{
    TkxTrayIcon tray;
    tray.SetVisible(true);
    // The tip sent is cut to 127 characters, but the property is not.
    tray.SetHint(QString(200, u'h'));
    EXPECT_EQ(shell.Calls.last().Data.Tip.size(), 127);
    EXPECT_EQ(tray.Hint().size(), 200) << "the property keeps the whole text";
    // A character of two UTF-16 units at the limit is left out whole.
    tray.SetHint(QString(126, u'a') + QStringLiteral("😀"));
    EXPECT_EQ(shell.Calls.last().Data.Tip, QString(126, u'a'));

    // Text is limited to 255 characters and the title to 63. The timeout is held between 10 and 60
    // seconds: 5 becomes 10000 ms, and 600 below becomes 60000 ms.
    tray.ShowBalloonHint(QString(100, u't'), QString(300, u'x'), bitError, 5);
    EXPECT_EQ(shell.Calls.last().Data.Info.size(), 255);
    EXPECT_EQ(shell.Calls.last().Data.InfoTitle.size(), 63);
    EXPECT_EQ(shell.Calls.last().Data.InfoFlags, 3u);
    EXPECT_EQ(shell.Calls.last().Data.Timeout, 10000u);
    tray.ShowBalloonHint("t", "x", bitNone, 600);
    EXPECT_EQ(shell.Calls.last().Data.Timeout, 60000u);
    EXPECT_EQ(shell.Calls.last().Data.InfoFlags, 0u);
    EXPECT_EQ(std::vector<unsigned>(kxBalloonIconTypes.begin(), kxBalloonIconTypes.end()),
              std::vector<unsigned>({0, 1, 2, 3}));
}

TEST_F(TrayIconTest, CallbackTable)
{
    TkxTrayIcon tray;
    TPopupMenu menu;
    auto *item = new TMenuItem(&menu);
    item->SetCaption("Open");
    menu.Items()->Add(item);
    int popups = 0;
    menu.OnPopup = [&](QObject *) { ++popups; };
    tray.SetPopupMenu(&menu);
    tray.SetVisible(true);

    QStringList log;
    tray.OnClick = [&](QObject *) { log << "Click"; };
    tray.OnDblClick = [&](QObject *) { log << "DblClick"; };
    // The log names buttons by number: 0 is left, 1 right and 2 middle. "+dbl" marks the press
    // that belongs to a double click.
    tray.OnMouseDown = [&](QObject *, TMouseButton b, TShiftState s, int, int) {
        log << QStringLiteral("Down%1%2").arg(int(b)).arg(s.Contains(ssDouble) ? "+dbl" : "");
    };
    tray.OnMouseUp = [&](QObject *, TMouseButton b, TShiftState, int, int) { log << QStringLiteral("Up%1").arg(int(b)); };
    tray.OnMouseMove = [&](QObject *, TShiftState, int, int) { log << "Move"; };
    tray.OnBalloonHintClick = [&](QObject *) { log << "BalloonClick"; };
    tray.OnBalloonHintHide = [&](QObject *) { log << "BalloonHide"; };

    struct Case { unsigned event; QStringList expected; int popups; };
    // The order within a row counts: a left release raises the click before the mouse-up event,
    // and a double click comes before its press. The menu opens on the right press alone, not on
    // the release or the double click. The last row is an event the icon has no handler for.
    const Case cases[] = {
        {WM_MOUSEMOVE, {"Move"}, 0},
        {WM_LBUTTONDOWN, {"Down0"}, 0},
        {WM_LBUTTONUP, {"Click", "Up0"}, 0},
        {WM_LBUTTONDBLCLK, {"DblClick", "Down0+dbl"}, 0},
        {WM_RBUTTONDOWN, {"Down1"}, 1},
        {WM_RBUTTONUP, {"Up1"}, 0},
        {WM_RBUTTONDBLCLK, {"Down1+dbl"}, 0},
        {WM_MBUTTONDOWN, {"Down2"}, 0},
        {WM_MBUTTONUP, {"Up2"}, 0},
        {WM_MBUTTONDBLCLK, {"Down2+dbl"}, 0},
        {NIN_BALLOONHIDE, {"BalloonHide"}, 0},
        {NIN_BALLOONTIMEOUT, {}, 0},  // a balloon that timed out was not clicked
        {NIN_BALLOONUSERCLICK, {"BalloonClick"}, 0},
        {1030, {}, 0},
    };
    for (const Case &c : cases) {
        log.clear();
        popups = 0;
        shell.Send(tray.IconID(), c.event);
        EXPECT_EQ(log, c.expected) << c.event;
        EXPECT_EQ(popups, c.popups) << c.event;
    }
    ASSERT_TRUE(tray.PopupWidget());
    EXPECT_EQ(tray.PopupWidget()->actions().value(0)->text(), u"Open");
    // The menu is hidden before each further attempt, so that the next count starts with no menu
    // open.
    tray.PopupWidget()->hide();

    // The left button opens the menu only with PopupLeft; a menu without AutoPopup never opens.
    tray.SetPopupLeft(true);
    popups = 0;
    shell.Send(tray.IconID(), WM_LBUTTONDOWN);
    EXPECT_EQ(popups, 1);
    tray.PopupWidget()->hide();
    menu.SetAutoPopup(false);
    shell.Send(tray.IconID(), WM_RBUTTONDOWN);
    EXPECT_EQ(popups, 1);

    // Disabled: no mouse events, but balloon notices still arrive. Other messages and other
    // icons' identifiers are ignored.
    tray.SetEnabled(false);
    log.clear();
    // The mouse messages have consecutive numbers, so this range covers the move and the press,
    // release and double click of all three buttons.
    for (unsigned e = WM_MOUSEMOVE; e <= WM_MBUTTONDBLCLK; ++e)
        shell.Send(tray.IconID(), e);
    shell.Send(tray.IconID(), NIN_BALLOONUSERCLICK);
    EXPECT_EQ(log, QStringList({"BalloonClick"}));
    tray.SetEnabled(true);
    log.clear();
    // Called directly, because both arguments must be set separately: the first call has a foreign
    // identifier, the second a foreign message.
    tray.NotifyIconMessage(WM_TRAYNOTIFY, tray.IconID() + 1, WM_LBUTTONUP);
    tray.NotifyIconMessage(WM_TRAYNOTIFY + 1, tray.IconID(), WM_LBUTTONUP);
    EXPECT_TRUE(log.isEmpty());

    // A handler's exception is reported and goes no further.
    tray.OnClick = [](QObject *) { throw std::runtime_error("handler failed"); };
    EXPECT_NO_THROW(shell.Send(tray.IconID(), WM_LBUTTONUP));
    ASSERT_EQ(dialogs.Calls.size(), 1);
    EXPECT_EQ(dialogs.Calls[0].Text, u"handler failed");
    EXPECT_EQ(log, QStringList()) << "mouse up does not run after the click handler raised";
}

TEST_F(TrayIconTest, FramesAndRemovedReferences)
{
    TkxTrayIcon tray;
    tray.SetIconIndex(5);
    EXPECT_EQ(tray.IconIndex(), 0) << "without a list the index is 0";
    // Allocated on the heap because the test deletes the list while the tray icon still refers to
    // it.
    auto *frames = new TImageList;
    frames->Add(Frame(Qt::red));
    frames->Add(Frame(Qt::green));
    tray.SetIconList(frames);
    // An index beyond the end is moved to the last frame: 9 with two frames becomes 1.
    tray.SetIconIndex(9);
    EXPECT_EQ(tray.IconIndex(), 1);
    EXPECT_EQ(tray.Icon().cacheKey(), frames->GetIcon(1).cacheKey());

    TImageList empty;
    const qint64 before = tray.Icon().cacheKey();
    shell.Calls.clear();
    // An empty list has no valid index, hence -1. The old icon stays and nothing is sent. The
    // empty log is a real check, because a hidden icon can send requests too.
    tray.SetIconList(&empty);
    EXPECT_EQ(tray.IconIndex(), -1);
    EXPECT_EQ(tray.Icon().cacheKey(), before);
    EXPECT_TRUE(shell.Calls.isEmpty());

    tray.SetIconList(frames);
    tray.SetAnimation(true);
    // Deleting the list must clear the reference, switch the animation off and stop its timer;
    // otherwise the next tick would use a destroyed list.
    delete frames;
    EXPECT_EQ(tray.IconList(), nullptr);
    EXPECT_FALSE(tray.Animation());
    EXPECT_FALSE(tray.AnimationTimer().isActive());

    auto *menu = new TPopupMenu;
    tray.SetPopupMenu(menu);
    ASSERT_TRUE(tray.PopupWidget());
    // The widget built for the menu must go together with it. The right press below then finds no
    // menu and does nothing.
    delete menu;
    EXPECT_EQ(tray.PopupMenu(), nullptr);
    EXPECT_EQ(tray.PopupWidget(), nullptr);
    tray.SetVisible(true);
    EXPECT_NO_THROW(shell.Send(tray.IconID(), WM_RBUTTONDOWN));
}

TEST_F(TrayIconTest, AnimationStepsWithFramesAndAPeriodAboveZero)
{
    TImageList frames;
    frames.Add(Frame(Qt::red));
    frames.Add(Frame(Qt::green));
    TkxTrayIcon tray;
    int steps = 0;
    tray.OnNextAnimation = [&](QObject *, int) { ++steps; };
    // Several passes without waiting: a timer of 0 would fire on them, so a step count of 0 shows
    // that no such timer is running.
    auto eventLoopPasses = [] {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    };

    // A period of 0 takes no steps (a timer of 0 would step at every pass of the event loop);
    // the next period above 0 steps again.
    tray.SetIconList(&frames);
    tray.SetInterval(0);
    tray.SetAnimation(true);
    EXPECT_FALSE(tray.AnimationTimer().isActive());
    eventLoopPasses();
    EXPECT_EQ(steps, 0);
    tray.SetInterval(1);
    EXPECT_TRUE(tray.AnimationTimer().isActive());
    ASSERT_TRUE(kxtest::WaitUntil([&] { return steps > 0; }));
    // A period of 0 stops the timer but leaves Animation on. That is why a later period above 0
    // can resume without switching the animation on again.
    tray.SetInterval(0);
    EXPECT_FALSE(tray.AnimationTimer().isActive());
    EXPECT_TRUE(tray.Animation());

    // Switched on while loading, before the frames were there: the frames start it.
    TkxTrayIcon loaded;
    int loadedSteps = 0;
    loaded.OnNextAnimation = [&](QObject *, int) { ++loadedSteps; };
    // The animation is switched on between BeginLoading and Loaded, with no list assigned. Ending
    // the loading must not start a timer that has no frames, yet the request has to survive until
    // the list arrives.
    loaded.BeginLoading();
    loaded.SetInterval(1);
    loaded.SetAnimation(true);
    loaded.Loaded();
    EXPECT_FALSE(loaded.AnimationTimer().isActive()) << "no frames yet";
    loaded.SetIconList(&frames);
    EXPECT_TRUE(loaded.AnimationTimer().isActive());
    ASSERT_TRUE(kxtest::WaitUntil([&] { return loadedSteps > 0; }));
    loaded.SetIconList(nullptr);
    EXPECT_FALSE(loaded.AnimationTimer().isActive()) << "no frames to step through";
}

TEST_F(TrayIconTest, MainWindowGoesToTheTray)
{
    QWidget window;
    window.show();
    TkxTrayIcon tray;
    tray.SetMainWindow(&window);

    tray.SetCloseToTray(true);
    // The close is refused, so close returns false, and the window is hidden instead. The tray
    // icon was not visible before and has to appear, or the user would have no way back to the
    // window.
    EXPECT_FALSE(window.close());
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(tray.Visible());
    EXPECT_EQ(shell.Log().value(0), "ADD flags=7 tip=''");
    tray.ShowMainForm();
    EXPECT_TRUE(window.isVisible());

    // Hidden again so that the check after minimising shows that the minimising itself brought the
    // icon back.
    tray.SetVisible(false);
    tray.SetMinimizeToTray(true);
    window.showMinimized();
    // The window is not necessarily hidden by the time showMinimized returns, so the test waits
    // for it.
    ASSERT_TRUE(kxtest::WaitUntil([&] { return !window.isVisible(); }));
    EXPECT_TRUE(tray.Visible());
    tray.ShowMainForm();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());

    // Start hidden: once loading ends the main window goes away.
    TkxTrayIcon starter;
    starter.SetMainWindow(&window);
    // StartMinimized is set while loading and acts when Loaded is called, by which time the main
    // window is known.
    starter.BeginLoading();
    starter.SetStartMinimized(true);
    starter.Loaded();
    EXPECT_FALSE(window.isVisible());

    // The application's main form serves when no window was named; without CloseToTray closing
    // goes ahead.
    tray.ShowMainForm();
    // The main form is set before the next tray icon is created, and that icon is given no window
    // of its own.
    Application().SetMainForm(&window);
    TkxTrayIcon plain;
    EXPECT_EQ(plain.MainWindow(), &window);
    // The first tray icon still guards this window and would refuse the close while the setting is
    // on.
    tray.SetCloseToTray(false);
    EXPECT_TRUE(window.close());
    // The application outlives this test but the window does not, so the reference has to be taken
    // back.
    Application().SetMainForm(nullptr);
}

TEST_F(TrayIconTest, DesignPreviewAndTrayRestart)
{
    TkxTrayIcon tray;
    tray.SetDesigning(true);
    tray.SetVisible(true);
    tray.SetHint("ignored while designing");
    tray.SetDesignPreview(true);
    tray.SetDesignPreview(false);
    // Five calls give three requests. The added icon has an empty tip although a hint was set, so
    // the hint does not reach the tray while designing.
    EXPECT_EQ(shell.Log(), QStringList({"DELETE", "ADD flags=7 tip=''", "DELETE"}));

    TkxTrayIcon running;
    running.SetVisible(true);
    shell.Calls.clear();
    // The first icon is still alive and set visible, but it is being designed. A single ADD
    // therefore shows that design mode keeps it out when the tray restarts.
    shell.SendTaskbarCreated();
    EXPECT_EQ(shell.Log(), QStringList({"ADD flags=7 tip=''"})) << "only the running, visible icon is added anew";
    running.SetVisible(false);
    shell.Calls.clear();
    shell.SendTaskbarCreated();
    EXPECT_TRUE(shell.Calls.isEmpty());
}

// Kept last: it lets the application run a quit request, which closes every window.
TEST_F(TrayIconTest, QuittingClosesTheWindowDespiteCloseToTray)
{
    QWidget window;
    window.show();
    TkxTrayIcon tray;
    tray.SetMainWindow(&window);
    tray.SetCloseToTray(true);
    // The event is allocated with new because the event queue takes ownership of it. It takes
    // effect in processEvents on the next line, where the quit closes the window although
    // CloseToTray is on.
    QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(tray.Visible()) << "a quit does not send the window to the tray";
    // Afterwards a close by the user goes to the tray again.
    window.show();
    QCoreApplication::processEvents();
    // The exception made for the quit must not last: this close is refused again and brings the
    // icon up.
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(tray.Visible());
}

} // namespace
