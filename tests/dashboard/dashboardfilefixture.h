/*
 * Provides an in-memory window, a theme view that draws nothing, and a Dashboard that joins them
 * to a real theme controller and tile world. Tests set plain fields, pass Parts to the save or
 * load functions, then read the fields back. The window counts its toggle and sync calls, so a
 * test can also see how often the loader acted. The parts refer into the Dashboard, which must
 * outlive them.
 */
#pragma once

// A window, its theme and a tile world over a small tree, as the dashboard file sees them.

#include "dashboard/dashboardfile.h"
#include "dashboard/tilefixture.h"

namespace gaugeloft::testing {

// The starting values act as the window's defaults: a test that expects a setting to be left alone
// compares against them.
class FakeWindow : public DashboardWindow {
public:
    QRect bounds {100, 80, 792, 449};
    int treeWidth = 149;
    bool treeVisible = true;
    bool titleVisible = true;
    int state = 0;
    int placement = 3;
    bool sidePanel = true;
    TColor dialogColor = 0;
    int treeToggles = 0, titleToggles = 0, syncs = 0;

    QRect WindowBounds() const override { return bounds; }
    void SetWindowBounds(const QRect& r) override { bounds = r; }
    int TreeWidth() const override { return treeWidth; }
    void SetTreeWidth(int width) override { treeWidth = width; }
    bool TreeVisible() const override { return treeVisible; }
    void ToggleTree() override { treeVisible = !treeVisible, ++treeToggles; }
    bool TitleVisible() const override { return titleVisible; }
    void ToggleTitle() override { titleVisible = !titleVisible, ++titleToggles; }
    int WindowStateNumber() const override { return state; }
    // Accepts 0 to 2 and otherwise returns false with the state unchanged, which lets a test see
    // what the loader does when a value is refused. SetSidePanelPlacement does the same with 3 and
    // 4.
    bool SetWindowStateNumber(int s) override
    {
        if (s < 0 || s > 2)
            return false;
        state = s;
        return true;
    }
    int SidePanelPlacement() const override { return placement; }
    bool SetSidePanelPlacement(int p) override
    {
        if (p != 3 && p != 4)
            return false;
        placement = p;
        return true;
    }
    bool SidePanelVisible() const override { return sidePanel; }
    void SetSidePanelVisible(bool visible) override { sidePanel = visible; }
    void SetColorDialogColor(TColor color) override { dialogColor = color; }
    void SyncToggleButtons() override { ++syncs; }
    bool PositionKnown() const override { return positionKnown; }
    // Set to false to act as a window system that does not tell where a window is.
    bool positionKnown = true;
};

// Keeps the last caption, since that is where the state of the automatic theme switch can be read.
class NullThemeView : public ThemeView {
public:
    void PaintSurfaces() override {}
    void ShowAutoSwitch(bool) override {}
    void SetCaption(const QString& text) override { caption = text; }
    QString caption;
};

// A window, its theme and a tile world over a small tree with three sensors.
struct Dashboard {
    // The tree is filled before any tile is bound, so tiles for these three identifiers find their
    // sensor at once.
    Dashboard()
    {
        theme.WindowCreated();
        TreeNode* cpu = world.host.AddHardware("CPU Package", "/cpu/0");
        world.host.AddSensor(cpu, "Core #1", "/cpu/0/temperature/0", "Temperature", 50, 30, 80);
        world.host.AddSensor(cpu, "Core #2", "/cpu/0/temperature/1", "Temperature", 51, 30, 80);
        world.host.AddSensor(cpu, "Load", "/cpu/0/load/0", "Load", 12, 0, 100);
    }
    // A provider other than 0 selects that provider's own sections in the file.
    DashboardParts Parts(int provider = 0) { return {window, theme, world.tiles, provider, fahrenheit, &world.host.tree}; }
    void AddTile(const QString& id, int type = dtText, const QString& name = QString())
    {
        // AddTile returns the new tile's index, which is looked up at once. An empty name leaves
        // the tile without a custom one.
        TSensorFrame& tile = world.tiles.At(world.tiles.AddTile(-1));
        tile.BindSensor(id);
        tile.SetDisplayType(std::uint8_t(type));
        if (!name.isEmpty())
            tile.SetCustomName(name);
    }
    QStringList Ids()
    {
        QStringList ids;
        for (int i = 0; i < world.tiles.Count(); ++i)
            ids << world.tiles.At(i).SensorId;
        return ids;
    }

    bool fahrenheit = false;  // the unit temperatures are shown in
    FakeWindow window;
    NullThemeView view;
    // The controller is built with the view, so view has to stay declared above it: members are
    // constructed in the order of their declaration.
    ThemeController theme {view};
    TileWorld world;
};

} // namespace gaugeloft::testing
