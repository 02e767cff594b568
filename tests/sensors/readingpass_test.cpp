// What a readings pass leaves in the records and the tree texts: no reading is no reading (not
// 0), and the Fahrenheit option reaches every record, its unit and its text at the next pass.

#include "support/fakesource.h"

#include "platform/numberformat.h"
#include "sensors/detection.h"
#include "sensors/provider.h"
#include "sensors/typetables.h"
#include "sources/kernel/kernelsource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace gaugeloft {
namespace {

using testing::FakeHub;
using testing::FakeSource;
using testing::Hardware;
using testing::Sensor;

const QString kLocal = QString::fromLatin1(kProviders[0].sourceName);

// Detection and the poll's readings passes (with the memo the poll cycle keeps) over a source.
class Passes {
public:
    explicit Passes(sources::SensorSourceHub& hub)
        : provider(hub)
    {
        NumberLocale::SetCurrent(NumberLocale {});
        provider.SetupProvider(0);
    }

    void Detect(bool fahrenheit)
    {
        DetectionContext context;
        context.animationSteps = 4;
        context.showFahrenheit = fahrenheit;
        DetectTree(tree, *provider.HardwareReader, *provider.SensorReader, context);
    }

    void Poll(bool fahrenheit)
    {
        provider.UpdateHardware();
        provider.UpdateSensors();
        TreeReadingsPass(tree, *provider.SensorReader, fahrenheit, {}, &memo).Step(QDeadlineTimer::Forever);
    }

    const TSensorData& Record(const QString& id)
    {
        const TreeNode* node = tree.NodeByIdentifier(id);
        EXPECT_NE(node, nullptr) << id.toStdString();
        static const TSensorData none;
        return node && node->Data() ? *node->Data() : none;
    }
    QString Text(const QString& id)
    {
        const TreeNode* node = tree.NodeByIdentifier(id);
        return node ? node->Text() : QStringLiteral("<missing>");
    }

    ProviderState provider;
    HardwareTree tree;
    ReadingsMemo memo;
};

// Off, on, and switched either way while running, with the source handing on the very same
// instances (which the memo would pass over): after detection and after every pass each record
// holds the reading in the unit the option asks for, says so, and the tree text shows it.
TEST(ReadingPass, FahrenheitReachesRecordsUnitsAndTextsAtTheNextPass)
{
    struct Case {
        const char* label;
        std::vector<bool> fahrenheit;  // at detection, then at each pass
    };
    const Case cases[] = {
        {"off", {false, false, false}},
        {"on", {true, true, true}},
        {"switched on while running", {false, false, true, true}},
        {"switched off while running", {true, true, false, false}},
        {"switched to and fro", {false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeHub hub;
        FakeSource& source = hub.source(kLocal);
        source.hardware = {Hardware("CPU", "/cpu", "", "CPU")};
        source.sensors = {Sensor("Package", "/cpu/t/0", "/cpu", "Temperature", 50.0, 30.0, 70.0),
                          Sensor("Total", "/cpu/l/0", "/cpu", "Load", 40.0, 0.0, 100.0),
                          Sensor("Vcore", "/cpu/v/0", "/cpu", "Voltage", 1.2, 1.0, 1.4)};
        Passes passes(hub);
        for (std::size_t step = 0; step < c.fahrenheit.size(); ++step) {
            SCOPED_TRACE(step == 0 ? std::string("after detection") : "after pass " + std::to_string(step));
            const bool f = c.fahrenheit[step];
            if (step == 0)
                passes.Detect(f);
            else
                passes.Poll(f);
            const TSensorData& temperature = passes.Record("/cpu/t/0");
            EXPECT_EQ(temperature.TypeIndex, stTemperature);
            EXPECT_EQ(temperature.Fahrenheit, f);
            EXPECT_EQ(temperature.Value, f ? 122.0 : 50.0);
            EXPECT_EQ(temperature.Min, f ? 86.0 : 30.0);
            EXPECT_EQ(temperature.Max, f ? 158.0 : 70.0);
            EXPECT_EQ(temperature.StatedUnit().Text, f ? "'F" : "'C");
            EXPECT_EQ(temperature.FormatValue(), f ? "122 'F" : "50.0 'C");
            EXPECT_EQ(passes.Text("/cpu/t/0"), f ? "Package: 122 'F" : "Package: 50.0 'C");
            // other types are never converted, and state their own unit from the start
            const TSensorData& load = passes.Record("/cpu/l/0");
            EXPECT_FALSE(load.Fahrenheit);
            EXPECT_EQ(load.Value, 40.0);
            EXPECT_EQ(load.StatedUnit().Text, "%");
            EXPECT_EQ(passes.Text("/cpu/l/0"), "Total: 40%");
            EXPECT_EQ(passes.Record("/cpu/v/0").StatedUnit().Text, "V");
            EXPECT_EQ(passes.Text("/cpu/v/0"), "Vcore: 1.200 V");
        }
    }
}

// A switch moves what a bar animates from into the other unit with the reading: a reading that
// did not change does not move.
TEST(ReadingPass, ASwitchOfUnitsLeavesAnUnchangedReadingStill)
{
    FakeHub hub;
    FakeSource& source = hub.source(kLocal);
    source.hardware = {Hardware("CPU", "/cpu", "", "CPU")};
    source.sensors = {Sensor("Core #1", "/cpu/t/1", "/cpu", "Temperature", 50.0, 30.0, 70.0)};
    Passes passes(hub);
    passes.Detect(false);
    passes.Poll(false);
    TSensorData& record = const_cast<TSensorData&>(passes.Record("/cpu/t/1"));
    record.Animated = record.Value;  // the animation ended
    passes.Poll(true);
    EXPECT_EQ(record.Animated, 122.0);
    EXPECT_EQ(record.Step, 0.0);
    passes.Poll(false);
    EXPECT_EQ(record.Animated, 50.0);
    EXPECT_EQ(record.Step, 0.0);
}

// A sensor whose source gives no reading (null: a read that failed) has a NaN value, a tree text
// without a number, and keeps its minimum and maximum, even where the source leaves them out.
TEST(ReadingPass, NoReadingIsNaNAndKeepsTheRange)
{
    struct Case {
        const char* label;
        bool fahrenheit;
        double value, min, max;  // the record's before the reading failed
        const char* textBefore;
    };
    const Case cases[] = {
        {"Celsius", false, 50.0, 30.0, 70.0, "Core #2: 50.0 'C"},
        {"Fahrenheit", true, 122.0, 86.0, 158.0, "Core #2: 122 'F"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeHub hub;
        FakeSource& source = hub.source(kLocal);
        source.hardware = {Hardware("CPU", "/cpu", "", "CPU")};
        source.sensors = {Sensor("Core #2", "/cpu/t/2", "/cpu", "Temperature", 50.0, 30.0, 70.0)};
        Passes passes(hub);
        passes.Detect(c.fahrenheit);
        passes.Poll(c.fahrenheit);
        EXPECT_EQ(passes.Text("/cpu/t/2"), c.textBefore);

        const QVariant none;
        const QVariant gaps[][3] = {{none, 30.0, 70.0}, {none, none, none}, {QStringLiteral("EIO"), none, none}};
        for (const auto& gap : gaps) {
            source.sensors = {Sensor("Core #2", "/cpu/t/2", "/cpu", "Temperature", gap[0], gap[1], gap[2])};
            passes.Poll(c.fahrenheit);
            const TSensorData& record = passes.Record("/cpu/t/2");
            EXPECT_TRUE(std::isnan(record.Value)) << record.Value;
            EXPECT_FALSE(record.HasReading());
            EXPECT_EQ(record.Min, c.min);
            EXPECT_EQ(record.Max, c.max);
            EXPECT_EQ(record.Fahrenheit, c.fahrenheit);
            EXPECT_EQ(passes.Text("/cpu/t/2"), "Core #2: ...");
        }
        source.sensors = {Sensor("Core #2", "/cpu/t/2", "/cpu", "Temperature", 50.0, 30.0, 70.0)};
        passes.Poll(c.fahrenheit);
        EXPECT_EQ(passes.Record("/cpu/t/2").Value, c.value);
        EXPECT_EQ(passes.Text("/cpu/t/2"), c.textBefore);
    }
}

TEST(ReadingPass, NoReadingHoldsTheAnimation)
{
    TSensorData record;
    record.Steps = 4;
    record.SetValue(40);
    record.Advance();
    EXPECT_EQ(record.Animated, 10.0);
    record.SetValue(std::nan(""));
    EXPECT_EQ(record.Step, 0.0);
    record.Advance();
    EXPECT_EQ(record.Animated, 10.0) << "no step toward 0 or anywhere else";
    record.SetValue(50);
    EXPECT_EQ(record.Step, 10.0);
}

// The kernel's own sensors over a fake /sys: a chip input that stops giving a number.
class KernelHub final : public sources::SensorSourceHub {
public:
    explicit KernelHub(const QString& root)
        : m_source(Options(root))
    {
    }
    sources::SensorSource& Open(const QString&) override { return m_source; }

private:
    static sources::KernelSourceOptions Options(const QString& root)
    {
        sources::KernelSourceOptions options;
        options.sysRoot = root + QStringLiteral("/sys");
        options.procRoot = root + QStringLiteral("/proc");
        options.notice = [](const QString&) {};
        return options;
    }
    sources::KernelSource m_source;
};

void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

TEST(ReadingPass, AKernelChipInputThatFailsToReadIsNoReading)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString chip = root.path() + QStringLiteral("/sys/devices/virtual/hwmon/hwmon0");
    WriteFile(chip + QStringLiteral("/name"), "acpitz\n");
    WriteFile(chip + QStringLiteral("/temp1_input"), "45000\n");
    WriteFile(chip + QStringLiteral("/temp2_input"), "46000\n");
    QDir().mkpath(root.path() + QStringLiteral("/sys/class/hwmon"));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../devices/virtual/hwmon/hwmon0"),
                            root.path() + QStringLiteral("/sys/class/hwmon/hwmon0")));
    QDir().mkpath(root.path() + QStringLiteral("/proc"));

    KernelHub hub(root.path());
    Passes passes(hub);
    passes.Detect(false);
    passes.Poll(false);
    const QString failing = QStringLiteral("/hwmon/acpitz-virtual-0/temp2");
    const TreeNode* node = passes.tree.NodeByIdentifier(failing);
    ASSERT_NE(node, nullptr);
    const QString name = node->Data()->Name;
    EXPECT_EQ(node->Text(), name + ": 46.0 'C");

    for (const QByteArray& broken : {QByteArray("garbage\n"), QByteArray(), QByteArray("nan\n")}) {
        SCOPED_TRACE(broken.constData());
        WriteFile(chip + QStringLiteral("/temp2_input"), broken);
        passes.Poll(false);
        const TSensorData& record = passes.Record(failing);
        EXPECT_TRUE(std::isnan(record.Value)) << record.Value;
        EXPECT_EQ(record.Min, 46.0);
        EXPECT_EQ(record.Max, 46.0);
        EXPECT_EQ(passes.Text(failing), name + ": ...");
        EXPECT_FALSE(passes.Text(failing).contains(u'0'));
        EXPECT_EQ(passes.Record(QStringLiteral("/hwmon/acpitz-virtual-0/temp1")).Value, 45.0)
            << "its neighbour reads on";
    }
    WriteFile(chip + QStringLiteral("/temp2_input"), "47000\n");
    passes.Poll(false);
    EXPECT_EQ(passes.Record(failing).Value, 47.0);
    EXPECT_EQ(passes.Record(failing).Min, 46.0);
    EXPECT_EQ(passes.Record(failing).Max, 47.0);
}

} // namespace
} // namespace gaugeloft
