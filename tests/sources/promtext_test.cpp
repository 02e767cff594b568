/*
 * Checks the reader of Prometheus text pages and its number parser against tables of inputs.
 * Accepted pages are turned into short strings by Show() and ShowAll(), so a row can state its
 * expected samples as text. Refused pages must leave the sample list empty, even when good lines
 * come before the bad one. The size limits are taken from the kPromMost constants, so the tests
 * follow when those change.
 */
#include "sources/promtext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace gaugeloft::sources {
namespace {

// A sample written back compactly: name{a=v,b=v} value @ms, for comparing pages.
std::string Show(const PromSample& s)
{
    // Every label is followed by a comma, the last one too: c{x="1"} -3 shows as "c{x=1,} -3".
    // Values are written unescaped, so expected strings hold the decoded text.
    QString text = s.name + u'{';
    for (const PromLabel& label : s.labels)
        text += label.name + u'=' + label.value + u',';
    // Six significant digits at most: 250000000 shows as "2.5e+08", and differences beyond the
    // sixth digit go unnoticed here.
    text += QStringLiteral("} ") + QString::number(s.value);
    if (s.timestampMs)
        text += QStringLiteral(" @") + QString::number(*s.timestampMs);
    return text.toStdString();
}

std::vector<std::string> ShowAll(const PromSamples& samples)
{
    std::vector<std::string> shown;
    for (const PromSample& s : samples)
        shown.push_back(Show(s));
    return shown;
}

TEST(PromText, ReadsPagesAsTheExporterWritesThem)
{
    struct Case {
        const char* page;
        std::vector<std::string> samples;
    };
    // The rows cover blank lines, a trailing comma in the labels, escapes, a CR LF ending, loose
    // spaces and tabs, and UTF-8. In the fourth, "+7 -5" is value 7 with timestamp -5, and the
    // empty label b is kept. An empty page is valid and has no samples.
    const Case cases[] = {
        {"# HELP node_hwmon_temp_celsius Hardware monitor for temperature (input)\n"
         "# TYPE node_hwmon_temp_celsius gauge\n"
         "node_hwmon_temp_celsius{chip=\"platform_coretemp_0\",sensor=\"temp1\"} 52\n",
         {"node_hwmon_temp_celsius{chip=platform_coretemp_0,sensor=temp1,} 52"}},
        {"a 1\n\n   \nb{} 2.5e+08 1700000000000\nc{x=\"1\",} -3\n", {"a{} 1", "b{} 2.5e+08 @1700000000000", "c{x=1,} -3"}},
        {"m{l=\"back\\\\slash \\\"quoted\\\" new\\nline\"} 1\r\n", {"m{l=back\\slash \"quoted\" new\nline,} 1"}},
        {"m { a = \"x\" , b=\"\" }\t+7 -5\n", {"m{a=x,b=,} 7 @-5"}},
        {"# just a comment\n#\n# EOF\nns:rule_name 0.25\n", {"ns:rule_name{} 0.25"}},
        {"u{l=\"żółw °C\"} 1\n", {"u{l=żółw °C,} 1"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        PromSamples samples;
        ASSERT_TRUE(ReadPromText(c.page, samples)) << c.page;
        EXPECT_EQ(ShowAll(samples), c.samples) << c.page;
    }
}

TEST(PromText, SpecialValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* text;
        // Empty when the text must be refused.
        std::optional<double> value;
    };
    // Case matters: "Inf" is read but "inf" and "Infinity" are not. Numbers out of range are not
    // errors: 1e999 becomes infinity and 1e-999 becomes 0.
    const Case cases[] = {
        {"+Inf", inf}, {"Inf", inf}, {"-Inf", -inf}, {"1e999", inf}, {"-1e999", -inf}, {"1e-999", 0.0},
        {"0.1", 0.1}, {".5", 0.5}, {"-0", 0.0},     {"+3", 3.0},     {"inf", {}},      {"nan", {}},
        {"0x10", {}}, {"1_000", {}}, {"", {}},      {"1.2.3", {}},   {"++1", {}},      {"+-1", {}},
        {"Infinity", {}}, {"1e", {}},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = ParsePromValue(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
        if (got) {
            // Compares exactly, but -0.0 equals 0.0, so the sign of "-0" is not checked.
            EXPECT_EQ(*got, *c.value) << c.text;
        }
    }
    // NaN is unequal to itself, so it cannot be a row of the table above.
    const std::optional<double> nan = ParsePromValue("NaN");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan));
}

TEST(PromText, RefusesMalformedOrOversizedPagesWhole)
{
    const QByteArray good = "good_metric 1\n";
    // The <= makes one label more than the limit. The names l0, l1 and so on differ, so the line
    // cannot be refused for a duplicate instead.
    const QByteArray manyLabels = [] {
        QByteArray line = "m{";
        for (int i = 0; i <= kPromMostLabels; ++i)
            line += "l" + QByteArray::number(i) + "=\"v\",";
        return line + "} 1\n";
    }();
    const QByteArray manySamples = QByteArray("a 1\n").repeated(kPromMostSamples + 1);
    // Most rows break a single rule: "m 1 1.5" has a timestamp that is not whole, and "# TYPE m
    // gauges" an unknown type, although free comments pass. The label limit is tried on a value
    // and on a metric name, the line limit on a sample and on a comment.
    const QByteArray cases[] = {
        "m{l=\"unterminated} 1",
        "m{l=\"bad escape \\t\"} 1",
        "m{l=\"trailing backslash\\",
        "m{l=unquoted} 1",
        "m{l=\"v\" 1",
        "m{l=\"a\",l=\"b\"} 1",
        "m{0l=\"v\"} 1",
        "m{l=\"v\"}",
        "m",
        "m 1 2 3",
        "m 1 1.5",
        "m one",
        "9m 1",
        "m-name 1",
        "{l=\"v\"} 1",
        "# TYPE m gauges",
        "# TYPE 9m gauge",
        "# HELP",
        "m 1\nm{} x\n",
        "m{l=\"v\"}{k=\"w\"} 1",
        good + "m{l=\"" + QByteArray(kPromMostLabelBytes + 1, 'v') + "\"} 1\n",
        good + QByteArray(kPromMostLabelBytes + 1, 'm') + " 1\n",
        good + "m{l=\"" + QByteArray(kPromMostLineBytes, 'v') + "\"} 1\n",
        good + "# " + QByteArray(kPromMostLineBytes, 'c') + "\n",
        manyLabels,
        manySamples,
        QByteArray(kPromMostBytes + 1, '\n'),
    };
    for (const QByteArray& page : cases) {
        PromSamples samples;
        // The good line in front shows that earlier samples are dropped too, and the added line
        // feed rules out a missing one as the reason for refusal. The message is cut to 80 bytes
        // because some pages are huge.
        EXPECT_FALSE(ReadPromText(good + page + "\n", samples)) << page.left(80).toStdString();
        EXPECT_TRUE(samples.empty());
    }
    // a page cut off on its way: its last line has no line feed (a value "4" of "45", say)
    PromSamples cut;
    EXPECT_FALSE(ReadPromText(good + "node_hwmon_temp_celsius{chip=\"c\",sensor=\"temp1\"} 4", cut));
    EXPECT_TRUE(cut.empty());
    // right at the bounds is still a page
    PromSamples samples;
    // Four bytes a sample, so the byte limit must leave room for that many at the full sample
    // count.
    EXPECT_TRUE(ReadPromText(QByteArray("a 1\n").repeated(kPromMostSamples), samples));
    EXPECT_EQ(samples.size(), std::size_t(kPromMostSamples));
}

TEST(PromText, LabelLookUp)
{
    PromSamples samples;
    ASSERT_TRUE(ReadPromText("m{chip=\"c\",sensor=\"temp1\"} 1\n", samples));
    EXPECT_EQ(samples[0].Label(QLatin1StringView("sensor")), "temp1");
    // A missing label reads as empty rather than failing, so this check alone cannot tell it from
    // a label whose value is empty.
    EXPECT_TRUE(samples[0].Label(QLatin1StringView("instance")).isEmpty());
}

} // namespace
} // namespace gaugeloft::sources
