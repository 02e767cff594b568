/*
 * Fills a fake source with hardware and sensors, runs detection on it and checks the tree that
 * results, either as a whole outline or node by node. Detect sets up the provider and builds the
 * tree; Poll queries the source again and refreshes the records and texts of the nodes that are
 * already there, so it comes after Detect. The fixture's tile list feeds detection, and both
 * operations leave their messages in the fixture's caption list. Changing the source between the
 * calls imitates a provider whose data changes.
 */
#include "support/fakesource.h"

#include "sensors/detection.h"
#include "platform/numberformat.h"
#include "sensors/provider.h"
#include "sensors/typetables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace gaugeloft {
namespace {

using testing::FakeHub;
using testing::FakeSource;
using testing::Hardware;
using testing::Sensor;

// Entry 0 is also the provider that Detect sets up, so the fake source has to be registered under
// this name to be found.
const QString kLocal = QString::fromLatin1(kProviders[0].sourceName);

// Renders the tree one node per line, indented by level, for whole-tree comparisons.
QString Outline(HardwareTree& tree)
{
    QString out;
    for (int position = 0; position < tree.NodeCount(); ++position) {
        const TreeNode* node = tree.NodeAt(position);
        // A node's depth is the number of its ancestors, so top-level groups are not indented.
        int depth = 0;
        for (const TreeNode* p = node->Parent(); p; p = p->Parent())
            ++depth;
        out += QString(depth * 2, ' ') + node->Text() + QStringLiteral(" [%1]\n").arg(node->ImageIndex());
    }
    return out;
}

class Detection : public ::testing::Test {
protected:
    // The number separators are global state and one test changes them. Setting them back here
    // keeps the expected texts independent of the order of the tests.
    Detection() { NumberLocale::SetCurrent(NumberLocale {}); }

    // May be called again in one test; the tree is then built anew from what the source holds at
    // that moment.
    void Detect()
    {
        provider.SetupProvider(0);
        DetectionContext context;
        context.animationSteps = 24;
        context.hasTile = [this](const QString& id) { return tiles.contains(id, Qt::CaseInsensitive); };
        context.caption = [this](const QString& message) { captions << message; };
        DetectTree(tree, *provider.HardwareReader, *provider.SensorReader, context);
    }

    // The query comes first, so that the refresh works with the source's present values and not
    // with those of the last query.
    void Poll(bool fahrenheit = false)
    {
        provider.SensorReader->Requery();
        RefreshTreeReadings(tree, *provider.SensorReader, fahrenheit,
                            [this](const QString& message) { captions << message; });
    }

    // The order of these members matters: the source is a reference into the hub and the provider
    // is constructed from it, so the hub has to come first.
    FakeHub hub;
    FakeSource& source = hub.source(kLocal);
    ProviderState provider {hub};
    HardwareTree tree;
    QStringList tiles;
    QStringList captions;
};

TEST_F(Detection, BuildsGroupedSortedTree)
{
    source.hardware = {
        Hardware("Generic Memory", "/ram", "", "RAM"),
        Hardware("Intel Core i7", "/intelcpu/0", "", "CPU"),
        Hardware("NVIDIA GeForce", "/nvidiagpu/0", "", "GpuNvidia"),
        Hardware("Radeon", "/atigpu/0", "", "GpuAti"),
    };
    source.sensors = {
        Sensor("CPU Core #2", "/intelcpu/0/load/2", "/intelcpu/0", "Load", 40.0),
        Sensor("CPU Total", "/intelcpu/0/load/0", "/intelcpu/0", "Load", 57.5),
        Sensor("CPU Core #1", "/intelcpu/0/clock/1", "/intelcpu/0", "Clock", 3600.0),
        Sensor("CPU Core #1", "/intelcpu/0/load/1", "/intelcpu/0", "load", 20.0),
        Sensor("Memory", "/ram/load/0", "/ram", "Load", 33.3),
        Sensor("GPU Core", "/nvidiagpu/0/temperature/0", "/nvidiagpu/0", "Temperature", 45.25),
    };
    // In another case than the sensor's identifier. The sensor with a tile gets image 10 where the
    // others have 9.
    tiles = {"/INTELCPU/0/LOAD/0"};
    Detect();
    EXPECT_EQ(Outline(tree),
              "CPU [6]\n"
              "  Intel Core i7 [6]\n"
              "    Clock [7]\n"
              "      CPU Core #1: 3.60 GHz [9]\n"
              "    Load [7]\n"
              "      CPU Core #1: 20% [9]\n"
              "      CPU Core #2: 40% [9]\n"
              "      CPU Total: 58% [10]\n"
              "GpuNvidia [3]\n"
              "  NVIDIA GeForce [3]\n"
              "    Temperature [7]\n"
              "      GPU Core: 45.3 'C [9]\n"
              "  Radeon [3]\n"
              "RAM [5]\n"
              "  Generic Memory [5]\n"
              "    Load [7]\n"
              "      Memory: 33% [9]\n");
    EXPECT_TRUE(captions.isEmpty());
}

TEST_F(Detection, RecordsCarryIdentityAndTheWholeFirstReading)
{
    source.hardware = {Hardware("Board", "/mainboard", "", "Mainboard")};
    source.sensors = {Sensor("Fan #1", "/mainboard/fan/1", "/mainboard", "Fan", 1200.0, 900.0, 1500.0)};
    Detect();
    // Identifiers are found whatever their case.
    const TreeNode* hardware = tree.NodeByIdentifier("/MAINBOARD");
    ASSERT_NE(hardware, nullptr);
    EXPECT_FALSE(hardware->Data()->IsSensor);
    EXPECT_EQ(hardware->Data()->TypeName, "Mainboard");
    const TSensorData* fan = tree.NodeByIdentifier("/mainboard/fan/1")->Data();
    EXPECT_TRUE(fan->IsSensor);
    EXPECT_EQ(fan->Parent, "/mainboard");
    EXPECT_EQ(fan->TypeName, "Fan");
    EXPECT_EQ(fan->Value, 1200.0);
    EXPECT_EQ(fan->Steps, 24);
    // One animation step is the value divided by the number of steps, here 50.
    EXPECT_EQ(fan->Step, 1200.0 / 24);
    // whoever reads the records before the first poll gets the type, the unit and the range
    EXPECT_EQ(fan->Min, 900.0);
    EXPECT_EQ(fan->Max, 1500.0);
    EXPECT_EQ(fan->TypeIndex, stFan);
    EXPECT_EQ(fan->StatedUnit().Text, "RPM");
}

// Covers the parents a source can name. The board's chip moves below it. An item that names
// itself, or a parent nobody has, stays in its type's group. The two loop items name each other:
// Loop A goes below Loop B, and B cannot then go below its own descendant, so it stays at group
// level, where Storage shares the slot of HDD.
TEST_F(Detection, HardwareMovesBelowItsParentAndEmptyGroupsGo)
{
    source.hardware = {
        Hardware("Board", "/mainboard", "", "Mainboard"),
        Hardware("NCT6798D", "/lpc/nct6798d", "/mainboard", "SuperIO"),
        Hardware("Self", "/self", "/self", "Psu"),
        Hardware("Loop A", "/loop/a", "/loop/b", "HDD"),
        Hardware("Loop B", "/loop/b", "/loop/a", "Storage"),
        Hardware("Orphan", "/orphan", "/nowhere", "RAM"),
    };
    Detect();
    EXPECT_EQ(Outline(tree),
              "HDD [4]\n"
              "  Loop B [4]\n"
              "    Loop A [4]\n"
              "Mainboard [1]\n"
              "  Board [1]\n"
              "    NCT6798D [2]\n"
              "Psu [12]\n"
              "  Self [12]\n"
              "RAM [5]\n"
              "  Orphan [5]\n");
    // A parent that received hardware is open, so the moved item can be seen.
    EXPECT_TRUE(tree.NodeByIdentifier("/mainboard")->Expanded());
    EXPECT_EQ(tree.NodeAt(tree.FindGroupNode(u"SuperIO"))->Data()->Identifier, "/lpc/nct6798d")
        << "the group went with its only item, so the item itself is the first node of its slot";
}

// The lost sensor names hardware that is not in the list, so there is no node to hang it on. The
// other two spell their type differently but land in one group.
TEST_F(Detection, SensorsWithoutHardwareAreLeftOutAndTypeGroupsIgnoreCase)
{
    source.hardware = {Hardware("Disk", "/hdd/0", "", "HDD")};
    source.sensors = {
        Sensor("Temperature", "/hdd/0/temperature/0", "/hdd/0", "Temperature", 35.0),
        Sensor("Airflow", "/hdd/0/temperature/1", "/hdd/0", "TEMPERATURE", 30.0),
        Sensor("Lost", "/gone/0", "/gone", "Load", 1.0),
    };
    Detect();
    const TreeNode* disk = tree.NodeByIdentifier("/hdd/0");
    ASSERT_EQ(disk->ChildCount(), 1);
    EXPECT_EQ(disk->Child(0)->ChildCount(), 2);
    EXPECT_EQ(tree.FindNodeByIdentifier("/gone/0"), -1);
}

// The source lists its items in an order other than the displayed one, so a lookup that answered
// with source positions would fail. The two sensors' identifiers differ only in case and count as
// duplicates.
TEST_F(Detection, LookupsAnswerWithDisplayPositions)
{
    source.hardware = {Hardware("B", "/b", "", "CPU"), Hardware("A", "/a", "", "CPU"),
                       Hardware("", "", "", "Weird")};
    source.sensors = {Sensor("x", "/dup", "/b", "Load", 1.0), Sensor("y", "/DUP", "/a", "Load", 2.0)};
    Detect();
    // CPU(0) A(1) Load(2) y(3) B(4) Load(5) x(6) Weird(7) ""(8)
    EXPECT_EQ(tree.FindNodeByIdentifier("/b"), 4);
    EXPECT_EQ(tree.FindNodeByIdentifier("/dup"), 3) << "duplicates: the first in display order";
    EXPECT_EQ(tree.FindNodeByIdentifier(""), -1) << "even though a record has an empty identifier";
    EXPECT_EQ(tree.FindGroupNode(u"cpu"), 0);
    EXPECT_EQ(tree.FindGroupNode(u"Unheard"), 7) << "unknown types share slot 0";
    // The answer is a row among the parent's children, not a display position: Load is row 0 below
    // A although it is at position 2 in the tree.
    EXPECT_EQ(HardwareTree::FindChildByText(tree.NodeAt(1), u"LOAD"), 0);
    EXPECT_EQ(HardwareTree::FindChildByText(tree.NodeAt(1), u"Fan"), -1);
}

TEST_F(Detection, NoProviderOrAnEmptyOneGivesAnEmptyTree)
{
    Detect();
    EXPECT_TRUE(tree.IsEmpty());
    source.hardware = {Hardware("A", "/a", "", "CPU")};
    Detect();
    EXPECT_FALSE(tree.IsEmpty());
    // The hardware list is left filled, so the empty tree comes from the stopped source alone. The
    // nodes of the detection before must be gone as well.
    source.running = false;
    Detect();
    EXPECT_TRUE(tree.IsEmpty());
}

// An unknown type has no unit or format of its own: 1234.56 is shown with one decimal and the
// thousands separator, as 1,234.6.
TEST_F(Detection, UnknownSensorTypeShowsABareReadingAndACaption)
{
    source.hardware = {Hardware("Pump", "/aqua/0", "", "Aquacomputer")};
    source.sensors = {Sensor("Conductivity", "/aqua/0/c/0", "/aqua/0", "Conductivity", 1234.56)};
    Detect();
    EXPECT_EQ(tree.NodeByIdentifier("/aqua/0/c/0")->Text(), "Conductivity: 1,234.6");
    // Counted before the poll, which reports the unknown type again.
    ASSERT_EQ(captions.size(), 1);
    EXPECT_EQ(captions[0], "Unknown sensor type: Conductivity");
    Poll();
    // The poll records 10 as the index of a type that is not known.
    EXPECT_EQ(tree.NodeByIdentifier("/aqua/0/c/0")->Data()->TypeIndex, 10);
}

// Both sensors have the same numbers, so the difference comes from their type: 50, 30 and 70
// degrees become 122, 86 and 158, while the load keeps its values even though Fahrenheit was asked
// for.
TEST_F(Detection, PollFillsRecordsAndConvertsTemperaturesAndTheirTexts)
{
    source.hardware = {Hardware("CPU", "/cpu", "", "CPU")};
    source.sensors = {Sensor("Package", "/cpu/t/0", "/cpu", "Temperature", 50.0, 30.0, 70.0),
                      Sensor("Total", "/cpu/l/0", "/cpu", "Load", 50.0, 30.0, 70.0)};
    Detect();
    Poll(true);
    const TSensorData* temperature = tree.NodeByIdentifier("/cpu/t/0")->Data();
    EXPECT_EQ(temperature->Value, 122.0);
    EXPECT_EQ(temperature->Min, 86.0);
    EXPECT_EQ(temperature->Max, 158.0);
    EXPECT_EQ(temperature->TypeIndex, 3);
    EXPECT_TRUE(temperature->Fahrenheit);
    EXPECT_EQ(tree.NodeByIdentifier("/cpu/t/0")->Text(), "Package: 122 'F");
    const TSensorData* load = tree.NodeByIdentifier("/cpu/l/0")->Data();
    EXPECT_EQ(load->Value, 50.0);
    EXPECT_EQ(load->Max, 70.0);
    EXPECT_FALSE(load->Fahrenheit);
    EXPECT_EQ(tree.NodeByIdentifier("/cpu/l/0")->Text(), "Total: 50%");
}

// A poll formats a sensor's text again only when something it is made of changed: the
// value, the name, the type or the number separators. Each step below changes one of them
// (or nothing) and polls.
TEST_F(Detection, PollTextsFollowEveryPartOfTheReading)
{
    source.hardware = {Hardware("CPU", "/cpu", "", "CPU")};
    source.sensors = {Sensor("Total", "/cpu/l/0", "/cpu", "Temperature", 50.0)};
    Detect();
    struct Step {
        const char* what;
        std::function<void()> change;
        QString text;
        int unknownCaptions;  // captions for an unknown type at this poll
    };
    // Makes a change that replaces the whole sensor list but keeps the identifier, so the poll
    // still finds the node. The arguments are captured by copy because the change runs long after
    // this call.
    const auto sensor = [this](const char* name, const char* type, double value) {
        return [=, this] { source.sensors = {Sensor(name, "/cpu/l/0", "/cpu", type, value)}; };
    };
    // Taken once and used for all steps: a poll has to update this node in place and must not
    // replace it.
    TreeNode* node = tree.NodeByIdentifier("/cpu/l/0");
    // The steps build on one another and cannot be reordered. The separators set in the middle
    // stay, so 51.25 is shown as 51,3 from then on and the last reading is 52,0. While the type is
    // unknown, each poll gives the caption, even if the text stays the same. A text set from
    // outside is replaced at the next poll although the reading did not change, and NaN stands for
    // no reading.
    const Step steps[] = {
        {"first poll", [] {}, "Total: 50.0 'C", 0},
        {"nothing changed", [] {}, "Total: 50.0 'C", 0},
        {"the value", sensor("Total", "Temperature", 51.25), "Total: 51.3 'C", 0},
        {"the name", sensor("All", "Temperature", 51.25), "All: 51.3 'C", 0},
        {"the separators", [] { NumberLocale::SetCurrent({QStringLiteral("."), QStringLiteral(",")}); },
         "All: 51,3 'C", 0},
        {"the type, to one the program does not know", sensor("All", "Conductivity", 51.25), "All: 51,3", 1},
        {"nothing changed, the type still unknown", [] {}, "All: 51,3", 1},
        {"the text set by someone else", [&] { tree.SetText(node, QStringLiteral("stale")); }, "All: 51,3", 1},
        {"no reading", sensor("All", "Temperature", std::nan("")), "All: ...", 0},
        {"still no reading", [] {}, "All: ...", 0},
        {"a reading again", sensor("All", "Temperature", 52.0), "All: 52,0 'C", 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Drops the messages of detection and of earlier polls, so the count below belongs to this
        // poll alone.
        captions.clear();
        Poll();
        EXPECT_EQ(node->Text(), step.text);
        EXPECT_EQ(captions.count("Unknown sensor type: Conductivity"), step.unknownCaptions);
    }
}

// The second detection brings the same hardware back, but as a new node. The remembered pointer
// would refer to the deleted one, so it has to become null.
TEST_F(Detection, RememberedNodeIsForgottenWhenTheTreeIsCleared)
{
    source.hardware = {Hardware("CPU", "/cpu", "", "CPU")};
    Detect();
    tree.RememberNode(tree.NodeByIdentifier("/cpu"));
    Detect();
    EXPECT_EQ(tree.RememberedNode(), nullptr);
}

} // namespace
} // namespace gaugeloft
