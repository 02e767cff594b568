// A tile waiting for its sensor tells which one, in its tip and to a screen reader.

#include "dashboard/tilelist.h"
#include "support/tilefakes.h"
#include "ui/tiles/tilewidget.h"

#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

class TileWaiting : public ::testing::Test {
protected:
    TSensorFrame& NewTile() { return tiles.At(tiles.AddTile(-1)); }

    testing::QuietTileHost host;
    testing::QuietTileView view;
    TTileList tiles {host, view};
};

TEST_F(TileWaiting, TheTipAndDescriptionNameTheSensorAwaited)
{
    struct Case {
        const char* label;
        const char* customName;
        const char* shownName;  // the sensor's name the tile showed before it went; null: never shown
        QString named;
    };
    const Case cases[] = {
        {"loaded, never shown", "", nullptr, "/lpc/nct6798d/temperature/2"},
        {"loaded with a title of its own", "Pump", nullptr, "\"Pump\" (/lpc/nct6798d/temperature/2)"},
        {"shown, then gone", "", "CPU Core #2", "\"CPU Core #2\" (/lpc/nct6798d/temperature/2)"},
        {"shown with a title of its own", "Pump", "CPU Core #2", "\"Pump\" (/lpc/nct6798d/temperature/2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TSensorFrame& tile = NewTile();
        TileWidget widget(tile, tiles);
        // as the dashboard file loads a tile whose sensor is not in the tree
        tile.BindSensor(QStringLiteral("/lpc/nct6798d/temperature/2"));
        tile.SetCustomName(QString::fromUtf8(c.customName));
        if (c.shownName) {
            tile.Title.Text = QString::fromUtf8(c.shownName);
            tile.Value.Text = QStringLiteral("...");
        }
        tile.RefreshTile();
        ASSERT_TRUE(tile.Waiting());
        EXPECT_EQ(widget.toolTip(), QStringLiteral("Waiting for a reading of the sensor %1.").arg(c.named));
        EXPECT_TRUE(widget.accessibleDescription().startsWith(QStringLiteral("waiting for a reading of ") + c.named))
            << widget.accessibleDescription().toStdString();
        if (*c.customName) {
            EXPECT_EQ(tile.Subtitle.Text, QString::fromUtf8(c.customName)) << "the saved title stays";
        }
    }

    TSensorFrame& empty = NewTile();
    TileWidget widget(empty, tiles);
    empty.OnChanged();
    EXPECT_TRUE(widget.toolTip().contains("select a sensor in the tree first")) << "an empty tile waits for nothing";
}

} // namespace
} // namespace gaugeloft
