/*
 * Checks the parts of the main window outside its tiles: the title strip, the side panel and its
 * menu, the splitter, the frame and the keyboard. One test drives a bare TitleStrip; the others
 * drive a whole window from MainFormFixture, mostly through ShownWindow, which has already run a
 * first poll. They click, drag or press keys and compare the window's geometry with a rectangle
 * taken beforehand. Where an effect may arrive through the event loop, events are processed or
 * waited for before the check.
 */
#include "ui/mainwindow/mainform.h"

#include "ui/tiles/dashboardarea.h"
#include "ui/mainwindow/launcherpanel.h"
#include "ui/mainwindow/mainformfixture.h"
#include "ui/mainwindow/titlestrip.h"

#include <QFileInfo>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

// Measures with the label's own font, so the widths built from it hold whichever font the machine
// has.
int TextWidth(const QLabel* label)
{
    return label->fontMetrics().horizontalAdvance(label->text());
}

// The place chosen lies away from the screen's top left corner; near an edge the window would snap
// to it and upset the geometry the tests compare.
struct ShownWindow : MainFormFixture {
    ShownWindow()
        : MainFormFixture(Example("desktop.json"))
    {
        window.Timer1Timer();  // shows the window
        window.move(200, 150);
        QCoreApplication::processEvents();
    }
};

TEST(MainFormChrome, TitleStripLabelsAtTheThreeWidths)
{
    TitleStrip strip;
    strip.SetComputerName(QStringLiteral("WORKSTATION"));
    strip.SetClockText(QStringLiteral("12:30 "));
    strip.show();
    // The four text widths are taken once, before any resize, and the cases are sums of them.
    const int c = TextWidth(strip.ComputerLabel());
    const int t = TextWidth(strip.TimeLabel());
    const int s = TextWidth(strip.SensorsLabel());
    const int m = TextWidth(strip.TimeSeparatorLabel());
    struct Case {
        int width;
        bool separators, computer;
    };
    // Both limits are strict. The separators need one pixel more than the four texts together: at
    // c + t + s + m they are gone while the computer name stays. At exactly c + t the name goes
    // too, and the clock is left alone.
    const Case cases[] = {
        {c + t + s + m + 1, true, true},
        {c + t + s + m, false, true},
        {c + t, false, false},
    };
    for (const Case& k : cases) {
        strip.resize(k.width, TitleStrip::kHeight);
        SCOPED_TRACE(k.width);
        EXPECT_EQ(strip.SensorsLabel()->isVisible(), k.separators);
        EXPECT_EQ(strip.TimeSeparatorLabel()->isVisible(), k.separators);
        EXPECT_EQ(strip.ComputerLabel()->isVisible(), k.computer);
        EXPECT_TRUE(strip.TimeLabel()->isVisible());
        // QRect::right() is x + width - 1, so a label flush with the strip's edge ends at k.width
        // - 1.
        EXPECT_EQ(strip.TimeLabel()->geometry().right(), k.width - 1);
        if (k.separators) {
            // The middle text starts where the computer name ends, and the separator ends where
            // the clock starts: the labels touch without a gap.
            EXPECT_EQ(strip.SensorsLabel()->x(), c);
            EXPECT_EQ(strip.TimeSeparatorLabel()->geometry().right() + 1, strip.TimeLabel()->x());
        }
    }
}

TEST(MainFormChrome, TreeToggleMovesTheLeftEdgeByTreeAndSplitter)
{
    ShownWindow f;
    TMainForm& w = f.window;
    ASSERT_EQ(TreeView(w)->width(), 149);
    const QRect before = w.geometry();
    const int dashboardLeft = SensorsPanel(w)->mapToGlobal(QPoint(0, 0)).x();

    Launcher(w)->SpeedButton(3)->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(TreeView(w)->isHidden());
    EXPECT_FALSE(Launcher(w)->SpeedButton(3)->isChecked());
    // Only the left edge moves, by the tree's 149 pixels and the splitter's 4, which makes 153.
    // The right edge stays, so the dashboard keeps its place on the screen, as the next check
    // confirms.
    EXPECT_EQ(w.geometry(), before.adjusted(153, 0, 0, 0));
    EXPECT_EQ(SensorsPanel(w)->mapToGlobal(QPoint(0, 0)).x(), dashboardLeft);

    Launcher(w)->SpeedButton(3)->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(TreeView(w)->isHidden());
    // Showing the tree again has to undo the move exactly, or the window would creep sideways with
    // repeated toggles.
    EXPECT_EQ(w.geometry(), before);
    EXPECT_EQ(TreeView(w)->width(), 149);
    EXPECT_EQ(w.SavedTreeWidth, 149);
}

TEST(MainFormChrome, TogglesOfAHiddenWindowKeepItsBounds)
{
    // The plain fixture is used because its window has not been shown: no poll has run yet.
    MainFormFixture f(Example("desktop.json"));
    TMainForm& w = f.window;
    const QRect before = w.geometry();
    w.SpeedButton3Click();
    w.SpeedButton5Click();
    // isHidden() tells whether the part itself was hidden. isVisible() would be false here anyway,
    // since the window is not shown.
    EXPECT_TRUE(TreeView(w)->isHidden());
    EXPECT_TRUE(TopPanel(w)->isHidden());
    EXPECT_EQ(w.geometry(), before);
    EXPECT_FALSE(Launcher(w)->SpeedButton(5)->isChecked());
}

TEST(MainFormChrome, TitleToggleChangesTheHeight)
{
    ShownWindow f;
    TMainForm& w = f.window;
    const QRect before = w.geometry();
    Launcher(w)->SpeedButton(5)->click();
    // The bottom edge moves up by the strip's height and the top edge stays, so the second click
    // can restore the rectangle exactly.
    EXPECT_EQ(w.geometry(), before.adjusted(0, 0, 0, -TitleStrip::kHeight));
    EXPECT_TRUE(SensorsPanel(w)->Timer2().isActive());  // re-arranged after the resize
    EXPECT_TRUE(w.Tiles().ArrangeEnabled);
    Launcher(w)->SpeedButton(5)->click();
    EXPECT_EQ(w.geometry(), before);
}

TEST(MainFormChrome, SplitterDragWidensTheWindow)
{
    ShownWindow f;
    TMainForm& w = f.window;
    w.SavedTreeWidth = 120;  // as if the dashboard file had restored another width first
    const QRect before = w.geometry();
    // QSplitter emits no splitterMoved for setSizes(), so the handler is called by hand below.
    Splitter(w)->setSizes({169, Splitter(w)->width() - 169 - TMainForm::kSplitterWidth});
    w.Splitter1Moved();
    QCoreApplication::processEvents();
    // The growth is measured from SavedTreeWidth, not from the 149 pixels the tree had on screen:
    // 169 - 120 widens the window by 49. The handler then stores 169 as the base for the next
    // drag.
    EXPECT_EQ(w.geometry().width(), before.width() + 169 - 120);
    EXPECT_EQ(w.geometry().left(), before.left());
    EXPECT_EQ(w.SavedTreeWidth, 169);
}

TEST(MainFormChrome, MaximizingRemovesTheFrameAndPressesDoNotMove)
{
    ShownWindow f;
    TMainForm& w = f.window;
    EXPECT_EQ(w.FrameWidth(), TMainForm::kFrameWidth);
    w.MaximizeToggle();
    EXPECT_TRUE(w.isMaximized());
    EXPECT_EQ(w.FrameWidth(), 0);
    EXPECT_EQ(w.layout()->contentsMargins(), QMargins());

    // Had the window followed the mouse, it would have moved by (55, 35), from (5, 5) to (60, 40).
    const QPoint at = w.pos();
    QLabel* centre = TopPanel(w)->CentreLabel();
    QTest::mousePress(centre, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(centre, QPoint(60, 40));
    QTest::mouseRelease(centre, Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_EQ(w.pos(), at);

    w.MaximizeToggle();
    EXPECT_FALSE(w.isMaximized());
    EXPECT_EQ(w.FrameWidth(), TMainForm::kFrameWidth);

    // a double click on the strip's centre maximizes too
    QTest::mouseDClick(centre, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w.isMaximized());
}

TEST(MainFormChrome, SidePanelMenuAndDoubleClickOnTheDashboard)
{
    ShownWindow f;
    TMainForm& w = f.window;
    w.PopupMenu3Popup();
    // The list is fetched once and read again after the second PopupMenu3Popup(), so that call has
    // to update the existing actions. Rebuilding the menu would leave these pointers dangling. The
    // positions matter too: other tests trigger items 6 and 8 by index.
    const QList<QAction*> items = SidePanelMenu(w)->actions();
    ASSERT_EQ(items.size(), 11);
    EXPECT_EQ(items[0]->text(), QStringLiteral("&Maximized"));
    EXPECT_FALSE(items[0]->isChecked());
    EXPECT_TRUE(items[1]->isChecked());  // title bar
    EXPECT_TRUE(items[3]->isChecked());  // side panel
    EXPECT_TRUE(items[4]->isEnabled());  // location
    EXPECT_EQ(items[6]->text(), QStringLiteral("&Save View"));
    EXPECT_TRUE(items[7]->isSeparator());
    EXPECT_EQ(items[8]->text(), QStringLiteral("Chart &Colour..."));
    EXPECT_TRUE(items[9]->isSeparator());
    EXPECT_EQ(items[10]->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(items[10]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    w.SetSidePanelOnRight(true);
    QCoreApplication::processEvents();
    // mapTo() gives the dashboard's left edge in the window's coordinates, whatever it is nested
    // in.
    EXPECT_GT(Launcher(w)->x(), SensorsPanel(w)->mapTo(&w, QPoint(0, 0)).x());

    w.SidePanelToggle();
    w.PopupMenu3Popup();
    EXPECT_FALSE(items[3]->isChecked());
    EXPECT_FALSE(items[4]->isEnabled());

    // With the side panel hidden, a double click on the dashboard brings it back.
    QTest::mouseDClick(SensorsPanel(w)->ScrollBox()->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(Launcher(w)->isHidden());
}

TEST(MainFormChrome, DraggingTheStripMovesAWindowWithoutWindowManager)
{
    ShownWindow f;
    TMainForm& w = f.window;
    const QPoint at = w.pos();
    QLabel* computer = TopPanel(w)->ComputerLabel();
    QTest::mousePress(computer, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseMove(computer, QPoint(45, 25));
    QTest::mouseRelease(computer, Qt::LeftButton, {}, QPoint(45, 25));
    // the offscreen platform offers no system move, so the window followed by itself
    EXPECT_EQ(w.pos(), at + QPoint(40, 20));
}

TEST(MainFormChrome, SnapsToTheWorkAreaAfterAMove)
{
    ShownWindow f;
    TMainForm& w = f.window;
    const QRect area = w.screen()->availableGeometry();
    // Offsets of 7 and 9 pixels snap, 40 does not, and the two axes are decided separately. The
    // wait is there because the window need not have snapped when move() returns.
    w.move(area.left() + 7, area.top() + 9);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.pos() == area.topLeft(); }, 2000));
    w.move(area.left() + 40, area.top() + 9);  // only the top edge is near
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.pos() == area.topLeft() + QPoint(40, 0); }, 2000));
}

// The chart colour without Alt: the side-panel menu item picks in pen mode.
TEST(MainFormChrome, ChartColourItemPicksThePenColour)
{
    ShownWindow f;
    TMainForm& w = f.window;
    const TColor pen = w.Palette().PenColor;
    // If the two colours were equal, the colour offered could not show which of them the menu item
    // edits.
    ASSERT_NE(pen, w.Palette().TileColor);
    QColor offered;
    // Answers in place of the colour dialog and keeps the colour it would have opened with.
    f.desktop.pickColor = [&](const QColor& initial) -> std::optional<QColor> {
        offered = initial;
        return QColor(0x10, 0x80, 0x20);
    };
    w.PopupMenu3Popup();
    SidePanelMenu(w)->actions().at(8)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(offered, ToQColor(pen));
    EXPECT_TRUE(w.Theme().CustomThemeActive);
    EXPECT_EQ(w.Palette().PenColor, RgbColor(0x10, 0x80, 0x20));
}

// Keys of the window: Ctrl+S saves, F5 detects anew, Ctrl+Q quits as the tray's Exit does.
TEST(MainFormChrome, KeyboardSavesDetectsAndQuits)
{
    ShownWindow f;
    TMainForm& w = f.window;
    w.activateWindow();
    // Key shortcuts act on the active window, so the key presses wait for the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    const QString saved = DashboardFileName(w.DashboardLocation(), true);
    // The fixture's folder starts out empty, so a file found after Ctrl+S was written by it.
    ASSERT_FALSE(QFileInfo::exists(saved));
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(QFileInfo::exists(saved));

    w.FillDemoTiles(3);
    ASSERT_EQ(w.Tiles().Count(), 3);
    // Emptied first, so that a filled tree can only come from the detection F5 starts.
    w.Tree().Clear();
    QTest::keyClick(&w, Qt::Key_F5);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.Tree().IsEmpty()) << "detected again";

    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.TrayIcon()->isVisible());
}

} // namespace
} // namespace gaugeloft
