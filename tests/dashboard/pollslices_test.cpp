/*
 * Checks ticks and detections whose work is spread over several slices. With window.slices on, the
 * rest of the work is queued in window.later, so a test can look at the state in between and then
 * finish it with RunLater. A detection shows its tree only when it is complete, while a refresh
 * changes the records in place, slice by slice. The `ended` list receives an outcome when a tick
 * finishes, which shows that a skipped or abandoned tick reports no end.
 */
#include "pollfixture.h"

#include "support/treeoutline.h"

// A tick over a very large tree goes on in slices from the event loop, so the
// window stays responsive; these tests make every slice as short as it can be
// and run the slices by hand.

namespace gaugeloft::testing::poll {
namespace {

// 3 machines of `perMachine` temperatures each, every value moved by `shift`.
Snapshot LargeSnapshot(int perMachine, double shift)
{
    // Values repeat every 40 sensors, from 30 to 69 before the shift. Sensor 1999 has 1999 % 40 =
    // 39 and so reads 69, or 69.5 with a shift of 0.5.
    Snapshot s;
    for (int m = 0; m < 3; ++m) {
        const QString machine = QStringLiteral("/lpc/chip/%1").arg(m);
        s.hardware.append(HardwareItem(QStringLiteral("Chip %1").arg(m), machine, "SuperIO"));
        for (int i = 0; i < perMachine; ++i)
            s.sensors.append(SensorItem(QStringLiteral("Temperature #%1").arg(i),
                machine + QStringLiteral("/temperature/%1").arg(i), machine, "Temperature", 30 + i % 40 + shift));
    }
    return s;
}

constexpr int kPerMachine = 2000;  // 6000 sensors: several slices of the least a slice does
// The very last sensor written, so it is still unread after the first slice. Its number is
// kPerMachine - 1 and has to change with that constant.
const QString kLast = QStringLiteral("/lpc/chip/2/temperature/1999");

class PollSlices : public PollFixture {
protected:
    PollSlices()
    {
        window.slices = true;
        // With no time allowed, a slice stops after the least amount of work it must do, which
        // makes the split independent of the machine's speed.
        cycle.SliceMs = 0;
        cycle.onTickEnded = [this](PollOutcome outcome) { ended << outcome; };
    }
    QList<PollOutcome> ended;
};

TEST_F(PollSlices, DetectionBuildsTheTreeApartAndShowsItWhole)
{
    Write(LargeSnapshot(kPerMachine, 0));
    struct Observer : TreeObserver {
        int rebuilt = 0;
        void TreeRebuilt() override { ++rebuilt; }
    } observer;
    tree.SetObserver(&observer);

    Tick();
    // The outcome is known as soon as the tick returns, but onTickEnded has to wait for the last
    // slice.
    EXPECT_EQ(lastOutcome, PollOutcome::Detected);
    EXPECT_TRUE(cycle.UnderWay());
    EXPECT_TRUE(tree.IsEmpty()) << "nothing half built is shown";
    EXPECT_EQ(observer.rebuilt, 0);
    EXPECT_FALSE(window.pollTimerRunning) << "no poll while detection goes on";
    EXPECT_TRUE(ended.isEmpty());

    EXPECT_GE(window.RunLater(), 2);
    EXPECT_FALSE(cycle.UnderWay());
    EXPECT_EQ(observer.rebuilt, 1) << "put in place in one go";
    EXPECT_EQ(tree.NodeCount(), 1 + 3 + 3 + 3 * kPerMachine) << "group, chips, type groups, sensors";
    // Names are compared as text, so #1999 sorts before #999 and the last child is number 999. Its
    // value is 30 + 999 % 40 = 69.
    EXPECT_EQ(tree.TopLevel(0)->Child(2)->Child(0)->Child(kPerMachine - 1)->Text(), "Temperature #999: 69.0 'C")
        << "sorted by text";
    EXPECT_EQ(ended, QList<PollOutcome>({ PollOutcome::Detected }));
    EXPECT_TRUE(window.pollTimerRunning);
    EXPECT_TRUE(window.animationTimerRunning);
    EXPECT_EQ(tiles.Count(), 1) << "the rest of the tick ran after the last slice";
    EXPECT_TRUE(window.windowVisible);
    tree.SetObserver(nullptr);
}

TEST_F(PollSlices, ReadingsGoOnInSlicesAndAPollMeanwhileIsSkipped)
{
    Write(LargeSnapshot(kPerMachine, 0));
    Tick();
    window.RunLater();
    ended.clear();
    Write(LargeSnapshot(kPerMachine, 0.5));

    Tick();
    EXPECT_EQ(lastOutcome, PollOutcome::Refreshed);
    ASSERT_TRUE(cycle.UnderWay());
    EXPECT_EQ(Record(kLast)->Value, 69) << "the last sensor waits for a later slice";
    EXPECT_FALSE(window.animationTimerRunning);

    const int enumerations = hub.source.enumerations;
    // The skipped poll must not even reach the provider, which the unchanged enumeration count
    // confirms.
    EXPECT_TRUE(Tick().isEmpty()) << "a poll while the tick goes on does nothing";
    EXPECT_EQ(hub.source.enumerations, enumerations);

    window.RunLater();
    EXPECT_FALSE(cycle.UnderWay());
    EXPECT_EQ(Record(kLast)->Value, 69.5);
    EXPECT_EQ(Node(kLast)->Text(), "Temperature #1999: 69.5 'C");
    EXPECT_EQ(ended, QList<PollOutcome>({ PollOutcome::Refreshed }))
        << "one end for the tick, none for the skipped poll";
    EXPECT_TRUE(window.animationTimerRunning);
}

TEST_F(PollSlices, ATickGivenUpByADetectionOrANewProviderEndsNothingLater)
{
    Write(LargeSnapshot(kPerMachine, 0));
    Tick();
    window.RunLater();
    ended.clear();

    // a detection asked for in the middle of a tick
    Write(LargeSnapshot(kPerMachine, 0.5));
    Tick();
    ASSERT_TRUE(cycle.UnderWay());
    bool detected = false;
    // The callback reports the end of this detection. Slices of the abandoned tick may still be in
    // the queue, and they must not report an end when they run.
    cycle.Detect([&] { detected = true; });
    window.RunLater();
    EXPECT_TRUE(detected);
    EXPECT_TRUE(ended.isEmpty()) << "the tick given up never ends";
    EXPECT_EQ(Node(kLast)->Text(), "Temperature #1999: 69.5 'C");

    // the provider's readers made anew between two slices
    Tick();
    ASSERT_TRUE(cycle.UnderWay());
    // The rest of the tick would rely on readers that have been replaced, so it is given up. Both
    // timers must still be running afterwards, or polling would stop for good.
    provider.SetupProvider(1);
    window.RunLater();
    EXPECT_FALSE(cycle.UnderWay());
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(window.pollTimerRunning);
    EXPECT_TRUE(window.animationTimerRunning);
}

// A fleet: many machines of a few types, one sensor each.
Snapshot FleetSnapshot(int machines)
{
    static const char* const kTypes[] = {"SuperIO", "CPU", "RAM"};
    Snapshot s;
    for (int m = 0; m < machines; ++m) {
        const QString machine = QStringLiteral("/fleet/%1").arg(m);
        // The types alternate from machine to machine, so items of one type are spread over many
        // slices and have to find the group an earlier slice made.
        s.hardware.append(HardwareItem(QStringLiteral("Machine %1").arg(m), machine, kTypes[m % 3]));
        s.sensors.append(SensorItem(QStringLiteral("Temperature"), machine + QStringLiteral("/temperature/0"), machine,
                                    "Temperature", 40 + m % 20));
    }
    return s;
}


TEST_F(PollSlices, AFleetsHardwareItemsTakeSlicesAndMakeTheTreeBuiltAtOnce)
{
    constexpr int kMachines = 600;  // many times the items the least hardware slice adds
    Write(FleetSnapshot(kMachines));
    // The tree is first built in one go to serve as the reference for the sliced build of the same
    // file.
    window.slices = false;
    Tick();
    const QStringList atOnce = testing::TreeOutline(tree);
    ASSERT_EQ(atOnce.size(), 3 + kMachines * 3) << "type groups; machines with a sensor group and a sensor";

    window.slices = true;
    cycle.Detect();
    // The division is a whole-number one: 600 / 64 gives 9 slices as the lower bound.
    EXPECT_GE(window.RunLater(), kMachines / 64) << "the hardware items alone take that many slices";
    EXPECT_EQ(testing::TreeOutline(tree), atOnce) << "one group per type, whatever slice its items came in";
}

TEST_F(PollSlices, AUsualTreeIsDoneInOneSlice)
{
    // Even with SliceMs at 0 the small default snapshot fits into the least a slice does, so
    // nothing is queued.
    Tick();
    EXPECT_FALSE(cycle.UnderWay());
    Tick();
    EXPECT_FALSE(cycle.UnderWay());
    EXPECT_TRUE(window.later.empty());
    EXPECT_EQ(ended, QList<PollOutcome>({ PollOutcome::Detected, PollOutcome::Refreshed }));
}

}  // namespace
}  // namespace gaugeloft::testing::poll
