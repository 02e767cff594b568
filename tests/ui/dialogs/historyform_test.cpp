// The history window: the shown range of a sensor's readings, plotted and exported as CSV,
// and zoomed between 5 minutes, an hour and a day.

#include "ui/dialogs/historyform.h"

#include "dashboard/tilefixture.h"
#include "dashboard/tilewatch.h"

#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace gaugeloft {
namespace {

// In milliseconds, as the seconds times 1000 added to it show. It is a whole multiple of 10 000,
// so an hour of readings falls into exactly 360 steps of 10 s.
constexpr qint64 kStart = 1'765'000'000'000;

// A sensor bound to a tile, with an alarm at 80 and 7200 polls one second apart. The wave never
// goes above 60, so the threshold can be plotted without ever being reached.
struct History {
    History()
    {
        TreeNode* cpu = world.host.AddHardware("Intel Core i7", "/intelcpu/0");
        sensor = &world.host.AddSensor(cpu, "CPU Package", "/intelcpu/0/temperature/0", "Temperature", 50, 30, 95);
        world.tiles.At(world.tiles.AddTile(-1)).BindSensor("/intelcpu/0/temperature/0");
        AlarmSettings alarm;
        alarm.High = 80.0;
        watch.SetAlarm(world.tiles.At(0), alarm);
        // two hours, a slow wave between 40 and 60
        for (qint64 s = 0; s < 7200; ++s) {
            // The value has to be set before AfterPoll, which records what the sensor holds at
            // that time.
            sensor->Value = 50 + 10 * std::sin(double(s) / 600);
            watch.AfterPoll(kStart + s * 1000);
        }
    }
    testing::TileWorld world;
    // Declared after `world`, whose tiles and tree it is built from: members are made in this
    // order and destroyed in reverse.
    TileWatch watch {world.tiles, world.host.tree};
    TSensorData* sensor = nullptr;
    // The time of the last reading. The tests pass it to Refresh, so the ranges do not depend on
    // the real clock.
    const qint64 now = kStart + 7199 * 1000;
};

TEST(HistoryForm, ShowsTheChosenRangeAndExportsIt)
{
    History h;
    THistoryForm form;
    form.SetSensor(&h.watch, "/intelcpu/0/temperature/0", "CPU Package");
    // No span was chosen yet, so the counts checked next also show that the window starts with an
    // hour.
    form.Refresh(h.now);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("History of CPU Package"));
    EXPECT_EQ(form.Plot()->Points().size(), 1u + 3600u) << "the last hour reading by reading, and the 10 s it begins in";
    form.SetSpan(THistoryForm::kSpans[0]);
    // Both ends of the 5 minutes count: seconds 6899 to 7199 make 301 readings.
    EXPECT_EQ(form.Plot()->Points().size(), 301u);
    form.SetSpan(THistoryForm::kSpans[2]);
    // A day covers both hours: the older 3600 readings, thinned to one point per 10 s, give 360,
    // and the latest 3600 are kept singly.
    EXPECT_EQ(form.Plot()->Points().size(), 360u + 3600u) << "thinned, then readings";

    form.SetSpan(THistoryForm::kSpans[0]);
    const QByteArray csv = form.ShownCsv();
    EXPECT_TRUE(csv.startsWith("time,sensor,identifier,min,max,unit\n"));
    // The header line and 301 rows, each ended by a line break.
    EXPECT_EQ(csv.count('\n'), 302);
    EXPECT_TRUE(csv.contains(",CPU Package,/intelcpu/0/temperature/0,")) << csv.left(200).toStdString();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/cpu.csv");
    // Answers in place of the file dialog, which would otherwise wait for a user.
    form.AskFileName = [&] { return path; };
    form.ExportButton()->click();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), csv);
}

TEST(HistoryForm, PlotsTheReadingsAndTheThresholdAndSaysWhenThereAreNone)
{
    History h;
    THistoryForm form;
    form.resize(640, 360);
    form.SetSensor(&h.watch, "/intelcpu/0/temperature/0", "CPU Package");
    form.Refresh(h.now);
    form.show();
    QImage image(form.Plot()->size(), QImage::Format_RGB32);
    form.Plot()->render(&image);
    // (drawn with antialiasing: colours near the pen's count)
    const QColor line = form.Plot()->palette().color(QPalette::Highlight);
    // Adds up the differences of the three channels, at most 765, and accepts less than 90, so
    // blended edge pixels of a line still count.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 90;
    };
    int lineDots = 0, thresholdDots = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            lineDots += near(c, line);
            thresholdDots += near(c, QColor(0xC0, 0x00, 0x00));
        }
    }
    EXPECT_GT(lineDots, 300) << "the readings' line";
    EXPECT_GT(thresholdDots, 100) << "the dashed threshold";
    EXPECT_TRUE(form.Plot()->accessibleDescription().startsWith(QStringLiteral("Latest "))) << form.Plot()->accessibleDescription().toStdString();

    // A sensor that was never recorded: the plot has to be emptied of the previous sensor's
    // points, and there is nothing to export.
    form.SetSensor(&h.watch, "/intelcpu/0/load/9", "Nowhere");
    form.Refresh(h.now);
    EXPECT_TRUE(form.Plot()->Points().empty());
    EXPECT_FALSE(form.ExportButton()->isEnabled());
    EXPECT_EQ(form.Plot()->accessibleDescription(), QStringLiteral("No readings in this range."));
}

// A history keeps Celsius; the window states a temperature in the unit it shows, every sample
// the first included, and says which unit its numbers are in.
TEST(HistoryForm, ShowsAndExportsAHistoryOfCelsiusInTheUnitTheWindowShows)
{
    testing::TileWorld world;
    TreeNode* cpu = world.host.AddHardware("Intel Core i7", "/intelcpu/0");
    TSensorData& sensor = world.host.AddSensor(cpu, "CPU Package", "/intelcpu/0/temperature/0", "Temperature", 50, 30, 95);
    world.tiles.At(world.tiles.AddTile(-1)).BindSensor("/intelcpu/0/temperature/0");
    TileWatch watch(world.tiles, world.host.tree);
    AlarmSettings alarm;
    alarm.High = 85.0;
    alarm.Unit = ThresholdUnit::Celsius;
    watch.SetAlarm(world.tiles.At(0), alarm);
    SensorHistory& history = watch.Histories().For("/intelcpu/0/temperature/0");
    // Added straight to the history, in Celsius and without a poll. The first reading is 0 on
    // purpose: it is a real value and must appear as 0 or 32, not be dropped as missing.
    history.Add(kStart, 0);
    history.Add(kStart + 1000, 50);
    history.Add(kStart + 2000, 100);

    struct Case {
        bool fahrenheit;
        const char* unit;
        std::vector<float> values;
        double threshold;
        const char* firstRow;
    };
    // Converted as value * 9 / 5 + 32: 50 becomes 122, and the threshold 85 becomes 185. The
    // stored history is the same in both cases.
    const Case cases[] = {
        {false, "'C", {0, 50, 100}, 85, ",CPU Package,/intelcpu/0/temperature/0,0,0,'C\n"},
        {true, "'F", {32, 122, 212}, 185, ",CPU Package,/intelcpu/0/temperature/0,32,32,'F\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        // the record as the readings pass leaves it
        sensor.Fahrenheit = c.fahrenheit;
        sensor.Value = c.fahrenheit ? 122 : 50;
        THistoryForm form;
        form.SetSensor(&watch, "/intelcpu/0/temperature/0", "CPU Package");
        form.SetSpan(THistoryForm::kSpans[0]);
        form.Refresh(kStart + 3000);
        std::vector<float> values;
        for (const HistoryPoint& p : form.Plot()->Points())
            values.push_back(p.Min);
        EXPECT_EQ(values, c.values);
        EXPECT_TRUE(form.Plot()->accessibleDescription().endsWith(QLatin1String(c.unit)))
            << form.Plot()->accessibleDescription().toStdString();
        // The -1 makes a missing threshold fail the comparison instead of reading an empty
        // optional.
        EXPECT_EQ(form.Plot()->Alarm().High.value_or(-1), c.threshold) << "the threshold in the same unit";
        const QList<QByteArray> rows = form.ShownCsv().split('\n');
        // The header, three readings and the empty piece that split leaves after the last line
        // break.
        ASSERT_EQ(rows.size(), 5);
        EXPECT_EQ(rows[0], "time,sensor,identifier,min,max,unit");
        EXPECT_TRUE((rows[1] + '\n').endsWith(c.firstRow)) << rows[1].toStdString();
    }
}

TEST(HistoryForm, TheLineBreaksWhereReadingsWereMissing)
{
    // Plots the given readings, in seconds after kStart, over 5 minutes and returns how many
    // pixels have nearly the line's colour. No alarm is set, so no threshold is drawn.
    const auto linePixels = [](const std::vector<std::pair<qint64, double>>& readings) {
        testing::TileWorld world;
        TreeNode* cpu = world.host.AddHardware("Intel Core i7", "/intelcpu/0");
        world.host.AddSensor(cpu, "CPU Total", "/intelcpu/0/load/0", "Load", 50, 0, 100);
        world.tiles.At(world.tiles.AddTile(-1)).BindSensor("/intelcpu/0/load/0");
        TileWatch watch(world.tiles, world.host.tree);
        SensorHistory& history = watch.Histories().For("/intelcpu/0/load/0");
        for (const auto& [seconds, value] : readings)
            history.Add(kStart + seconds * 1000, value);
        THistoryForm form;
        form.resize(640, 360);
        form.SetSensor(&watch, "/intelcpu/0/load/0", "CPU Total");
        form.SetSpan(THistoryForm::kSpans[0]);
        form.Refresh(kStart + 300'000);
        form.show();
        QImage image(form.Plot()->size(), QImage::Format_RGB32);
        form.Plot()->render(&image);
        const QColor line = form.Plot()->palette().color(QPalette::Highlight);
        int dots = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The comparison binds looser than the additions, so the whole sum is held against
                // 90 and the result adds 0 or 1.
                dots += std::abs(c.red() - line.red()) + std::abs(c.green() - line.green())
                        + std::abs(c.blue() - line.blue()) < 90;
            }
        }
        return dots;
    };
    // one reading every 10 s for 5 minutes, between 20 and 80: steep lines between them
    std::vector<std::pair<qint64, double>> whole, broken;
    // The values alternate, 20 at 0 s, 80 at 10 s, 20 at 20 s, so each joining line crosses much
    // of the plot and adds many pixels.
    for (qint64 s = 0; s <= 300; s += 10) {
        whole.emplace_back(s, s % 20 ? 80 : 20);
        broken.emplace_back(s, s % 20 ? 80 : 20);
        broken.emplace_back(s + 5, NAN);  // and a poll without a reading after each
    }
    const int shown = linePixels(whole);
    const int dots = linePixels(broken);
    EXPECT_GT(dots, 0) << "a reading between two missing ones still shows";
    // Both sets hold the same 31 readings. Lines drawn across the gaps would bring the two counts
    // close together; separate marks stay below a quarter.
    EXPECT_LT(dots * 4, shown) << "no line across a missing reading";
}

} // namespace
} // namespace gaugeloft
