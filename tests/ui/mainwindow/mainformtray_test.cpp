/*
 * Checks how the window leaves and returns when it may live in the system tray: closing, clicks on
 * the icon, its menu, the taskbar button and Exit. TrayWindow puts recording callbacks in place of
 * the desktop, sets the options and then runs the tick that shows the window. Hiding looks the
 * same whether the window went to the tray or closed for good, so the tests also read the result
 * of close(), the reminder flag and the icon.
 */
#include "ui/mainwindow/mainform.h"

#include "ui/mainwindow/mainformfixture.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

#include <vector>

namespace gaugeloft {
namespace {

// The overrides read plain fields, so a test can change an option after the window has been given
// the object.
struct Options : LiveOptions {
    bool HideInTaskbar() const override { return hideInTaskbar; }
    bool ShowReminder() const override { return showReminder; }
    bool hideInTaskbar = false;
    bool showReminder = false;
};

struct TrayWindow : MainFormFixture {
    explicit TrayWindow(bool keepInTray, bool reminder, bool tray = true)
        : MainFormFixture(Example("desktop.json"))
    {
        options.showReminder = reminder;
        window.SetLiveOptions(&options);
        window.KeepInTray = keepInTray;
        // `tray` is captured by value because the callback outlives the constructor's parameter.
        desktop.trayAvailable = [tray] { return tray; };
        desktop.setTaskbarHidden = [this](bool hide) {
            taskbarCalls.push_back(hide);
            return true;
        };
        // Runs last because showing the window already applies the taskbar option, so the options
        // and callbacks must be in place.
        window.Timer1Timer();  // the first tick shows the window
    }
    Options options;
    // One entry for each request, true to hide the taskbar button and false to keep it.
    std::vector<bool> taskbarCalls;
};

TEST(MainFormTray, CloseHandling)
{
    // The first three fields are the setup and the last two the outcome. In the first row the
    // window is kept in the tray with the reminder on, so close() returns false and the reminder
    // is shown.
    struct Case {
        bool keepInTray, reminder, tray;
        bool closes, reminded;
    };
    const Case cases[] = {
        {true, true, true, false, true},
        {true, false, true, false, false},
        {false, true, true, true, false},
        {false, false, true, true, false},
        {true, true, false, true, false},  // no tray to come back from: closing ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.keepInTray << c.reminder << c.tray);
        // A new window for each row, since the reminder flag stays set once it has been shown.
        TrayWindow f(c.keepInTray, c.reminder, c.tray);
        ASSERT_TRUE(f.window.isVisible());
        EXPECT_EQ(f.window.close(), c.closes);
        EXPECT_FALSE(f.window.isVisible());
        EXPECT_EQ(f.window.ReminderShown(), c.reminded);
    }
}

TEST(MainFormTray, ReminderOncePerRunAndDoubleClicks)
{
    TrayWindow f(true, true);
    TMainForm& w = f.window;
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.ReminderShown());

    w.TrayDoubleClick();  // hidden: shows
    EXPECT_TRUE(w.isVisible());
    w.TrayDoubleClick();  // shown and kept in the tray: closes to the tray
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.ReminderShown());

    w.KeepInTray = false;
    w.TrayDoubleClick();
    EXPECT_TRUE(w.isVisible());
    w.TrayDoubleClick();  // only brings it to the front
    EXPECT_TRUE(w.isVisible());
}

TEST(MainFormTray, HiddenWindowStillClosesTheProgram)
{
    TrayWindow f(true, true);
    // With the window already hidden there is nothing to send to the tray, so close() is accepted
    // despite KeepInTray and no reminder appears.
    f.window.hide();
    EXPECT_TRUE(f.window.close());
    EXPECT_FALSE(f.window.ReminderShown());
}

TEST(MainFormTray, TrayMenuAndTaskbarOption)
{
    TrayWindow f(true, false);
    TMainForm& w = f.window;
    const QList<QAction*> items = TrayMenu(w)->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&Show..."));
    EXPECT_TRUE(items[1]->isSeparator());
    EXPECT_EQ(items[2]->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(w.TrayIcon()->toolTip(), QStringLiteral("Gaugeloft"));
    EXPECT_EQ(w.TrayIcon()->contextMenu(), TrayMenu(w));
    EXPECT_FALSE(w.TrayIcon()->icon().isNull());

    ASSERT_FALSE(f.taskbarCalls.empty());  // applied when the window was shown
    EXPECT_FALSE(f.taskbarCalls.back());
    // Changing the option alone does nothing yet. It is read again when the window is shown, or at
    // once by ApplyTaskbarOption() as below.
    f.options.hideInTaskbar = true;
    w.hide();
    w.Show1Click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(f.taskbarCalls.back());
    f.options.hideInTaskbar = false;
    w.ApplyTaskbarOption();
    EXPECT_FALSE(f.taskbarCalls.back());

    // without a tray the taskbar button is the way back, so it stays
    f.options.hideInTaskbar = true;
    f.desktop.trayAvailable = [] { return false; };
    w.ApplyTaskbarOption();
    EXPECT_FALSE(f.taskbarCalls.back());
}

// A StatusNotifierItem host reports a click as Trigger and never a double click; an XEmbed tray
// reports both, and there only the double click shows or hides.
TEST(MainFormTray, ClicksOnEitherKindOfTray)
{
    using Reason = QSystemTrayIcon::ActivationReason;
    struct Case {
        const char* host;
        bool clickToggles;
        std::vector<Reason> reasons;
        bool visibleAfter;
    };
    // Two clicks on a StatusNotifierItem hide and then show, ending visible. An XEmbed double
    // click sends Trigger and then DoubleClick, and if both acted the window would hide and come
    // straight back.
    const Case cases[] = {
        {"StatusNotifierItem click", true, {QSystemTrayIcon::Trigger}, false},
        {"StatusNotifierItem two clicks", true, {QSystemTrayIcon::Trigger, QSystemTrayIcon::Trigger}, true},
        {"XEmbed click", false, {QSystemTrayIcon::Trigger}, true},
        {"XEmbed double click", false, {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick}, false},
        {"middle click", true, {QSystemTrayIcon::MiddleClick}, true},
        {"menu", true, {QSystemTrayIcon::Context}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        TrayWindow f(true, false);
        // Set by hand, so both kinds of tray are covered whatever desktop runs the test.
        f.window.TrayClickToggles = c.clickToggles;
        ASSERT_TRUE(f.window.isVisible());
        for (Reason reason : c.reasons)
            Q_EMIT f.window.TrayIcon()->activated(reason);
        EXPECT_EQ(f.window.isVisible(), c.visibleAfter);
    }
}

TEST(MainFormTray, ExitEndsEvenWhenKeptInTheTray)
{
    TrayWindow f(true, true);
    f.window.Exit1Click();
    // A close to the tray would hide the window too. With these settings it would also show the
    // reminder and leave the icon, so the next two checks prove a real exit.
    EXPECT_FALSE(f.window.isVisible());
    EXPECT_FALSE(f.window.ReminderShown());
    EXPECT_FALSE(f.window.TrayIcon()->isVisible());
}

} // namespace
} // namespace gaugeloft
