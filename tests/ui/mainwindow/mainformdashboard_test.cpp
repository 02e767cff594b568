/*
 * Checks how the dashboard is saved and restored, how its window is placed on the screen and how
 * the properties dialog is applied. SaveDashboard() writes to the path that DashboardLocation()
 * gives, and the first Timer1Timer() of a window reads that file after detection, so a location
 * has to be set before that call. Failures are made by a replaced writer, a full disk or a FIFO,
 * and are observed through the error hook of TestDesktop. The tests on a failed write also compare
 * the file's bytes, since a failed save must leave the old dashboard intact.
 */
#include "ui/mainwindow/mainform.h"

#include "ui/tiles/dashboardarea.h"
#include "ui/mainwindow/launcherpanel.h"
#include "ui/mainwindow/mainformfixture.h"
#include "ui/dialogs/propertiesform.h"
#include "ui/mainwindow/titlestrip.h"
#include "support/fullfilesystem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace gaugeloft {
namespace {

// Asks the window for its location at the time of the call, so it follows a later
// SetDashboardLocation().
QString SavedFile(const MainFormFixture& f)
{
    return DashboardFileName(f.window.DashboardLocation(), true);
}

// A file that cannot be opened gives an empty array, just as an empty file does. Two equal results
// therefore prove that a file was kept only if the first is known to hold something.
QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(MainFormDashboard, SaveQuitAndStartAgainBringsEverythingBack)
{
    MainFormFixture first(Example("desktop.json"));
    TMainForm& w = first.window;
    // at noon time-synchronised switching shows Light, whatever the hour the test runs at
    w.Poll().Now = [] { return QDateTime(QDate(2026, 12, 10), QTime(12, 0, 0)); };
    w.Timer1Timer();
    w.FillDemoTiles(6);
    w.Tiles().At(2).SetCustomName(QStringLiteral("Mine"));
    Launcher(w)->SpeedButton(6)->click();  // switching off, Light → Dark
    // (within the offscreen screen of 800 x 600: a place past its edge would be moved onto it)
    w.FileView().SetWindowBounds(QRect(60, 50, 700, 520));
    w.FileView().SetTreeWidth(190);
    w.SpeedButton5Click();  // title strip hidden
    w.SetSidePanelOnRight(true);
    // The strip was hidden after the bounds were set, so the height is already less than 520. The
    // restored window is compared with these reduced bounds, which shows that the strip's height
    // is not taken off a second time.
    EXPECT_EQ(w.FileView().WindowBounds(), QRect(60, 50, 700, 520 - TitleStrip::kHeight));  // shorter by the strip
    ASSERT_TRUE(w.SaveDashboard());

    // The first window stays alive beside the second: its temporary folder holds the saved file
    // and is removed along with the fixture.
    MainFormFixture second(Example("desktop.json"));
    TMainForm& again = second.window;
    // The second fixture has a folder of its own, so it is pointed at the first one's file before
    // its first poll reads it.
    again.SetDashboardLocation(w.DashboardLocation());
    again.Timer1Timer();  // detection, then the dashboard file
    ASSERT_EQ(again.Tiles().Count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(again.Tiles().At(i).SensorId, w.Tiles().At(i).SensorId) << i;
        EXPECT_EQ(again.Tiles().At(i).DisplayType, w.Tiles().At(i).DisplayType) << i;
        EXPECT_EQ(again.Tiles().At(i).CustomName, w.Tiles().At(i).CustomName) << i;
    }
    // The custom name is restored as a field and also has to reach the text the tile shows.
    EXPECT_EQ(again.Tiles().At(2).Subtitle.Text, QStringLiteral("Mine"));
    // The first window ran at a fixed noon, where automatic switching would show Light. Dark thus
    // comes from the click, and with switching off it does not depend on the hour, so the second
    // window needs no fixed clock.
    EXPECT_EQ(again.Theme().CurrentTheme, thDark);
    EXPECT_FALSE(again.Theme().AutoSwitch());
    EXPECT_EQ(again.windowTitle(), QStringLiteral("Gaugeloft"));
    EXPECT_EQ(again.FileView().WindowBounds(), w.FileView().WindowBounds());
    EXPECT_EQ(again.FileView().TreeWidth(), 190);
    EXPECT_TRUE(TopPanel(again)->isHidden());
    EXPECT_FALSE(Launcher(again)->SpeedButton(5)->isChecked());
    EXPECT_TRUE(again.SidePanelOnRight());
    EXPECT_TRUE(again.isVisible());
}

TEST(MainFormDashboard, SaveButtonsWriteAndAFailedWriteKeepsTheOldFile)
{
    MainFormFixture f(Example("desktop.json"));
    TMainForm& w = f.window;
    QStringList errors;
    f.desktop.showError = [&](const QString& text) { errors << text; };
    w.Timer1Timer();

    Launcher(w)->SpeedButton(4)->click();
    const QByteArray saved = Contents(SavedFile(f));
    // The comparisons below need real contents: an empty result would also stand for a missing
    // file.
    ASSERT_FALSE(saved.isEmpty());
    EXPECT_TRUE(errors.isEmpty());

    // Changes what would be written, so that both a kept file and a replaced one can be told from
    // the first save.
    w.FillDemoTiles(3);
    // Stands in for the disk: writes nothing and gives the reason that the message repeats on its
    // second line.
    f.desktop.writeFile = [](const QString&, const QByteArray&, QString* why) {
        *why = QStringLiteral("No space left on device");
        return false;
    };
    SidePanelMenu(w)->actions().at(6)->trigger();  // "&Save View"
    QCoreApplication::processEvents();
    // Stops the test here if no message came, since the next line reads errors[0].
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("Unable to write to ") + SavedFile(f) + QStringLiteral("\nNo space left on device"));
    EXPECT_EQ(Contents(SavedFile(f)), saved);

    // An empty function hands writing back to the real desktop.
    f.desktop.writeFile = nullptr;
    DashboardMenu(w)->actions().last()->trigger();  // the dashboard menu's "&Save View"
    QCoreApplication::processEvents();
    EXPECT_NE(Contents(SavedFile(f)), saved);
}

TEST(MainFormDashboard, PropertiesDialogAppliesOnlyOnOk)
{
    MainFormFixture f(Example("desktop.json"));
    TMainForm& w = f.window;
    w.Timer1Timer();
    w.FillDemoTiles(2);
    TSensorFrame& tile = w.Tiles().At(0);
    const QString subtitle = tile.Subtitle.Text;

    // Plays the user: changes the name and the display type, then cancels. The cast holds as long
    // as Properties1Click() opens no dialog other than TPropertiesForm.
    f.desktop.execDialog = [](QDialog& dialog) {
        auto& properties = static_cast<TPropertiesForm&>(dialog);
        properties.Edit1()->setText(QStringLiteral("Renamed"));
        properties.RadioButton(5)->setChecked(true);  // Pie
        return int(QDialog::Rejected);
    };
    w.Properties1Click(tile);
    // Both edits were made in the dialog before it was rejected, so unchanged values show that the
    // tile is written after acceptance.
    EXPECT_EQ(tile.Subtitle.Text, subtitle);
    EXPECT_EQ(tile.DisplayType, dtText);

    f.desktop.execDialog = [](QDialog& dialog) {
        auto& properties = static_cast<TPropertiesForm&>(dialog);
        // The tile at index 0 is presented as number 1.
        EXPECT_EQ(properties.Edit3()->text(), QStringLiteral("#1"));
        properties.Edit1()->setText(QStringLiteral("Renamed"));
        properties.RadioButton(5)->setChecked(true);
        return int(QDialog::Accepted);
    };
    w.Properties1Click(tile);
    EXPECT_EQ(tile.Subtitle.Text, QStringLiteral("Renamed"));
    EXPECT_EQ(tile.DisplayType, dtPie);
}

TEST(MainFormDashboard, TreeKeepsItsWidthOnceShown)
{
    MainFormFixture f(Example("desktop.json"));
    f.window.Timer1Timer();
    // Gives layouts and timers that run after the first show half a second to change the width,
    // which they must not.
    QTest::qWait(500);
    EXPECT_EQ(TreeView(f.window)->width(), 149);
    EXPECT_EQ(f.window.size(), QSize(792, 449));
}

TEST(MainFormDashboard, AnUnreachablePlaceIsCentred)
{
    MainFormFixture f(Example("desktop.json"));
    TMainForm& w = f.window;
    w.FileView().SetWindowBounds(QRect(-5000, 9000, 800, 450));
    const QRect area = w.screen()->availableGeometry();
    // Some overlap with the screen is enough here; the saved place, 5000 pixels to the left, has
    // none.
    EXPECT_TRUE(area.intersects(w.geometry()));
    // A width of -50 has to become positive, and a height of 1073741824 has to be cut to 16384 at
    // most.
    w.FileView().SetWindowBounds(QRect(10, 10, -50, 1 << 30));  // sizes from a damaged file
    EXPECT_GT(w.width(), 0);
    EXPECT_LE(w.height(), 16384);
}

// A place saved at another desktop scale reaches past the screen's edge: the window is moved,
// and shrunk if it must be, into the screen's available area.
TEST(MainFormDashboard, APlacePastTheScreensEdgeIsMovedOntoIt)
{
    MainFormFixture f(Example("desktop.json"));
    TMainForm& w = f.window;
    const QRect area = w.screen()->availableGeometry();
    // A window cannot be smaller than its layout allows, so the expected size is raised to this
    // where a case asks for less.
    const QSize least = w.minimumSizeHint();
    const struct {
        QRect saved;
        QSize size;
    } cases[] = {
        {QRect(area.left() + area.width() / 4, area.top() + 10, area.width() * 9 / 10, area.height() / 2),
         QSize(area.width() * 9 / 10, area.height() / 2)},
        {QRect(area.left() + 20, area.top() + area.height() / 2, area.width() / 2, area.height()),
         QSize(area.width() / 2, area.height())},
        {QRect(area.left() + 40, area.top() + 30, area.width() * 2, area.height() * 2), area.size()},
    };
    // On an area 800 wide, the first case starts at 200 and is 720 wide: it ends 120 past the edge
    // and has to move left with its size kept. The second is as high as the area but starts
    // halfway down, so it moves up. The third is twice as large both ways and is cut to the area.
    for (const auto& c : cases) {
        w.FileView().SetWindowBounds(c.saved);
        EXPECT_TRUE(area.contains(w.geometry())) << w.geometry().x() << "," << w.geometry().y() << " "
                                                 << w.width() << "x" << w.height();
        EXPECT_EQ(w.size(), c.size.expandedTo(least));
    }
}

// A full disk: "Save View" tells why, and the saved dashboard stays as it was.
TEST(MainFormDashboard, SaveOnAFullDiskShowsTheReason)
{
    testing::FullFileSystem disk;
    ASSERT_TRUE(disk.Ready());
    SCOPED_TRACE(disk.Kind());
    MainFormFixture f(Example("desktop.json"));
    TMainForm& w = f.window;
    // Puts the dashboard on the small disk before the first poll looks for it.
    w.SetDashboardLocation({disk.FilePath("gaugeloft"), "TEST", QString(), true});
    QStringList errors;
    f.desktop.showError = [&](const QString& text) { errors << text; };
    w.Timer1Timer();
    w.FillDemoTiles(4);
    // This save has to succeed while there is still room, or there would be no old file to keep.
    ASSERT_TRUE(w.SaveDashboard());
    const QByteArray saved = Contents(SavedFile(f));
    disk.Fill();
    w.FillDemoTiles(8);
    Launcher(w)->SpeedButton(4)->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "Unable to write to " + SavedFile(f) + "\n" + disk.ExpectedReason());
    EXPECT_EQ(Contents(SavedFile(f)), saved);
}

// A FIFO in the dashboard file's place: the start goes on with the defaults, and the user is
// told once the tick has ended.
TEST(MainFormDashboard, ADashboardThatIsNotAFileIsReportedNotWaitedFor)
{
    MainFormFixture f(Example("desktop.json"));
    TMainForm& w = f.window;
    // mkfifo() creates no parent folders, and nothing has been saved yet that would have made
    // them.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SavedFile(f)).path()));
    // Opening a FIFO for reading normally blocks until a writer appears. A start that simply
    // opened the file would hang here, so the kind of file has to be checked first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(SavedFile(f)).constData(), 0600), 0);
    QStringList errors;
    f.desktop.showError = [&](const QString& text) { errors << text; };
    w.Timer1Timer();
    EXPECT_TRUE(errors.isEmpty()) << "not inside the tick";
    // The message about reading is delivered by the event loop, after the tick has returned.
    QCoreApplication::processEvents();
    EXPECT_EQ(errors, QStringList({"Unable to read " + SavedFile(f) + "\nNot a regular file"}));
    EXPECT_EQ(w.Tiles().Count(), 1);
    EXPECT_FALSE(w.SaveDashboard());
    // No events are processed in between: a failed save reports before SaveDashboard() returns,
    // unlike the failed read above.
    EXPECT_EQ(errors.last(), "Unable to write to " + SavedFile(f) + "\nNot a regular file");
}

} // namespace
} // namespace gaugeloft
