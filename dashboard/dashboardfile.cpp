/*
 * Turns a dashboard (the tiles of one provider, their alarms, the window and the theme) into INI
 * text and back, and decides which file holds it. Saving reads the present file, changes the keys
 * it knows in that text and writes the result, so other content survives. Loading empties the tile
 * list, then rebuilds window, tiles and theme from the text, with a default for each missing key.
 * A tile is known by its position, which numbers its keys in four sections. A single tile's alarm
 * can also be saved alone, by finding that tile again in the file's own list.
 */
#include "dashboard/dashboardfile.h"

#include "dashboard/thresholdunit.h"
#include "platform/nativepath.h"
#include "platform/safefile.h"
#include "sensors/hardwaretree.h"
#include "sensors/typetables.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gaugeloft {

namespace {

using platform::IniFile;

// Sensors, Display, Titles and Alarms take a provider suffix when used, so each provider has its
// own set. Screen, General and View are used bare and shared by all providers.
const QString kSensors = QStringLiteral("Sensors");
const QString kDisplay = QStringLiteral("Display");
const QString kTitles = QStringLiteral("Titles");
const QString kScreen = QStringLiteral("Screen");
const QString kGeneral = QStringLiteral("General");
const QString kView = QStringLiteral("View");
const QString kAlarms = QStringLiteral("Alarms");

// The same key is used in Sensors, Display and Titles: "Id0" in each of them describes the first
// tile.
QString TileKey(int position)
{
    return QStringLiteral("Id") + QString::number(position);
}

// Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text. Only the last extension
// goes: "/opt/app/gauge.v2.bin" gives "gauge.v2". A dot in first place is not taken for an
// extension, so ".gauge" stays whole.
QString BaseName(const QString& executablePath)
{
    const QString name = executablePath.mid(executablePath.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString Join(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

QString PathForMessage(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// What may stand in one file name: no slash, no control characters.
QString FileNamePart(const QString& text)
{
    // Characters are replaced, not dropped, so "lab/pc" becomes "lab_pc".
    QString out = text;
    for (QChar& c : out) {
        if (c == u'/' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u'_';
    }
    return out;
}

// A threshold as text: a dot for the decimals whatever the locale, as short as exact.
QString ThresholdText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> ReadThreshold(const IniFile& ini, const QString& section, const QString& key)
{
    bool ok = false;
    const double value = ini.ReadString(section, key, QString()).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QString AlarmKey(const char* name, int position)
{
    return QLatin1String(name) + QString::number(position);
}

// The keys of one tile's alarm in a section written anew ("Unit" only for a temperature's
// thresholds).
void WriteAlarm(IniFile& ini, const QString& section, int position, const AlarmSettings& alarm)
{
    // An inactive alarm leaves no keys at all, so its Notify and Command are not kept either.
    if (!alarm.Active())
        return;
    const QString unit = ThresholdUnitKey(alarm.Unit);
    if (!unit.isEmpty())
        ini.WriteString(section, AlarmKey("Unit", position), unit);
    // Tests whether a threshold is set, not its value: a threshold of 0 is written.
    if (alarm.High)
        ini.WriteString(section, AlarmKey("High", position), ThresholdText(*alarm.High));
    if (alarm.Low)
        ini.WriteString(section, AlarmKey("Low", position), ThresholdText(*alarm.Low));
    ini.WriteBool(section, AlarmKey("Notify", position), alarm.Notify);
    if (!alarm.Command.isEmpty())
        ini.WriteString(section, AlarmKey("Command", position), alarm.Command);
}

// The alarms of the provider's tiles: the section is written anew, so a tile that lost its
// thresholds or moved leaves nothing behind. Older versions ignore it.
void WriteAlarms(IniFile& ini, const QString& p, TTileList& tiles)
{
    const QString section = kAlarms + p;
    ini.EraseSection(section);
    for (int i = 0; i < tiles.Count(); ++i)
        WriteAlarm(ini, section, i, tiles.At(i).Alarm.Settings());
}

// The tree's record decides when it is a sensor's. With no tree, no such node, or a node that is
// no sensor, the identifier's text decides, so a tile whose sensor is absent now can still be
// judged.
bool IsTemperature(const DashboardParts& parts, const QString& id)
{
    if (parts.Tree) {
        const TreeNode* node = parts.Tree->NodeByIdentifier(id);
        const TSensorData* record = node ? node->Data() : nullptr;
        if (record && record->IsSensor)
            return SensorTypeIndex(record->TypeName) == stTemperature;
    }
    return IsTemperatureIdentifier(id);
}

// A tile's alarm as the file has it: Stated when it names no unit.
AlarmSettings ReadStoredAlarm(const IniFile& ini, const QString& section, int i)
{
    AlarmSettings alarm;
    alarm.High = ReadThreshold(ini, section, AlarmKey("High", i));
    alarm.Low = ReadThreshold(ini, section, AlarmKey("Low", i));
    alarm.Notify = ini.ReadBool(section, AlarmKey("Notify", i), false);
    alarm.Command = ini.ReadString(section, AlarmKey("Command", i), QString());
    // An unknown unit name ends as Stated too. The unit of an inactive alarm is not looked up and
    // keeps its default.
    if (alarm.Active())
        alarm.Unit = ThresholdUnitFromKey(ini.ReadString(section, AlarmKey("Unit", i), QString()))
                         .value_or(ThresholdUnit::Stated);
    return alarm;
}

// A temperature's thresholds saved without their unit (by an older version) are in the unit the
// window showed, which is the one it shows now.
AlarmSettings ReadAlarm(const IniFile& ini, const DashboardParts& parts, int i, const QString& id)
{
    AlarmSettings alarm = ReadStoredAlarm(ini, kAlarms + ProviderSuffix(parts.Provider), i);
    // Only loading makes this substitution. SaveTileAlarmText reads the other tiles with
    // ReadStoredAlarm, so it does not fix a unit for alarms it was not asked to change.
    if (alarm.Active() && alarm.Unit == ThresholdUnit::Stated && IsTemperature(parts, id))
        alarm.Unit = TemperatureUnit(parts.ShowFahrenheit);
    return alarm;
}

// Reads a dashboard file. One beside the program is read only when this user or root owns it
// and nobody else may change it: its alarms may run commands, so another user of a shared
// program folder must not choose them. It is checked and read through the same descriptor, so
// it cannot be swapped in between. Such a file is read as none, with `ignored` set.
platform::ReadStatus ReadDashboardSource(const DashboardFileLocation& location, const QString& path, QByteArray* text,
                                         QString* reason, bool* ignored = nullptr)
{
    if (ignored)
        *ignored = false;
    // Cleared before anything can return, so a file that is refused leaves the caller with empty
    // text, not with what the array held before.
    text->clear();
    if (platform::FolderOf(path) != platform::FolderOf(location.ExecutablePath))
        return platform::ReadRegularFile(path, kMaxDashboardFileBytes, text, reason);
    // The file's type is not known until fstat, so the open must do no harm on anything else:
    // O_NONBLOCK keeps a FIFO without a writer from blocking the program, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    const int fd = ::open(platform::NativePath(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return platform::ReadRegularFile(path, kMaxDashboardFileBytes, text, reason);  // none, or why not
    }
    const bool trustedOwner = info.st_uid == ::geteuid() || info.st_uid == 0;
    const bool othersMayChange =
        (info.st_mode & S_IWOTH) != 0 || ((info.st_mode & S_IWGRP) != 0 && info.st_gid != ::getegid());
    // A refused file keeps this status, so callers go on with empty text just as when there is no
    // file; only `ignored` tells the two apart.
    platform::ReadStatus status = platform::ReadStatus::Missing;
    // The /proc path leads to the file already open, even if its name has since been given to
    // another. It is valid only while the descriptor is open, so the close must come after this
    // read.
    if (trustedOwner && !othersMayChange)
        status = platform::ReadRegularFile(QStringLiteral("/proc/self/fd/") + QString::number(fd),
                                           kMaxDashboardFileBytes, text, reason);
    else if (ignored)
        *ignored = true;
    ::close(fd);
    return status;
}

QString IgnoredFileNotice(const QString& path)
{
    return QCoreApplication::translate("DashboardFile", "Ignored %1\nUsers other than you and the administrator may change it.")
        .arg(PathForMessage(path));
}

// Reads the file at `path` to be changed: none is empty; one that cannot be read is a failure.
bool ReadForChange(const DashboardFileLocation& location, const QString& path, QByteArray* existing, QString* reason)
{
    return ReadDashboardSource(location, path, existing, reason) != platform::ReadStatus::Failed;
}

// Also used when the read before a save fails, since to the user that too is a save that did not
// happen.
QString WriteFailure(const QString& path, const QString& reason)
{
    return QStringLiteral("Unable to write to %1\n%2").arg(PathForMessage(path), reason);
}

// Writes the file's new contents; the failure's message, else an empty string.
QString WriteDashboardFile(const QString& path, const QByteArray& text, const platform::FileWriter& writer)
{
    QString reason;
    // the config folder on a first save
    bool written = platform::MakeFolders(platform::FolderOf(path), 0700, &reason);
    // Skipped when the folder could not be made, so `reason` then still tells about the folder. An
    // empty `writer` means the platform's own function.
    if (written)
        written = writer ? writer(path, text, &reason) : platform::WriteFileSafely(path, text, &reason);
    return written ? QString() : WriteFailure(path, reason);
}

} // namespace

// Each name is trimmed before it is tested, so one of blanks only counts as empty and the next is
// tried.
QString DashboardComputerName(const QString& computerName, const QString& hostName)
{
    QString name = FileNamePart(computerName.trimmed());
    if (name.isEmpty())
        name = FileNamePart(hostName.trimmed());
    return name.isEmpty() ? QStringLiteral("localhost") : name;
}

// For "/opt/app/gauge.bin" on computer "pc" the candidates are gauge.pc.ini in the config folder,
// gauge.pc.ini in /opt/app, and the shared /opt/app/gauge.ini. The shared one is returned only for
// reading, so a save goes to a per-computer file and the next load finds that first.
QString DashboardFileName(const DashboardFileLocation& location, bool forWriting)
{
    const QString programFolder = platform::FolderOf(location.ExecutablePath);
    const QString base = BaseName(location.ExecutablePath);
    const QString perComputer = base + u'.' + location.ComputerName + QStringLiteral(".ini");
    const QString besideProgram = Join(programFolder, perComputer);
    // A per-computer file beside the program marks a portable copy, which keeps using it.
    const bool portable = location.ProgramFolderWritable && platform::PathExists(besideProgram);
    // With no config folder this path is returned whether or not the file exists.
    if (location.ConfigFolder.isEmpty() || portable)
        return besideProgram;
    const QString inConfig = Join(location.ConfigFolder, perComputer);
    // A save gets this path even before the file exists; a load gets it only once it does.
    if (forWriting || platform::PathExists(inConfig))
        return inConfig;
    // Reached only when reading, and with a program folder that is not writable: in a writable one
    // the same file would have counted as portable above.
    if (platform::PathExists(besideProgram))
        return besideProgram;
    return Join(programFolder, base + QStringLiteral(".ini"));
}

// Provider 2 gives "#2", and so the section "Sensors#2"; provider 0 or below gives the plain
// section names.
QString ProviderSuffix(int provider)
{
    return provider <= 0 ? QString() : QStringLiteral("#") + QString::number(provider);
}

// Works on text alone and touches no file. Only keys written here change; everything else in
// `existing` is carried over, including the sections of other providers.
QByteArray SaveDashboardText(const QByteArray& existing, const DashboardParts& parts)
{
    IniFile ini = IniFile::FromText(existing);
    const QString p = ProviderSuffix(parts.Provider);
    TTileList& tiles = parts.Tiles;
    // These three sections are not erased first. After going from five tiles to three, Id3 and Id4
    // may remain, but Count keeps the reader from reaching them.
    ini.WriteInteger(kSensors + p, QStringLiteral("Count"), tiles.Count());
    for (int i = 0; i < tiles.Count(); ++i) {
        const TSensorFrame& tile = tiles.At(i);
        ini.WriteString(kSensors + p, TileKey(i), tile.SensorId);
        ini.WriteInteger(kDisplay + p, TileKey(i), tile.DisplayType);
        ini.WriteString(kTitles + p, TileKey(i), tile.CustomName);
    }
    WriteAlarms(ini, p, tiles);

    DashboardWindow& window = parts.Window;
    const QRect bounds = window.WindowBounds();
    // While the position is unknown, the file's earlier Left and Top stay as they are; the size is
    // written in either case.
    if (window.PositionKnown()) {
        ini.WriteInteger(kScreen, QStringLiteral("Left"), bounds.left());
        ini.WriteInteger(kScreen, QStringLiteral("Top"), bounds.top());
    }
    ini.WriteInteger(kScreen, QStringLiteral("Width"), bounds.width());
    ini.WriteInteger(kScreen, QStringLiteral("Height"), bounds.height());
    ini.WriteInteger(kScreen, QStringLiteral("Split"), window.TreeWidth());
    ini.WriteInteger(kScreen, QStringLiteral("State"), window.WindowStateNumber());
    ini.WriteInteger(kScreen, QStringLiteral("Theme"), parts.Theme.CurrentTheme);
    ini.WriteBool(kScreen, QStringLiteral("Tree"), window.TreeVisible());
    ini.WriteBool(kScreen, QStringLiteral("Clock"), window.TitleVisible());

    const ThemePalette& palette = parts.Theme.Palette();
    ini.WriteBool(kGeneral, QStringLiteral("AutoTheme"), parts.Theme.AutoSwitch());
    ini.WriteBool(kGeneral, QStringLiteral("UserTheme"), parts.Theme.CustomThemeActive);
    // Written whether or not the custom theme is on: loading hands the tile colour to the colour
    // dialog in both cases, and derives a theme from the two colours only with UserTheme set.
    ini.WriteInteger(kGeneral, QStringLiteral("CustomColor"), int(palette.TileColor));
    ini.WriteInteger(kGeneral, QStringLiteral("CustomPenCol"), int(palette.PenColor));

    ini.WriteInteger(kView, QStringLiteral("ToolbarPos"), window.SidePanelPlacement());
    ini.WriteBool(kView, QStringLiteral("Toolbar"), window.SidePanelVisible());
    return ini.ToText();
}

// Empty text is valid input: the window keeps its present values, no tiles are added and the
// custom theme is turned off.
void LoadDashboardText(const QByteArray& text, const DashboardParts& parts)
{
    DashboardWindow& window = parts.Window;
    ThemeController& theme = parts.Theme;
    TTileList& tiles = parts.Tiles;
    if (tiles.Count() > 0) {
        tiles.DeleteAll();
        tiles.ForgetArrangement();
    }
    const IniFile ini = IniFile::FromText(text);

    const QRect current = window.WindowBounds();
    window.SetWindowBounds(QRect(ini.ReadInteger(kScreen, QStringLiteral("Left"), current.left()),
                                 ini.ReadInteger(kScreen, QStringLiteral("Top"), current.top()),
                                 ini.ReadInteger(kScreen, QStringLiteral("Width"), current.width()),
                                 ini.ReadInteger(kScreen, QStringLiteral("Height"), current.height())));
    window.SetTreeWidth(ini.ReadInteger(kScreen, QStringLiteral("Split"), window.TreeWidth()));
    // The window offers only a toggle here, so it is called just when the wanted state differs
    // from the present one. A missing key reads as the present state and toggles nothing.
    if (ini.ReadBool(kScreen, QStringLiteral("Tree"), window.TreeVisible()) != window.TreeVisible())
        window.ToggleTree();
    if (ini.ReadBool(kScreen, QStringLiteral("Clock"), window.TitleVisible()) != window.TitleVisible())
        window.ToggleTitle();

    const QString p = ProviderSuffix(parts.Provider);
    // Count comes from a file anyone may have edited: -3 becomes 0, and a huge number becomes
    // kMaxDashboardTiles, so it cannot make the loop add tiles without end.
    const int count = std::clamp(ini.ReadInteger(kSensors + p, QStringLiteral("Count"), 0), 0, kMaxDashboardTiles);
    for (int i = 0; i < count; ++i) {
        const QString id = ini.ReadString(kSensors + p, TileKey(i), QString());
        TSensorFrame& tile = tiles.At(tiles.AddTile(-1));
        tile.BindSensor(id);
        // Only the low byte is kept: 258 becomes 2.
        tile.SetDisplayType(std::uint8_t(ini.ReadInteger(kDisplay + p, TileKey(i), 0) & 0xFF));
        tile.SetCustomName(ini.ReadString(kTitles + p, TileKey(i), QString()));
        // The identifier is passed along because a threshold saved without a unit needs it to tell
        // whether it is a temperature.
        tile.Alarm.SetSettings(ReadAlarm(ini, parts, i, id));
    }

    // A state number the window refuses is replaced by state 0; the panel placement below falls
    // back to 3 in the same way.
    if (!window.SetWindowStateNumber(ini.ReadInteger(kScreen, QStringLiteral("State"), window.WindowStateNumber())))
        window.SetWindowStateNumber(0);
    theme.ApplyPreset(ini.ReadInteger(kScreen, QStringLiteral("Theme"), theme.CurrentTheme));
    // Taken from CurrentTheme after the preset was applied, not from the number in the file, and
    // before custom colours may be derived over it.
    theme.FallbackTheme = theme.CurrentTheme;

    theme.SetAutoSwitch(ini.ReadBool(kGeneral, QStringLiteral("AutoTheme"), theme.AutoSwitch()));
    const auto customColor = TColor(ini.ReadInteger(kGeneral, QStringLiteral("CustomColor"), 0));
    window.SetColorDialogColor(customColor);
    const auto customPen = TColor(ini.ReadInteger(kGeneral, QStringLiteral("CustomPenCol"), 0));
    if (ini.ReadBool(kGeneral, QStringLiteral("UserTheme"), false))
        theme.DeriveCustom(customColor, customPen);
    else
        theme.CustomThemeActive = false;

    if (!window.SetSidePanelPlacement(ini.ReadInteger(kView, QStringLiteral("ToolbarPos"), window.SidePanelPlacement())))
        window.SetSidePanelPlacement(3);
    window.SetSidePanelVisible(ini.ReadBool(kView, QStringLiteral("Toolbar"), window.SidePanelVisible()));

    // Comes after the tree, title and side panel have their final state, so the buttons show what
    // was loaded.
    window.SyncToggleButtons();
    tiles.RestartArrangement();
}

QString SaveDashboard(const DashboardFileLocation& location, const DashboardParts& parts,
                      const platform::FileWriter& writer)
{
    const QString path = DashboardFileName(location, true);
    // What is in the file now is kept (other providers' tiles, unknown lines): a file that
    // cannot be read is never replaced.
    QByteArray existing;
    QString reason;
    if (!ReadForChange(location, path, &existing, &reason))
        return WriteFailure(path, reason);
    return WriteDashboardFile(path, SaveDashboardText(existing, parts), writer);
}

// A file that fails or is ignored does not stop the load: the old tiles still go and defaults take
// their place, while the returned message says why. An empty message means there was nothing to
// report.
QString LoadDashboard(const DashboardFileLocation& location, const DashboardParts& parts)
{
    const QString path = DashboardFileName(location, false);
    QByteArray text;
    QString reason;
    QString message;
    bool ignored = false;
    if (ReadDashboardSource(location, path, &text, &reason, &ignored) == platform::ReadStatus::Failed)
        message = QStringLiteral("Unable to read %1\n%2").arg(PathForMessage(path), reason);
    else if (ignored)
        message = IgnoredFileNotice(path);
    LoadDashboardText(text, parts);
    return message;
}

// Changes only the provider's Alarms section. `occurrence` counts from 0 among the saved tiles
// with the same sensor, because one sensor may have several tiles. No result means the file has no
// such tile, which is different from empty text.
std::optional<QByteArray> SaveTileAlarmText(const QByteArray& existing, int provider, const QString& sensorId,
                                            int occurrence, const AlarmSettings& alarm)
{
    IniFile ini = IniFile::FromText(existing);
    const QString p = ProviderSuffix(provider);
    const QString section = kAlarms + p;
    const int count = std::clamp(ini.ReadInteger(kSensors + p, QStringLiteral("Count"), 0), 0, kMaxDashboardTiles);
    int position = -1;
    // `seen` grows only on a matching identifier, since && skips the increment otherwise. With
    // saved tiles A, B, a and occurrence 1, tile 0 matches with seen 0 and is passed over, tile 1
    // does not match, and tile 2 matches with seen 1, so position is 2.
    for (int i = 0, seen = 0; i < count && position < 0; ++i) {
        if (ini.ReadString(kSensors + p, TileKey(i), QString()).compare(sensorId, Qt::CaseInsensitive) == 0
            && seen++ == occurrence)
            position = i;
    }
    if (position < 0)
        return std::nullopt;
    // the section written anew as WriteAlarms writes it, the other saved tiles' alarms as they are
    std::vector<AlarmSettings> alarms;
    // All alarms must be read before the section is erased below, as they come from the same
    // IniFile.
    alarms.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        alarms.push_back(i == position ? alarm : ReadStoredAlarm(ini, section, i));
    ini.EraseSection(section);
    for (int i = 0; i < count; ++i)
        WriteAlarm(ini, section, i, alarms[std::size_t(i)]);
    return ini.ToText();
}

// Saves one tile's alarm without saving the rest of the screen, whose tiles may have been moved,
// added or removed since the file was written. That is why the tile is looked up by sensor and
// occurrence, not by its position on screen.
QString SaveTileAlarm(const DashboardFileLocation& location, int provider, TTileList& tiles, const TSensorFrame& tile,
                      const platform::FileWriter& writer, bool* written)
{
    // An empty return covers both "saved" and "nothing to save"; only this flag tells them apart.
    if (written)
        *written = false;
    int occurrence = 0;
    int position = 0;
    // The tile is found by its address, and only equal identifiers before it are counted, giving
    // the number that SaveTileAlarmText looks for.
    for (; position < tiles.Count() && &tiles.At(position) != &tile; ++position) {
        if (tiles.At(position).SensorId.compare(tile.SensorId, Qt::CaseInsensitive) == 0)
            ++occurrence;
    }
    if (position == tiles.Count() || tile.SensorId.isEmpty())
        return QString();  // gone, or no sensor: nothing the file could hold

    const QString path = DashboardFileName(location, true);
    QByteArray existing;
    QString reason;
    if (!ReadForChange(location, path, &existing, &reason))
        return WriteFailure(path, reason);
    if (!platform::PathExists(path)) {
        // the tiles on screen came from the file read at start-up (a shared one, on first use)
        const QString readFrom = DashboardFileName(location, false);
        // The text read here replaces the empty one, so the first save writes a full copy of that
        // file, with the new alarm, to the computer's own path; the file it came from is not
        // changed.
        if (readFrom != path && !ReadForChange(location, readFrom, &existing, &reason))
            return QStringLiteral("Unable to read %1\n%2").arg(PathForMessage(readFrom), reason);
    }
    const std::optional<QByteArray> text =
        SaveTileAlarmText(existing, provider, tile.SensorId, occurrence, tile.Alarm.Settings());
    // The tile is on screen but not in the saved list, so the file is left alone and `written`
    // stays false.
    if (!text)
        return QString();
    const QString error = WriteDashboardFile(path, *text, writer);
    if (written)
        *written = error.isEmpty();
    return error;
}

} // namespace gaugeloft
