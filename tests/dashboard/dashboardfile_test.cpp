/*
 * Turns a dashboard into INI text and back, first in memory and then through real files. A save
 * takes the text already stored and writes the window, theme and tiles into it, so a later save or
 * another provider's tiles build on what is there. Around that sits the choice of path: one answer
 * for reading, one for writing, depending on which files exist and whether the program folder can
 * be written. The file tests set up a temporary folder, call load or save, and compare both the
 * returned message, empty on success, and what is left on disk.
 */
#include "dashboard/dashboardfile.h"

#include "dashboard/dashboardfilefixture.h"
#include "platform/nativepath.h"
#include "support/fullfilesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace gaugeloft {
namespace {

using testing::Dashboard;
using testing::FakeWindow;

// The second argument of DashboardFileName picks the purpose: true asks for the path to write,
// false for the path to read. The answers depend on which files exist at that moment, so the order
// in which this test creates and removes files matters.
TEST(DashboardFile, FileNamesPerComputerSharedAndConfigFolder)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("bin/gaugeloft");
    const QString config = dir.filePath("config/gaugeloft");
    QDir().mkpath(dir.filePath("bin"));
    QDir().mkpath(config);
    // The four values are the program's path, the computer name, the config folder and whether the
    // program's folder can be written.
    DashboardFileLocation at {program, "DESK", config, true};

    // a per-user program: the per-computer file lives in the config folder
    EXPECT_EQ(DashboardFileName(at, true), config + "/gaugeloft.DESK.ini");
    // No file exists yet, so the read path is the shared name even though nothing is there to
    // open.
    EXPECT_EQ(DashboardFileName(at, false), dir.filePath("bin/gaugeloft.ini"));  // shared fallback
    // The unnamed QFile creates an empty file and closes it at the end of the statement. Its
    // existence alone moves the read path from the shared name to this one.
    QFile(config + "/gaugeloft.DESK.ini").open(QIODevice::WriteOnly);
    EXPECT_EQ(DashboardFileName(at, false), config + "/gaugeloft.DESK.ini");

    // a per-computer file beside the program marks a portable copy (or an earlier build's save)
    QFile(dir.filePath("bin/gaugeloft.DESK.ini")).open(QIODevice::WriteOnly);
    // The config copy made above still exists, so this shows the file beside the program winning
    // over it, for writing as well as reading.
    EXPECT_EQ(DashboardFileName(at, true), dir.filePath("bin/gaugeloft.DESK.ini"));
    EXPECT_EQ(DashboardFileName(at, false), dir.filePath("bin/gaugeloft.DESK.ini"));

    // an installed program: its folder cannot be written, the file lives in the config folder
    DashboardFileLocation installed {dir.filePath("usr/bin/gaugeloft.exe"), "DESK", config, false};
    // With the config copy gone, and usr/bin not yet created, the installed program starts with no
    // file at all.
    QFile::remove(config + "/gaugeloft.DESK.ini");
    EXPECT_EQ(DashboardFileName(installed, true), config + "/gaugeloft.DESK.ini");
    // The .exe ending is dropped before .ini is added: usr/bin/gaugeloft.exe gives
    // usr/bin/gaugeloft.ini.
    EXPECT_EQ(DashboardFileName(installed, false), dir.filePath("usr/bin/gaugeloft.ini"));
    QDir().mkpath(dir.filePath("usr/bin"));
    QFile(dir.filePath("usr/bin/gaugeloft.DESK.ini")).open(QIODevice::WriteOnly);
    EXPECT_EQ(DashboardFileName(installed, false), dir.filePath("usr/bin/gaugeloft.DESK.ini")) << "read, not written";
    EXPECT_EQ(DashboardFileName(installed, true), config + "/gaugeloft.DESK.ini");
    QFile(config + "/gaugeloft.DESK.ini").open(QIODevice::WriteOnly);
    // Both per-computer files exist now. Where the program folder cannot be written the config
    // copy is read first, the reverse of the portable case, since saves go there and would
    // otherwise never be read back.
    EXPECT_EQ(DashboardFileName(installed, false), config + "/gaugeloft.DESK.ini");

    // An empty computer name is not replaced at this level, which leaves two dots in a row.
    // Without a config folder the path to write falls back to the program's folder.
    DashboardFileLocation nameless {program, "", config, true};
    EXPECT_EQ(DashboardFileName(nameless, true), config + "/gaugeloft..ini");
    DashboardFileLocation noConfig {program, "LAP", QString(), true};
    EXPECT_EQ(DashboardFileName(noConfig, true), dir.filePath("bin/gaugeloft.LAP.ini"));
}

// Each saved value differs from what a new Dashboard starts with, unless it is meant to prove that
// nothing happens, so a setting the loader skips shows up as a failed comparison.
TEST(DashboardFile, RoundTripOfTilesWindowAndTheme)
{
    Dashboard saved;
    saved.AddTile("/cpu/0/temperature/0", dtChart, "Hot");
    saved.AddTile("/cpu/0/load/0", dtPie);
    // This identifier is not in the tree. Tiles are stored by identifier, so a sensor that is
    // absent at the moment must still come back in its position.
    saved.AddTile("/no/such/sensor", dtProgress);
    saved.window = FakeWindow();
    saved.window.bounds = QRect(10, 20, 900, 500);
    saved.window.treeWidth = 180;
    saved.window.titleVisible = false;
    saved.window.state = 2;
    saved.window.placement = 4;
    saved.window.sidePanel = false;
    saved.theme.SwitchTheme();  // switching off, Light → Dark
    // The first argument is the text to build on; empty means there is no earlier file.
    const QByteArray text = SaveDashboardText({}, saved.Parts());

    Dashboard loaded;
    loaded.world.tiles.AddTile(-1);  // tiles already there are replaced
    LoadDashboardText(text, loaded.Parts());
    EXPECT_EQ(loaded.Ids(), QStringList({"/cpu/0/temperature/0", "/cpu/0/load/0", "/no/such/sensor"}));
    EXPECT_EQ(loaded.world.tiles.At(0).DisplayType, dtChart);
    EXPECT_EQ(loaded.world.tiles.At(0).Subtitle.Text, "Hot");
    EXPECT_EQ(loaded.world.tiles.At(1).DisplayType, dtPie);
    EXPECT_EQ(loaded.world.tiles.At(2).DisplayType, dtProgress);
    EXPECT_EQ(loaded.world.tiles.At(0).TileNumber, 2);  // numbers go on from the run's counter
    EXPECT_EQ(loaded.window.bounds, QRect(10, 20, 900, 500));
    EXPECT_EQ(loaded.window.treeWidth, 180);
    // The window offers a toggle rather than a setter, so the loader may call it just when the
    // saved and current states differ. The title is shown and was saved hidden, which takes one
    // toggle; the tree is shown in both, which takes none.
    EXPECT_EQ(loaded.window.titleToggles, 1);
    EXPECT_EQ(loaded.window.treeToggles, 0);
    EXPECT_EQ(loaded.window.state, 2);
    EXPECT_EQ(loaded.window.placement, 4);
    EXPECT_FALSE(loaded.window.sidePanel);
    EXPECT_EQ(loaded.window.syncs, 1);
    EXPECT_EQ(loaded.theme.CurrentTheme, thDark);
    EXPECT_EQ(loaded.theme.FallbackTheme, thDark);
    EXPECT_FALSE(loaded.theme.AutoSwitch());
    // The caption carries no theme suffix because switching the theme by hand turned the automatic
    // switch off.
    EXPECT_EQ(loaded.view.caption, "Gaugeloft");
    EXPECT_FALSE(loaded.theme.CustomThemeActive);
    EXPECT_TRUE(loaded.world.view.timerActive);

    const platform::IniFile ini = platform::IniFile::FromText(text);
    // Colours are stored as one decimal number: 4210752 is 0x404040, with 64 in each of the three
    // bytes, and 50688 is 198 * 256, with just the middle byte set.
    EXPECT_EQ(ini.ReadInteger("General", "CustomColor", -1), 4210752);  // the Dark tile colour
    EXPECT_EQ(ini.ReadInteger("General", "CustomPenCol", -1), 50688);
    // Three tiles use the keys Id0 to Id2, so a fourth key would mean the writer ran past the last
    // tile.
    EXPECT_FALSE(ini.HasKey("Sensors", "Id3"));
}

// Where the window system keeps a window's place to itself (Wayland), the place the window
// reports is no place: the saved one stays, the size is saved.
TEST(DashboardFile, AnUnknownPlaceKeepsTheSavedOne)
{
    // The first save is made while the place is known and puts 300 and 200 into the text that both
    // later saves build on.
    Dashboard saved;
    saved.window.bounds = QRect(300, 200, 900, 500);
    const QByteArray first = SaveDashboardText({}, saved.Parts());
    // Each pass merges into the first text rather than into the other pass's result, so neither
    // depends on the order of the two.
    for (const bool known : {false, true}) {
        saved.window.positionKnown = known;
        // The same 0, 0 is reported in both passes. It is a real corner position when the place is
        // known and must be stored; otherwise 300, 200 stays. The size is taken over either way.
        saved.window.bounds = QRect(0, 0, 800, 450);
        const platform::IniFile ini = platform::IniFile::FromText(SaveDashboardText(first, saved.Parts()));
        EXPECT_EQ(ini.ReadInteger("Screen", "Left", -1), known ? 0 : 300) << known;
        EXPECT_EQ(ini.ReadInteger("Screen", "Top", -1), known ? 0 : 200) << known;
        EXPECT_EQ(ini.ReadInteger("Screen", "Width", -1), 800) << known;
        EXPECT_EQ(ini.ReadInteger("Screen", "Height", -1), 450) << known;
    }
}

// A custom palette and a preset are told apart in the file, so loading must restore both the
// colours and which of the two kinds is active.
TEST(DashboardFile, CustomPaletteComesBackAndAPresetAfterwardsIsSavedAsPreset)
{
    Dashboard saved;
    saved.theme.BeginCustomColor(false);
    saved.theme.EndCustomColor(false, RgbColor(0x33, 0x66, 0x99));
    Dashboard loaded;
    LoadDashboardText(SaveDashboardText({}, saved.Parts()), loaded.Parts());
    EXPECT_TRUE(loaded.theme.CustomThemeActive);
    // The pen colour differs from the picked colour, so this checks the palette that belongs to 33
    // 66 99 and not just the one stored number. The picked colour itself goes to the window's
    // colour dialog.
    EXPECT_EQ(loaded.theme.Palette().PenColor, RgbColor(0xFF, 0xFF, 0xA8));
    EXPECT_EQ(loaded.window.dialogColor, RgbColor(0x33, 0x66, 0x99));

    // Choosing a preset ends the custom palette. The second load goes into a fresh Dashboard, so
    // nothing of the first one can hide a custom flag left in the text.
    saved.theme.SwitchTheme();
    Dashboard again;
    LoadDashboardText(SaveDashboardText({}, saved.Parts()), again.Parts());
    EXPECT_FALSE(again.theme.CustomThemeActive);
    EXPECT_EQ(again.theme.Palette().TileColor, PresetPalette(again.theme.CurrentTheme).TileColor);
}

// Provider 0 uses the section Sensors and provider 1 uses Sensors#1 in the same text. The one
// Dashboard is reused throughout, so each load must also replace the tiles of the provider before
// it.
TEST(DashboardFile, TilesArePerProvider)
{
    Dashboard d;
    d.AddTile("/cpu/0/temperature/0");
    d.AddTile("/cpu/0/temperature/1");
    d.AddTile("/cpu/0/load/0");
    const QByteArray text = SaveDashboardText({}, d.Parts(0));

    // A missing section means no tiles, not unchanged tiles: the three from provider 0 are
    // removed.
    LoadDashboardText(text, d.Parts(1));  // the other provider has no section
    EXPECT_EQ(d.world.tiles.Count(), 0);
    d.AddTile("/cpu/0/load/0");
    // The text saved for provider 0 is passed in here. Starting from empty text would lose that
    // section, and the load for provider 0 below would find nothing.
    const QByteArray both = SaveDashboardText(text, d.Parts(1));
    EXPECT_TRUE(platform::IniFile::FromText(both).HasSection("Sensors#1"));

    LoadDashboardText(both, d.Parts(0));
    EXPECT_EQ(d.Ids(), QStringList({"/cpu/0/temperature/0", "/cpu/0/temperature/1", "/cpu/0/load/0"}));
    LoadDashboardText(both, d.Parts(1));
    EXPECT_EQ(d.Ids(), QStringList({"/cpu/0/load/0"}));
}

// Count decides how many tiles are read, so keys past it can stay in the file without bringing
// tiles back.
TEST(DashboardFile, FewerTilesLeaveTheOldKeysAndNothingIsRemoved)
{
    Dashboard d;
    for (int i = 0; i < 5; ++i)
        d.AddTile("/cpu/0/load/0", dtText, QStringLiteral("n%1").arg(i));
    // The comment line and the foreign section are put in front by hand to see that a save keeps
    // text it does not own.
    const QByteArray five = QByteArray("; my notes\n[Other]\nkeep=1\n") + SaveDashboardText({}, d.Parts());
    // Removing from the end keeps tiles 0 and 1 at their positions, so the keys that become
    // surplus are exactly Id2 to Id4.
    while (d.world.tiles.Count() > 2)
        d.world.tiles.RemoveTile(d.world.tiles.At(d.world.tiles.Count() - 1));
    const QByteArray two = SaveDashboardText(five, d.Parts());
    const platform::IniFile ini = platform::IniFile::FromText(two);
    EXPECT_EQ(ini.ReadInteger("Sensors", "Count", 0), 2);
    for (const char* section : {"Sensors", "Display", "Titles"}) {
        for (const char* key : {"Id2", "Id3", "Id4"})
            EXPECT_TRUE(ini.HasKey(section, key)) << section << " " << key;
    }
    // The exact start of the text is compared, so order, comment and spacing must survive, not
    // just the key's value.
    EXPECT_TRUE(two.startsWith("; my notes\n[Other]\nkeep=1\n"));
}

// Damaged or foreign values never stop the load. Each falls back on its own, and the values around
// it are still applied.
TEST(DashboardFile, ReadingOddValues)
{
    Dashboard d;
    // Count is 3 but there are just two Id keys. 259 is 256 + 3, so keeping the low 8 bits leaves
    // 3, the chart type.
    LoadDashboardText("[Sensors]\nCount=3\nId0=\nId1=/cpu/0/load/0\n"
                      "[Display]\nId0=259\nId1=abc\n"
                      "[Screen]\nState=7\nTheme=7\nLeft=x\n[View]\nToolbarPos=9\n",
                      d.Parts());
    ASSERT_EQ(d.world.tiles.Count(), 3);  // the third has no identifier and stays empty
    EXPECT_EQ(d.world.tiles.At(0).DisplayType, dtChart);  // 259: the low 8 bits
    EXPECT_EQ(d.world.tiles.At(1).DisplayType, dtText);   // not a number: the default
    EXPECT_TRUE(d.world.tiles.At(0).IsEmpty());
    EXPECT_EQ(d.world.tiles.At(0).Subtitle.Text, QString());  // no "(empty)": the blank default
    EXPECT_TRUE(d.world.tiles.At(2).IsEmpty());
    EXPECT_EQ(d.window.state, 0);      // cannot be applied: normal
    EXPECT_EQ(d.window.placement, 3);  // cannot be applied: left
    // Left=x is not a number, so the window keeps the left edge of 100 it started with.
    EXPECT_EQ(d.window.bounds.left(), 100);
    // An unknown theme number is kept as it is, while the colours come from the Dark preset.
    EXPECT_EQ(d.theme.CurrentTheme, 7);
    EXPECT_EQ(d.theme.Palette().TileColor, PresetPalette(thDark).TileColor);

    // The count from the file is capped before tiles are made; otherwise one damaged number would
    // ask for two billion of them.
    Dashboard huge;
    LoadDashboardText("[Sensors]\nCount=2000000000\n", huge.Parts());
    EXPECT_EQ(huge.world.tiles.Count(), kMaxDashboardTiles);
}

// Empty text stands for a missing file. The tiles end up empty, the window and theme keep their
// values, and the automatic theme switch stays on, which is what adds the suffix to the caption.
TEST(DashboardFile, NoFileKeepsWindowAndThemeAndRunsTheToggle)
{
    Dashboard d;
    const FakeWindow before = d.window;
    LoadDashboardText({}, d.Parts());
    EXPECT_EQ(d.world.tiles.Count(), 0);
    EXPECT_EQ(d.window.bounds, before.bounds);
    EXPECT_EQ(d.theme.CurrentTheme, thLight);
    EXPECT_TRUE(d.theme.AutoSwitch());
    EXPECT_TRUE(d.theme.ThemeCheckPending);
    EXPECT_EQ(d.view.caption, "Gaugeloft - [Time Sync Theme]");
}

// Follows one file through its life: the shared file is read, the save goes to a new per-computer
// file, and the next load prefers that one.
TEST(DashboardFile, SavingCreatesThePerComputerFileAndFailuresKeepTheOldOne)
{
    QTemporaryDir dir;
    const QString program = dir.filePath("gaugeloft");
    // The config folder does not exist yet; the first save has to create it.
    DashboardFileLocation at {program, "DESK", dir.filePath("config"), true};
    {
        // The block closes the file, so its text is on disk before the load reads it.
        QFile shared(dir.filePath("gaugeloft.ini"));
        ASSERT_TRUE(shared.open(QIODevice::WriteOnly));
        shared.write("[Sensors]\nCount=1\nId0=/cpu/0/load/0\n");
    }
    Dashboard d;
    LoadDashboard(at, d.Parts());
    EXPECT_EQ(d.Ids(), QStringList({"/cpu/0/load/0"}));
    d.AddTile("/cpu/0/temperature/0");
    EXPECT_EQ(SaveDashboard(at, d.Parts()), QString());
    ASSERT_TRUE(QFile::exists(dir.filePath("config/gaugeloft.DESK.ini")));
    LoadDashboard(at, d.Parts());
    EXPECT_EQ(d.Ids(), QStringList({"/cpu/0/load/0", "/cpu/0/temperature/0"}));

    // a full disk: the writer fails, the message names the file, the old file is intact
    QFile file(dir.filePath("config/gaugeloft.DESK.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray old = file.readAll();
    file.close();
    d.AddTile("/cpu/0/temperature/1");
    // The third argument replaces the function that writes the bytes. It returns false and fills
    // in the reason, which SaveDashboard puts on the second line of its message.
    const QString message = SaveDashboard(at, d.Parts(), [](const QString&, const QByteArray&, QString* why) {
        *why = "No space left on device";
        return false;
    });
    EXPECT_EQ(message, "Unable to write to " + dir.filePath("config/gaugeloft.DESK.ini") + "\nNo space left on device");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), old);

    // a folder that cannot be written (here: it is a file)
    DashboardFileLocation blocked {dir.filePath("config/gaugeloft.DESK.ini/gaugeloft"), "DESK", QString(), true};
    // With no config folder the path falls beside the program, and here that folder is a regular
    // file, so no file can be created in it.
    EXPECT_TRUE(SaveDashboard(blocked, d.Parts()).startsWith("Unable to write to "));
}

// A file that cannot be opened gives the same empty result as an empty file, so a caller comparing
// contents should first make sure that the expected bytes are not empty.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// From a hundred bytes to past 64 KiB, each save on a full file system fails with the reason
// and leaves the old file as it was.
TEST(DashboardFile, FullFileSystemKeepsTheSavedDashboard)
{
    testing::FullFileSystem disk;
    ASSERT_TRUE(disk.Ready());
    SCOPED_TRACE(disk.Kind());
    // Without a config folder the file is written beside the program, which places it on the small
    // file system.
    const DashboardFileLocation at {disk.FilePath("gaugeloft"), "BOX", QString(), true};
    Dashboard d;
    d.AddTile("/cpu/0/load/0");
    // This save must come before Fill, as it makes the old file that the failing saves have to
    // leave alone.
    ASSERT_EQ(SaveDashboard(at, d.Parts()), QString());
    const QString path = disk.FilePath("gaugeloft.BOX.ini");
    const QByteArray old = Bytes(path);
    ASSERT_FALSE(old.isEmpty());
    disk.Fill();
    int tiles = 1;
    // The tiles pile up from one target to the next. 16000 and 17000 lie on either side of 16 KiB
    // (16384), and the last target is 64 KiB.
    for (const int target : {100, 1000, 4000, 16000, 17000, 65536}) {
        // The size is measured on the text merged with the old file, which is what the save below
        // will try to write. The counter gives each added tile an identifier of its own.
        while (SaveDashboardText(old, d.Parts()).size() < target)
            d.AddTile("/cpu/0/temperature/" + QString::number(tiles++));
        SCOPED_TRACE(SaveDashboardText(old, d.Parts()).size());
        EXPECT_EQ(SaveDashboard(at, d.Parts()), "Unable to write to " + path + "\n" + disk.ExpectedReason());
        EXPECT_EQ(Bytes(path), old);
        // The folder must hold the one file and nothing else, so a save that fails halfway may not
        // leave a temporary file behind.
        EXPECT_EQ(disk.Entries(), QStringList{"gaugeloft.BOX.ini"});
    }
}

// Only a regular file is ever replaced, and reading never blocks or grows without bound.
TEST(DashboardFile, SomethingElseInTheFilesPlaceIsRefusedWithTheReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("gaugeloft.BOX.ini");
    const QByteArray native = QFile::encodeName(path);
    const QString device = dir.filePath("null");
    // Creating a device node needs privileges, so this may fail; the case that depends on it is
    // then skipped.
    const bool haveDevice = ::mknod(QFile::encodeName(device).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    // Each make function captures the paths by reference and puts one kind of object at the file's
    // path. It returns false if it could not.
    const struct {
        const char* name;
        std::function<bool()> make;
        std::string reason;
    } cases[] = {
        {"FIFO", [&] { return ::mkfifo(native.constData(), 0600) == 0; }, "Not a regular file"},
        {"folder", [&] { return ::mkdir(native.constData(), 0700) == 0; }, std::strerror(EISDIR)},
        {"link to /dev/zero", [&] { return ::symlink("/dev/zero", native.constData()) == 0; }, "Not a regular file"},
        {"link to a device", [&] { return haveDevice && ::symlink(QFile::encodeName(device).constData(), native.constData()) == 0; },
         "Not a regular file"},
    };
    // The path is cleared before each case. unlink removes a FIFO or a link but not a folder, and
    // rmdir removes just an empty folder, so the call that does not fit fails without harm.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(native.constData());
        ::rmdir(native.constData());
        if (!c.make())
            continue;  // no device nodes here
        // lstat looks at the link itself. With stat, a link replaced by something else could go
        // unnoticed as long as the target looked the same.
        struct stat before {};
        ASSERT_EQ(::lstat(native.constData(), &before), 0);
        const DashboardFileLocation at {dir.filePath("gaugeloft"), "BOX", QString(), true};
        Dashboard d;
        // A tile is present before the load, so a count of 0 afterwards proves that the refused
        // file was treated as no file rather than the load being abandoned.
        d.AddTile("/cpu/0/load/0");
        const QString reason = QString::fromStdString(c.reason);
        EXPECT_EQ(LoadDashboard(at, d.Parts()), "Unable to read " + path + "\n" + reason);
        EXPECT_EQ(d.world.tiles.Count(), 0);  // read as no file: the defaults
        d.AddTile("/cpu/0/load/0");
        EXPECT_EQ(SaveDashboard(at, d.Parts()), "Unable to write to " + path + "\n" + reason);
        struct stat after {};
        ASSERT_EQ(::lstat(native.constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // The same inode means the object was not replaced by a new file renamed over it, which a
        // check of the mode alone might miss.
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (haveDevice) {
            struct stat dev {};
            ASSERT_EQ(::stat(QFile::encodeName(device).constData(), &dev), 0);
            EXPECT_TRUE(S_ISCHR(dev.st_mode));
        }
    }

    // a link to a regular file is written through
    ::unlink(native.constData());
    // A relative link target is resolved from the folder that holds the link, so it points to
    // kept/real.ini in the temporary folder. The link dangles until that file is created below.
    ASSERT_EQ(::symlink("kept/real.ini", native.constData()), 0);
    ASSERT_TRUE(QDir().mkpath(dir.filePath("kept")));
    QFile(dir.filePath("kept/real.ini")).open(QIODevice::WriteOnly);
    const DashboardFileLocation at {dir.filePath("gaugeloft"), "BOX", QString(), true};
    Dashboard d;
    d.AddTile("/cpu/0/load/0");
    EXPECT_EQ(SaveDashboard(at, d.Parts()), QString());
    // Renaming a new file over the link would also make the save succeed, but it would leave a
    // regular file here and real.ini unchanged.
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_TRUE(Bytes(dir.filePath("kept/real.ini")).contains("Id0=/cpu/0/load/0"));

    // a file far larger than any dashboard is not read, and not replaced
    ::unlink(native.constData());
    QFile huge(path);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused. Growing the file with
    // resize avoids writing that much data.
    ASSERT_TRUE(huge.resize(kMaxDashboardFileBytes + 1));
    huge.close();
    const QString tooLarge = QStringLiteral("File too large (over %1 bytes)").arg(kMaxDashboardFileBytes);
    EXPECT_EQ(LoadDashboard(at, d.Parts()), "Unable to read " + path + "\n" + tooLarge);
    EXPECT_EQ(SaveDashboard(at, d.Parts()), "Unable to write to " + path + "\n" + tooLarge);
    // The save refuses as well as the load, so content that could not be read is not lost to a
    // smaller file.
    EXPECT_EQ(QFileInfo(path).size(), kMaxDashboardFileBytes + 1);
}

// A slash, tab or line break each becomes one underscore, while dots and letters outside ASCII
// stay: ../../etc turns into .._.._etc, a single file name that cannot leave its folder. A blank
// computer name falls back to the host name, which is cleaned the same way, and then to localhost.
TEST(DashboardFile, ComputerNamesThatCannotStandInAFileName)
{
    const struct {
        QString computer;
        QString host;
        QString expected;
    } cases[] = {
        {"DESK", "desk.example", "DESK"},
        {"a/b", "h", "a_b"},
        {"../../etc", "h", ".._.._etc"},
        {"tab\there\nnew", "h", "tab_here_new"},
        {"", "workstation", "workstation"},
        {"   ", "workstation", "workstation"},
        {"", "", "localhost"},
        {"", "bad/host", "bad_host"},
        {"Büro-PC", "h", "Büro-PC"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DashboardComputerName(c.computer, c.host), c.expected) << c.computer.toStdString();
}

// A program folder whose name is not valid UTF-8 still gets its own files, byte for byte.
TEST(DashboardFile, ProgramFolderThatIsNotUtf8)
{
    QTemporaryDir dir;
    // The two bytes are not valid UTF-8. The literal is split before the e because a hex escape
    // takes in every hex digit that follows, and e is one.
    const QByteArray folder = QFile::encodeName(dir.path()) + "/Gr\xfc\xdf" "e";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // PathFromNative and NativePath must undo each other exactly. If one byte were replaced on the
    // way, the save would look for a folder that does not exist.
    const DashboardFileLocation at {platform::PathFromNative(folder + "/gaugeloft"), "BOX", QString(), true};
    EXPECT_EQ(platform::NativePath(DashboardFileName(at, true)), folder + "/gaugeloft.BOX.ini");
    Dashboard d;
    d.AddTile("/cpu/0/load/0");
    EXPECT_EQ(SaveDashboard(at, d.Parts()), QString());
    struct stat st {};
    // Looking the file up by its raw bytes bypasses the path conversion, so the check does not
    // rely on the code it tests.
    EXPECT_EQ(::stat((folder + "/gaugeloft.BOX.ini").constData(), &st), 0);
    EXPECT_EQ(platform::NativePath(DashboardFileName(at, false)), folder + "/gaugeloft.BOX.ini");
    Dashboard again;
    EXPECT_EQ(LoadDashboard(at, again.Parts()), QString());
    EXPECT_EQ(again.Ids(), QStringList{"/cpu/0/load/0"});
    ::unlink((folder + "/gaugeloft.BOX.ini").constData());
    ::rmdir(folder.constData());
}

// A file beside the program that another user owns or may change is read as none (its alarms
// may run commands), with a notice; a save does not carry its content over.
TEST(DashboardFile, AFileBesideTheProgramThatOthersMayChangeIsIgnored)
{
    const bool root = ::geteuid() == 0;
    // -1 is the value chown takes for leaving an owner or group as it is, so those rows keep what
    // the new file got.
    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;  // -1: this user
        gid_t group;  // -1: this user's group
        bool read;
    } cases[] = {
        {"this user's, 0644", 0644, uid_t(-1), gid_t(-1), true},
        {"this user's, writable by the own group", 0664, uid_t(-1), gid_t(-1), true},
        {"writable by everyone", 0666, uid_t(-1), gid_t(-1), false},
        {"writable by others only", 0602, uid_t(-1), gid_t(-1), false},
        {"writable by another group", 0664, uid_t(-1), 65534, false},
        {"another user's", 0644, 65534, gid_t(-1), false},
        {"root's", 0644, 0, 0, true},
    };
    // The second section belongs to provider 1, which is not loaded here. A save would normally
    // carry it over, so finding it in the saved file later would show that the ignored text was
    // used as the base.
    const QByteArray foreign = "[Sensors]\nCount=1\nId0=/cpu/0/load/0\n[Sensors#1]\nCount=1\nId0=/gpu/0/load/0\n";
    for (const bool shared : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (shared ? ", shared file" : ", per-computer file"));
            QTemporaryDir dir;
            // shared: an installed program with a config folder; else a portable copy
            const DashboardFileLocation at {dir.filePath("gaugeloft"), "BOX", shared ? dir.filePath("config") : QString(),
                                            !shared};
            const QString path = dir.filePath(shared ? "gaugeloft.ini" : "gaugeloft.BOX.ini");
            {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(foreign);
            }
            const QByteArray native = QFile::encodeName(path);
            // Without this check a case could pass because some other path was chosen and the
            // prepared file was never looked at.
            ASSERT_EQ(DashboardFileName(at, false), path);
            if ((c.owner != uid_t(-1) && c.owner != ::geteuid()) || c.group != gid_t(-1)) {
                if (!root)
                    continue;  // chown needs root (CI runs as root)
                ASSERT_EQ(::chown(native.constData(), c.owner, c.group), 0);
            }
            // The mode is set explicitly because the mode of a newly created file depends on the
            // process's umask.
            ASSERT_EQ(::chmod(native.constData(), c.mode), 0);
            Dashboard d;
            // This tile differs from the one in the file, so the identifiers afterwards tell
            // whether the file was read.
            d.AddTile("/cpu/0/temperature/0");
            const QString message = LoadDashboard(at, d.Parts());
            if (c.read) {
                EXPECT_EQ(message, QString());
                EXPECT_EQ(d.Ids(), QStringList{"/cpu/0/load/0"});
                continue;
            }
            EXPECT_EQ(message, "Ignored " + path + "\nUsers other than you and the administrator may change it.");
            EXPECT_EQ(d.world.tiles.Count(), 0) << "read as no file: the defaults";
            d.AddTile("/cpu/0/temperature/0");
            EXPECT_EQ(SaveDashboard(at, d.Parts()), QString());
            // In the per-computer pass there is no config folder, so this is the ignored file's
            // own path and the save writes over it. In the shared pass it is a new file in the
            // config folder.
            const QString saved = DashboardFileName(at, true);
            EXPECT_TRUE(Bytes(saved).contains("Id0=/cpu/0/temperature/0"));
            EXPECT_FALSE(Bytes(saved).contains("/gpu/0/load/0")) << "nothing of the ignored file kept";
        }
    }
}

} // namespace
// Alarms go into a section of their own, "Alarms" + the provider's suffix, keyed by the tile's
// position; numbers with a dot whatever the locale; a file without them loads as before.
TEST(DashboardFile, AlarmsRoundTripInTheirOwnSection)
{
    // The default locale belongs to the whole process, so it is kept here and put back before the
    // text is read.
    const QLocale before;
    // German writes a decimal comma. A number formatted by locale would come out as 85,5 and fail
    // the comparison with 85.5 below.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Dashboard saved;
    saved.AddTile("/cpu/0/temperature/0");
    saved.AddTile("/cpu/0/load/0");
    saved.AddTile("/cpu/0/temperature/1");
    // The text mixes both kinds of quotes, a dollar sign and brackets, all of which must come back
    // unchanged. The empty braces in this row and the next are thresholds that are not set.
    const AlarmSettings hot {85.5, {}, ThresholdUnit::Fahrenheit, true, QStringLiteral("notify-send \"it's hot\" $(reboot)")};
    const AlarmSettings cold {{}, -5.25, ThresholdUnit::Celsius, false, {}};
    saved.world.tiles.At(0).Alarm.SetSettings(hot);
    saved.world.tiles.At(2).Alarm.SetSettings(cold);
    const QByteArray text = SaveDashboardText({}, saved.Parts(1));
    QLocale::setDefault(before);

    const platform::IniFile ini = platform::IniFile::FromText(text);
    EXPECT_EQ(ini.ReadString("Alarms#1", "High0", {}), "85.5");
    EXPECT_EQ(ini.ReadString("Alarms#1", "Low2", {}), "-5.25");
    EXPECT_EQ(ini.ReadString("Alarms#1", "Unit0", {}), "F");
    EXPECT_EQ(ini.ReadString("Alarms#1", "Unit2", {}), "C");
    // The tile in the middle has no alarm and writes no keys, and the third still uses number 2.
    // The numbers follow the tile's position, not a count of alarms.
    EXPECT_FALSE(ini.HasKey("Alarms#1", "High1"));
    Dashboard loaded;
    LoadDashboardText(text, loaded.Parts(1));
    ASSERT_EQ(loaded.world.tiles.Count(), 3);
    EXPECT_EQ(loaded.world.tiles.At(0).Alarm.Settings(), hot);
    EXPECT_FALSE(loaded.world.tiles.At(1).Alarm.Settings().Active());
    EXPECT_EQ(loaded.world.tiles.At(2).Alarm.Settings(), cold);

    // the rest of the file is what it is without alarms, so older versions read it alike
    Dashboard plain;
    plain.AddTile("/cpu/0/temperature/0");
    plain.AddTile("/cpu/0/load/0");
    plain.AddTile("/cpu/0/temperature/1");
    // Erasing the section from a copy must give exactly the text of a dashboard without alarms, so
    // alarms may not change a key in another section.
    platform::IniFile withoutAlarms = ini;
    withoutAlarms.EraseSection("Alarms#1");
    EXPECT_EQ(withoutAlarms.ToText(), SaveDashboardText({}, plain.Parts(1)));
}

// Unlike the tile keys, which stay when tiles go, old alarm keys must disappear. One left behind
// would give its alarm to whatever tile later takes that position.
TEST(DashboardFile, AlarmsOfMovedOrClearedTilesLeaveNothingBehind)
{
    Dashboard d;
    d.AddTile("/cpu/0/temperature/0");
    d.AddTile("/cpu/0/temperature/1");
    d.world.tiles.At(1).Alarm.SetSettings({90.0, {}, ThresholdUnit::Celsius, false, {}});
    // High7 belongs to no tile, as there are just two. It stands for a key left by a larger
    // dashboard.
    const QByteArray first = SaveDashboardText("[Alarms]\nHigh7=1\n", d.Parts());
    // The alarm moves from tile 1 to tile 0, so the next save has to drop High1 and Unit1 and add
    // Low0 and Notify0.
    d.world.tiles.At(1).Alarm.SetSettings({});
    d.world.tiles.At(0).Alarm.SetSettings({{}, 20.0, ThresholdUnit::Celsius, true, {}});
    const platform::IniFile ini = platform::IniFile::FromText(SaveDashboardText(first, d.Parts()));
    EXPECT_FALSE(ini.HasKey("Alarms", "High1"));
    EXPECT_FALSE(ini.HasKey("Alarms", "Unit1"));
    EXPECT_FALSE(ini.HasKey("Alarms", "High7"));
    EXPECT_EQ(ini.ReadString("Alarms", "Low0", {}), "20");
    EXPECT_EQ(ini.ReadInteger("Alarms", "Notify0", 0), 1);
}

TEST(DashboardFile, DamagedAlarmKeysAreNoThresholds)
{
    Dashboard d;
    // 1e999 is too large for a double and nan is not a usable limit, so both count as unset, just
    // like abc. Spaces around 7.5 are ignored, and yes does not switch the notice on.
    LoadDashboardText("[Sensors]\nCount=2\nId0=/cpu/0/load/0\nId1=/cpu/0/temperature/0\n"
                      "[Alarms]\nHigh0=abc\nLow0=1e999\nHigh1=nan\nLow1= 7.5 \nNotify1=yes\n",
                      d.Parts());
    EXPECT_FALSE(d.world.tiles.At(0).Alarm.Settings().Active());
    const AlarmSettings second = d.world.tiles.At(1).Alarm.Settings();
    EXPECT_FALSE(second.High.has_value());
    EXPECT_EQ(second.Low, 7.5);
    EXPECT_FALSE(second.Notify);
}

} // namespace gaugeloft
