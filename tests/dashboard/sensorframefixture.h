#pragma once

// A tile world with a processor item, and fresh tiles at the end of its dashboard.

#include "dashboard/tilefixture.h"
#include "platform/numberformat.h"

#include <gtest/gtest.h>

namespace gaugeloft::testing {

class SensorFrameFixture : public ::testing::Test {
protected:
    SensorFrameFixture()
    {
        NumberLocale::SetCurrent(NumberLocale {});
        cpu = world.host.AddHardware("Intel Core i7", "/intelcpu/0");
    }

    // A fresh tile at the end of the dashboard, bound to `identifier` when given.
    TSensorFrame& NewTile(const QString& identifier = {})
    {
        TSensorFrame& tile = world.tiles.At(world.tiles.AddTile(-1));
        if (!identifier.isEmpty())
            tile.BindSensor(identifier);
        return tile;
    }

    TileWorld world;
    TreeNode* cpu = nullptr;
};

} // namespace gaugeloft::testing
