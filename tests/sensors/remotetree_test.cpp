// The remote providers' documents as the tree shows them: Prometheus's answer for two machines
// and a Libre Hardware Monitor data.json, each detected and polled like any provider.

#include "support/fakesource.h"
#include "support/treeoutline.h"

#include "platform/numberformat.h"
#include "sensors/detection.h"
#include "sensors/provider.h"
#include "sources/lhmdocument.h"
#include "sources/nodemetrics.h"

#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

QByteArray Fixture(const QString& name)
{
    QFile file(QStringLiteral(GAUGELOFT_SOURCE_DIR "/tests/fixtures/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using testing::TreeOutline;

// A provider over a fake source holding a document, its tree detected.
struct DetectedDocument {
    explicit DetectedDocument(const sources::SensorDocument& document,
                              std::function<void(const QString&)> caption = [](const QString& message) {
                                  ADD_FAILURE() << message.toStdString();
                              })
        : source(hub.source(QString::fromLatin1(kProviders[0].sourceName)))
    {
        source.hardware = document.hardware;
        source.sensors = document.sensors;
        provider.SetupProvider(0);
        DetectionContext context;
        context.animationSteps = 24;
        context.hasTile = [](const QString&) { return false; };
        context.caption = std::move(caption);
        DetectTree(tree, *provider.HardwareReader, *provider.SensorReader, context);
    }

    testing::FakeHub hub;
    testing::FakeSource& source;
    ProviderState provider {hub};
    HardwareTree tree;
};

QStringList DetectedOutline(const sources::SensorDocument& document)
{
    DetectedDocument detected(document);
    detected.provider.SensorReader->Requery();
    RefreshTreeReadings(detected.tree, *detected.provider.SensorReader, false,
                        [](const QString& message) { ADD_FAILURE() << message.toStdString(); });
    return TreeOutline(detected.tree);
}

// A fleet's source hands on the readings of machines without news as the very same instances:
// a pass over the tree passes them over, and shows what changed, in whatever unit is chosen.
TEST(RemoteTree, ReadingsHandedOnUnchangedAreNotReadAgain)
{
    NumberLocale::SetCurrent(NumberLocale{});
    sources::NodeMetrics metrics;
    sources::SensorDocument document;
    ASSERT_TRUE(metrics.ReadQueryAnswer(Fixture("prometheus/query.json"), document));
    DetectedDocument detected(document);
    testing::FakeSource& source = detected.source;
    ProviderState& provider = detected.provider;
    HardwareTree& tree = detected.tree;

    ReadingsMemo memo;
    const auto pass = [&](bool fahrenheit) {
        provider.SensorReader->Requery();
        TreeReadingsPass readings(tree, *provider.SensorReader, fahrenheit, {}, &memo);
        EXPECT_TRUE(readings.Step(QDeadlineTimer::Forever));
        return readings.PassedOver();
    };
    const int sensors = int(document.sensors.size());
    // the first temperature of the answer
    const auto temperature = std::find_if(document.sensors.cbegin(), document.sensors.cend(), [](const auto& s) {
        return s.values.value(3).toString() == QLatin1String("Temperature");
    });
    ASSERT_NE(temperature, document.sensors.cend());
    const qsizetype changed = temperature - document.sensors.cbegin();
    const QString id = temperature->values.value(1).toString();
    const auto shown = [&] { return tree.NodeByIdentifier(id)->Data()->Value; };

    EXPECT_EQ(pass(false), 0) << "nothing to compare with yet";
    EXPECT_EQ(pass(false), sensors);
    source.sensors[changed].values[4] = 71.5;  // one instance read anew, the others shared
    EXPECT_EQ(pass(false), sensors - 1);
    EXPECT_EQ(shown(), 71.5);
    EXPECT_TRUE(tree.NodeByIdentifier(id)->Text().contains(QLatin1String("71.5")));
    EXPECT_EQ(pass(true), 0) << "another unit: every reading again";
    EXPECT_NEAR(shown(), 160.7, 1e-9);
    EXPECT_EQ(pass(true), sensors);
    EXPECT_NEAR(shown(), 160.7, 1e-9);

    // a tree changed since: the nodes noted may be gone
    tree.Delete(tree.NodeByIdentifier(id));
    EXPECT_EQ(pass(true), 0);
    EXPECT_EQ(pass(true), sensors - 1) << "an instance without a node is read each time";
}

// A source that found nothing new hands on the very list of the last pass, or a new list of
// the same instances. A pass over it touches no record, yet brings to rest a record whose
// animation was stepped meanwhile, and says again that a sensor's type is unknown.
TEST(RemoteTree, ReadingsHandedOnUnchangedStillBringAnimationsToRest)
{
    for (const bool newList : {false, true}) {
        SCOPED_TRACE(newList ? "a new list of the same instances" : "the very list");
        NumberLocale::SetCurrent(NumberLocale{});
        sources::NodeMetrics metrics;
        sources::SensorDocument document;
        ASSERT_TRUE(metrics.ReadQueryAnswer(Fixture("prometheus/query.json"), document));
        const auto temperature = std::find_if(document.sensors.begin(), document.sensors.end(), [](const auto& s) {
            return s.values.value(3).toString() == QLatin1String("Temperature");
        });
        ASSERT_NE(temperature, document.sensors.end());
        const QString id = temperature->values.value(1).toString();
        const qsizetype odd = temperature - document.sensors.begin() + 1;
        document.sensors[odd].values[3] = QStringLiteral("Sparkle");
        QStringList captions;
        DetectedDocument detected(document, [&](const QString& message) { captions << message; });
        ProviderState& provider = detected.provider;
        HardwareTree& tree = detected.tree;

        ReadingsMemo memo;
        const auto pass = [&] {
            captions.clear();
            if (newList)
                detected.source.sensors = sources::SourceObjectSet(detected.source.sensors.cbegin(), detected.source.sensors.cend());
            provider.SensorReader->Requery();
            TreeReadingsPass readings(tree, *provider.SensorReader, false,
                                      [&](const QString& message) { captions << message; }, &memo);
            EXPECT_TRUE(readings.Step(QDeadlineTimer::Forever));
            EXPECT_EQ(captions.size(), 1);
            EXPECT_TRUE(captions.value(0).contains(QLatin1String("Sparkle"))) << captions.join('|').toStdString();
        };
        TSensorData& record = *tree.NodeByIdentifier(id)->Data();
        const auto animate = [&](int steps) {
            for (int step = 0; step < steps; ++step)
                record.Advance();
            tree.NoteAnimated(tree.NodeByIdentifier(id)->Parent());
        };
        pass();
        pass();
        // a poll came halfway through the animation: the next pass of the same list sets the
        // record again, so the rest of the way ends on the reading, not past it
        animate(10);
        pass();
        animate(record.Steps);
        EXPECT_NEAR(record.Animated, record.Value, 1e-9 * std::max(1.0, std::abs(record.Value)));
        pass();
        animate(record.Steps);
        EXPECT_NEAR(record.Animated, record.Value, 1e-9 * std::max(1.0, std::abs(record.Value)));
    }
}

TEST(RemoteTree, APrometheusServersMachinesAreComputersOfTheirOwn)
{
    NumberLocale::SetCurrent(NumberLocale{});
    sources::NodeMetrics metrics;
    sources::SensorDocument document;
    ASSERT_TRUE(metrics.ReadQueryAnswer(Fixture("prometheus/query.json"), document));
    const QStringList outline = DetectedOutline(document);
    ASSERT_FALSE(outline.isEmpty());
    EXPECT_EQ(outline[0], "Mainboard");
    const qsizetype alpha = outline.indexOf("  alpha");
    const qsizetype beta = outline.indexOf("  beta");
    ASSERT_GE(alpha, 0) << outline.join('\n').toStdString();
    ASSERT_GT(beta, alpha);
    // each machine holds its own items, and sensors read in their units
    const QStringList alphaPart = outline.mid(alpha, beta - alpha);
    const QString all = alphaPart.join('\n');
    for (const char* expected : {"    ", "Temperature", "Load", "CPU Total: ", "Memory: "}) {
        EXPECT_TRUE(all.contains(QLatin1String(expected))) << expected << "\n" << all.toStdString();
    }
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral(": \\d+\\.\\d 'C")))) << all.toStdString();
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral(": \\d+ RPM")))) << all.toStdString();
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral(": \\d+\\.\\d{3} V")))) << all.toStdString();
}

TEST(RemoteTree, ALibreHardwareMonitorChipSitsUnderItsMainboard)
{
    NumberLocale::SetCurrent(NumberLocale{});
    sources::SensorDocument document;
    ASSERT_TRUE(sources::ReadLhmDocument(Fixture("lhm/data-old.json"), document));
    const QStringList outline = DetectedOutline(document);
    const QString all = outline.join('\n');
    EXPECT_TRUE(all.contains(QStringLiteral("Motherboard\n  Gigabyte B450M\n    ITE IT8686E\n"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("Fan #1: [\\d,.]+ RPM")))) << all.toStdString();
}

} // namespace
} // namespace gaugeloft
