// The alarm dialog's OK from the main window: a changed alarm is written to the dashboard file at
// once (its alarm alone, not the other unsaved changes), an unchanged one changes nothing, and a
// temperature's thresholds are shown and kept in the unit the window shows.

#include "ui/mainwindow/mainform.h"

#include "dashboard/dashboardfile.h"
#include "ui/dialogs/alarmform.h"
#include "ui/mainwindow/mainformfixture.h"
#include "ui/mainwindow/tilealarms.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>

namespace gaugeloft {
namespace {

const QString kCore = QStringLiteral("/intelcpu/0/temperature/0");

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The sensor on the empty tile, else on a new one.
TSensorFrame& AddTileOf(TMainForm& w, const QString& id)
{
    const int empty = w.Tiles().FindEmptyTile();
    TSensorFrame& tile = w.Tiles().At(empty >= 0 ? empty : w.Tiles().AddTile(-1));
    TreeNode* node = w.Tree().NodeByIdentifier(id);
    EXPECT_TRUE(node) << id.toStdString();
    w.Tree().RememberNode(node);
    w.Tiles().Assign(tile);
    return tile;
}

// Opens the tile's alarm dialog; `user` acts in it and says whether to press OK (else Cancel).
void EditAlarm(TMainForm& w, TSensorFrame& tile, const std::function<bool(TAlarmForm&)>& user)
{
    bool opened = false;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* form = qobject_cast<TAlarmForm*>(modal);
        if (!form) {
            if (modal)
                modal->close();
            return;
        }
        opened = true;
        if (user(*form))
            form->OkButton()->click();
        if (form->isVisible())
            form->reject();
    });
    w.Alarms().EditAlarm(tile);
    EXPECT_TRUE(opened);
}

struct SavedWindow : MainFormFixture {
    SavedWindow() : MainFormFixture(Example("desktop.json"))
    {
        desktop.showError = [this](const QString& text) { errors << text; };
        desktop.writeFile = [this](const QString& path, const QByteArray& data, QString* reason) {
            ++writes;
            return failWrites ? (*reason = QStringLiteral("No space left on device"), false)
                              : desktop.SystemDesktop::WriteFile(path, data, reason);
        };
    }
    QString File() const { return DashboardFileName(window.DashboardLocation(), true); }

    QStringList errors;
    int writes = 0;
    bool failWrites = false;
};

TEST(AlarmSettings, OkWritesTheTilesAlarmAtOnceAndNothingElse)
{
    SavedWindow f;
    TMainForm& w = f.window;
    w.Timer1Timer();
    w.FillDemoTiles(1);
    TSensorFrame& core = AddTileOf(w, kCore);
    ASSERT_TRUE(w.SaveDashboard());
    const platform::IniFile saved = platform::IniFile::FromText(Contents(f.File()));

    // unsaved changes: a tile added, the tiles swapped, the window moved
    TSensorFrame& added = AddTileOf(w, QStringLiteral("/intelcpu/0/temperature/1"));
    w.Tiles().SwapTiles(w.Tiles().At(0).TileNumber, w.Tiles().At(1).TileNumber);
    w.FileView().SetWindowBounds(QRect(30, 40, 640, 480));
    f.writes = 0;

    EditAlarm(w, core, [](TAlarmForm& form) {
        form.HighBox()->setText(QStringLiteral("80"));
        form.NotifyBox()->setChecked(true);
        return true;
    });
    EXPECT_EQ(f.writes, 1);
    EXPECT_TRUE(f.errors.isEmpty()) << f.errors.join(u'\n').toStdString();
    const platform::IniFile now = platform::IniFile::FromText(Contents(f.File()));
    EXPECT_EQ(now.ReadString("Alarms", "High1", {}), "80") << "the file's own place of the tile";
    EXPECT_EQ(now.ReadString("Alarms", "Unit1", {}), "C");
    EXPECT_EQ(now.ReadInteger("Alarms", "Notify1", 0), 1);
    EXPECT_FALSE(now.HasKey("Alarms", "High0"));
    EXPECT_EQ(now.ReadInteger("Sensors", "Count", 0), 2) << "the added tile stays unsaved";
    EXPECT_EQ(now.ReadString("Sensors", "Id1", {}), kCore) << "so does the swap";
    for (const char* key : {"Left", "Top", "Width", "Height"})
        EXPECT_EQ(now.ReadInteger("Screen", key, -1), saved.ReadInteger("Screen", key, -2)) << key;

    // a tile the file does not hold: its alarm waits for "Save View"
    const QByteArray before = Contents(f.File());
    EditAlarm(w, added, [](TAlarmForm& form) {
        form.HighBox()->setText(QStringLiteral("90"));
        return true;
    });
    EXPECT_EQ(added.Alarm.Settings().High, 90.0);
    EXPECT_EQ(Contents(f.File()), before);

    // a failed write is told, naming the file and the reason, and the file stays as it was
    f.failWrites = true;
    EditAlarm(w, core, [](TAlarmForm& form) {
        form.HighBox()->setText(QStringLiteral("85"));
        return true;
    });
    ASSERT_EQ(f.errors.size(), 1);
    EXPECT_EQ(f.errors[0], "Unable to write to " + f.File() + "\nNo space left on device");
    EXPECT_EQ(Contents(f.File()), before);
    EXPECT_EQ(core.Alarm.Settings().High, 85.0) << "the tile has it all the same";
}

// The dialog runs its own event loop: a tile removed meanwhile (the dashboard's Delete All from
// a timer, say) is not touched when OK comes, and nothing is written for it.
TEST(AlarmSettings, ATileGoneWhileItsDialogWasOpenIsLeftAlone)
{
    SavedWindow f;
    TMainForm& w = f.window;
    w.Timer1Timer();
    TSensorFrame& core = AddTileOf(w, kCore);
    ASSERT_TRUE(w.SaveDashboard());
    f.writes = 0;
    EditAlarm(w, core, [&](TAlarmForm& form) {
        form.HighBox()->setText(QStringLiteral("80"));
        w.Tiles().RemoveAll();
        return true;
    });
    EXPECT_EQ(f.writes, 0);
    EXPECT_TRUE(f.errors.isEmpty());
}

// OK with nothing changed: a raised alarm stays raised (it would fire again two polls later)
// and nothing is written; Cancel changes nothing either.
TEST(AlarmSettings, AnUnchangedOkKeepsARaisedAlarmAndWritesNothing)
{
    SavedWindow f;
    TMainForm& w = f.window;
    w.Timer1Timer();
    TSensorFrame& core = AddTileOf(w, kCore);
    ASSERT_TRUE(w.SaveDashboard());
    EditAlarm(w, core, [](TAlarmForm& form) {
        form.HighBox()->setText(QStringLiteral("-100"));  // every reading is past it
        return true;
    });
    w.Timer1Timer();
    w.Timer1Timer();
    ASSERT_TRUE(core.Alarm.Raised());
    const AlarmSettings set = core.Alarm.Settings();
    f.writes = 0;

    EditAlarm(w, core, [](TAlarmForm&) { return true; });
    EXPECT_TRUE(core.Alarm.Raised());
    EXPECT_EQ(core.Alarm.Settings(), set);
    EditAlarm(w, core, [](TAlarmForm& form) {
        form.HighBox()->setText(QStringLiteral("-90"));
        return false;
    });
    EXPECT_TRUE(core.Alarm.Raised());
    EXPECT_EQ(f.writes, 0);
}

// A threshold given in Celsius is shown in Fahrenheit in a window that shows Fahrenheit, an
// unchanged OK keeps it in Celsius, and one typed there is kept in Fahrenheit: started again in
// Celsius it is still the same temperature.
TEST(AlarmSettings, ThresholdsInTheWindowsUnitKeepTheirOwnAcrossARestart)
{
    SavedWindow f;
    TMainForm& w = f.window;
    w.Timer1Timer();
    TSensorFrame& core = AddTileOf(w, kCore);
    ASSERT_TRUE(w.SaveDashboard());
    EditAlarm(w, core, [](TAlarmForm& form) {
        form.HighBox()->setText(QStringLiteral("85"));
        return true;
    });
    ASSERT_EQ(core.Alarm.Settings().Unit, ThresholdUnit::Celsius);

    const auto startAgain = [&](MainFormFixture& again, bool fahrenheit) -> TSensorFrame& {
        again.window.SetDashboardLocation(w.DashboardLocation());
        again.window.Poll().ShowFahrenheit = fahrenheit;
        again.window.Timer1Timer();  // detection, then the dashboard file
        again.window.Timer1Timer();
        EXPECT_EQ(again.window.Tiles().Count(), 1);
        return again.window.Tiles().At(0);
    };
    MainFormFixture inF(Example("desktop.json"));
    TSensorFrame& tileInF = startAgain(inF, true);
    QString shown, unit;
    EditAlarm(inF.window, tileInF, [&](TAlarmForm& form) {
        shown = form.HighBox()->text();
        unit = form.HighUnitLabel()->text();
        return true;
    });
    EXPECT_EQ(shown, QStringLiteral("185"));
    EXPECT_EQ(unit, QStringLiteral("'F"));
    EXPECT_EQ(tileInF.Alarm.Settings().High, 85.0);
    EXPECT_EQ(tileInF.Alarm.Settings().Unit, ThresholdUnit::Celsius);

    EditAlarm(inF.window, tileInF, [](TAlarmForm& form) {
        form.HighBox()->setText(QStringLiteral("194"));
        return true;
    });
    EXPECT_EQ(tileInF.Alarm.Settings().High, 194.0);
    EXPECT_EQ(tileInF.Alarm.Settings().Unit, ThresholdUnit::Fahrenheit);
    const platform::IniFile ini = platform::IniFile::FromText(Contents(f.File()));
    EXPECT_EQ(ini.ReadString("Alarms", "Unit0", {}), "F");
    EXPECT_EQ(ini.ReadString("Alarms", "High0", {}), "194");

    MainFormFixture inC(Example("desktop.json"));
    TSensorFrame& tileInC = startAgain(inC, false);
    EXPECT_EQ(tileInC.Alarm.Settings().Unit, ThresholdUnit::Fahrenheit);
    EditAlarm(inC.window, tileInC, [&](TAlarmForm& form) {
        shown = form.HighBox()->text();
        unit = form.HighUnitLabel()->text();
        return false;
    });
    EXPECT_EQ(shown, QStringLiteral("90")) << "194 'F in a window in Celsius";
    EXPECT_EQ(unit, QStringLiteral("'C"));
}

} // namespace
} // namespace gaugeloft
