/*
 * Checks without a server how answers to a Prometheus query are parsed, how the query and its URL
 * are written, and how the reader chooses what to ask next. The reader tests play the server: they
 * pick apart the URL from RequestUrl, hand an answer to Read, and look at how the next URL has
 * changed. The reader carries its state from one answer to the next, such as the last evaluation
 * time, the targets it knows and the time since a whole answer, so the order of the steps is part
 * of each test. What only a real server can confirm is left to the end-to-end tests.
 */
#include "sources/promquery.h"
#include "sources/prometheusreader.h"

#include <QRegularExpression>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <cmath>

namespace gaugeloft::sources {
namespace {

// Puts the results between the brackets unchanged: an empty text makes a valid answer with no
// series, and a broken one stays broken, which the test of refusals relies on.
QByteArray Answer(const QByteArray& results)
{
    return R"({"status":"success","data":{"resultType":"vector","result":[)" + results + "]}}";
}

TEST(PromQuery, ReadsVectorAnswersWithTimestamps)
{
    PromSamples samples;
    // Prometheus sends a sample as a pair of seconds and a quoted number. The quotes let NaN and
    // +Inf through, which JSON has no numbers for.
    ASSERT_TRUE(ReadPromQueryAnswer(
        Answer(R"({"metric":{"__name__":"node_hwmon_temp_celsius","chip":"platform_coretemp_0","instance":"a:9100",)"
               R"("sensor":"temp1"},"value":[1700000000.123,"52.5"]},)"
               R"({"metric":{"__name__":"up","instance":"b:9100"},"value":[1700000001,"NaN"]},)"
               R"({"metric":{"instance":"c\"q\\/"},"value":[1700000002,"+Inf"]})"),
        samples));
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].name, "node_hwmon_temp_celsius");
    EXPECT_EQ(samples[0].Label(QLatin1StringView("chip")), "platform_coretemp_0");
    EXPECT_EQ(samples[0].Label(QLatin1StringView("instance")), "a:9100");
    // The metric's name is kept in `name` only; asked for as a label it is empty, like a label
    // that is not there.
    EXPECT_TRUE(samples[0].Label(QLatin1StringView("__name__")).isEmpty());
    EXPECT_EQ(samples[0].value, 52.5);
    // Seconds become whole milliseconds: 1700000000.123 must give exactly 1700000000123, with
    // nothing lost in the fraction.
    EXPECT_EQ(samples[0].timestampMs, 1700000000123);
    EXPECT_TRUE(std::isnan(samples[1].value));
    EXPECT_TRUE(samples[2].name.isEmpty()); // a function's result has no name
    EXPECT_EQ(samples[2].Label(QLatin1StringView("instance")), "c\"q\\/");
    EXPECT_TRUE(std::isinf(samples[2].value));

    // `samples` still holds the three from before, so an answer without series has to empty it.
    ASSERT_TRUE(ReadPromQueryAnswer(Answer(""), samples));
    EXPECT_TRUE(samples.empty());

    // JSON escapes, and members the reader does not use, in any order
    ASSERT_TRUE(ReadPromQueryAnswer(
        R"( {"data":{"result":[{"value":[1e3,"-1.5e-3"],"histogram":null,"metric":{"l":"\u00e9\ud83d\ude00\t\/"}}],)"
        R"("resultType":"vector","stats":{"a":[true,false,null,{"b":-0.5}]}},"warnings":["w"],"status":"success"} )",
        samples));
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].Label(QLatin1StringView("l")), QString::fromUtf8("\u00e9\U0001F600\t/"));
    EXPECT_EQ(samples[0].value, -1.5e-3);
    // The timestamp was written 1e3, so 1000 seconds give 1000000 milliseconds.
    EXPECT_EQ(samples[0].timestampMs, 1000000);
}

TEST(PromQuery, RefusesErrorsAndOtherShapes)
{
    // A valid sample, so that the cases built from it fail only for what is added or cut off.
    const QByteArray one = R"({"metric":{"__name__":"m"},"value":[1,"1"]})";
    // Some cases are valid JSON of the wrong shape, such as a value that is not quoted; others
    // break JSON itself, such as half a surrogate pair, the number 01 or the escape \x41. A time
    // of 1e300 seconds does not fit in the milliseconds. Several go just past a limit: a label one
    // byte too long, kPromMostSamples samples and one more, or a valid answer padded with spaces
    // beyond kPromMostBytes. Cutting off 3 characters removes the closing brackets.
    const QByteArray cases[] = {
        R"({"status":"error","errorType":"bad_data","error":"parse error"})",
        R"({"status":"success","data":{"resultType":"matrix","result":[{"metric":{},"values":[[1,"1"]]}]}})",
        R"({"status":"success","data":{"resultType":"scalar","result":[1,"1"]}})",
        R"({"status":"success","data":{"resultType":"vector"}})",
        R"({"status":"success"})",
        R"([1,2,3])",
        "not json",
        "",
        Answer(one).chopped(3),
        Answer(R"({"metric":{"__name__":"m"},"value":[1,1]})"),
        Answer(R"({"metric":{"__name__":"m"},"value":["1","1"]})"),
        Answer(R"({"metric":{"__name__":"m"},"value":[1,"1",2]})"),
        Answer(R"({"metric":{"__name__":"m"},"value":[1,"one"]})"),
        Answer(R"({"metric":{"__name__":"m"},"value":[1e300,"1"]})"),
        Answer(R"({"metric":{"__name__":"m","l":3},"value":[1,"1"]})"),
        Answer(R"({"metric":{"__name__":"9m"},"value":[1,"1"]})"),
        Answer(R"({"metric":{"bad-label":"v"},"value":[1,"1"]})"),
        Answer(R"({"metric":{"l":")" + QByteArray(kPromMostLabelBytes + 1, 'v') + R"("},"value":[1,"1"]})"),
        Answer(R"({"metric":[],"value":[1,"1"]})"),
        Answer(R"({"value":[1,"1"]})"),
        Answer(one + ",7"),
        Answer(one) + " {}",
        Answer(R"({"metric":{"l":"\ud83d"},"value":[1,"1"]})"),
        Answer(R"({"metric":{"l":"\ude00"},"value":[1,"1"]})"),
        Answer(R"({"metric":{"l":"\x41"},"value":[1,"1"]})"),
        Answer("{\"metric\":{\"l\":\"tab\there\"},\"value\":[1,\"1\"]}"),
        Answer(R"({"metric":{"l":"a","l":"b"},"value":[1,"1"]})"),
        Answer(R"({"metric":{},"value":[01,"1"]})"),
        Answer(R"({"metric":{},"value":[1.,"1"]})"),
        Answer(R"({"metric":{},"value":[1e999,"1"]})"),
        Answer(R"({"metric":{},"value":[1,"1"],"x":)" + QByteArray(100, '[') + QByteArray(100, ']') + "}"),
        Answer(R"({"metric":{},"value":[1,"1"],"x":tru})"),
        Answer((one + ',').repeated(kPromMostSamples) + one),
        Answer(R"({"metric":{"__name__":"m"},"value":[1,"1"]})" + QByteArray(kPromMostBytes, ' ')),
    };
    for (const QByteArray& json : cases) {
        PromSamples samples;
        EXPECT_FALSE(ReadPromQueryAnswer(json, samples)) << json.left(100).toStdString();
        // Nothing may be left from before the error: in the case that ends in ",7", a good sample
        // is read first.
        EXPECT_TRUE(samples.empty());
    }
}

TEST(PromQuery, QueryUrlKeepsTheServersPath)
{
    // The base counts as a directory with or without its last slash, and its own query and
    // fragment are dropped, so ?x=1#top does not end up in the request.
    const std::pair<const char*, const char*> cases[] = {
        {"http://localhost:9090/", "http://localhost:9090/api/v1/query"},
        {"http://localhost:9090", "http://localhost:9090/api/v1/query"},
        {"https://example.net/prometheus/", "https://example.net/prometheus/api/v1/query"},
        {"http://example.net/prometheus?x=1#top", "http://example.net/prometheus/api/v1/query"},
    };
    for (const std::optional<double> newsAfter : {std::optional<double>(), std::optional<double>(1700000000.25)}) {
        for (const auto& [base, expected] : cases) {
            const QUrl url = PromQueryUrl(QUrl(QString::fromLatin1(base)), newsAfter);
            EXPECT_EQ(url.adjusted(QUrl::RemoveQuery).toString(), QString::fromLatin1(expected)) << base;
            // Decoding the URL must give back the query exactly, which shows that nothing was lost
            // in the encoding.
            EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded),
                      NodeMetricsQuery(newsAfter));
            EXPECT_FALSE(url.query(QUrl::FullyEncoded).contains(u'+')); // '+' would read as a space
        }
        const QString query = NodeMetricsQuery(newsAfter);
        for (const char* family : {"node_hwmon_", "temp_celsius", "node_cpu_seconds_total", "node_uname_info",
                                   "node_network_(receive|transmit)_bytes_total", "node_drm_gpu_busy_percent",
                                   kScrapeTimeMetric})
            EXPECT_TRUE(query.contains(QLatin1String(family))) << family;
        // A rough check of the syntax that needs no server: an unclosed bracket or quote shows up
        // here.
        EXPECT_EQ(query.count(u'('), query.count(u')'));
        EXPECT_EQ(query.count(u'"') % 2, 0);
        EXPECT_EQ(query.contains(QLatin1String(kNewsMetric)), newsAfter.has_value());
        // The time is written with three decimals, so 1700000000.25 appears as 1700000000.250. An
        // exponent or fewer digits would move the limit and let news be missed or repeated.
        EXPECT_EQ(query.contains(QLatin1String("> 1700000000.250)")), newsAfter.has_value());
    }
}

// A server is asked for a whole answer first and then one in kWholeAnswerEvery; in between,
// for news since the last answer's evaluation less the margin. An answer that is none keeps
// that time; a new address starts whole again; a node exporter's page is asked as it is.
TEST(PromQuery, TheReaderAsksForNewsBetweenWholeAnswers)
{
    // Takes the news time out of a request, or gives an empty text when the whole is asked. On the
    // way it checks that the news metric and the time appear together or not at all.
    const auto newsAfter = [](const QUrl& url) {
        const QString query = QUrlQuery(url).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
        const QRegularExpressionMatch after =
            QRegularExpression(QStringLiteral("scrape_duration_seconds > ([0-9.]+)\\)")).match(query);
        EXPECT_EQ(after.hasMatch(), query.contains(QLatin1String(kNewsMetric))) << query.toStdString();
        return after.hasMatch() ? after.captured(1) : QString();
    };
    // Evaluated at 1700000000.5, so the next request is expected to ask for news since
    // 1700000000.250, a margin of a quarter of a second.
    const QByteArray answer =
        R"({"status":"success","data":{"resultType":"vector","result":[)"
        R"({"metric":{"__name__":"node_uname_info","instance":"a:9100","job":"n","nodename":"alpha"},)"
        R"("value":[1700000000.5,"1"]}]}})";
    const QUrl server(QStringLiteral("http://127.0.0.1:9090/"));
    PrometheusRemoteReader reader;
    SensorDocument doc;
    EXPECT_EQ(newsAfter(reader.RequestUrl(server)), QString()) << "nothing known yet: whole";
    ASSERT_TRUE(reader.Read(answer, 0, doc));
    bool refused = false;
    // Here `i` counts the answers read so far and grows only after a good one. The refused answer
    // at 3 goes round again with the same `i`, which shows that the time is kept, and the flag
    // lets that happen only once.
    for (int i = 1; i < PrometheusRemoteReader::kWholeAnswerEvery;) {
        EXPECT_EQ(newsAfter(reader.RequestUrl(server)), QStringLiteral("1700000000.250")) << i;
        if (i == 3 && !refused) {
            refused = true;
            EXPECT_FALSE(reader.Read("{}", 0, doc)) << "none: it counts as no answer";
            continue;
        }
        ASSERT_TRUE(reader.Read(answer, 0, doc));
        ++i;
    }
    // The first answer and those of the loop make kWholeAnswerEvery together, so the next request
    // is whole again.
    EXPECT_EQ(newsAfter(reader.RequestUrl(server)), QString()) << "one whole answer in every few";
    ASSERT_TRUE(reader.Read(answer, 0, doc));
    EXPECT_FALSE(newsAfter(reader.RequestUrl(server)).isEmpty());
    // Reset has to drop the evaluation time, which belongs to the old server: asking another one
    // for news since then would leave out machines never read from it.
    reader.Reset();
    EXPECT_EQ(newsAfter(reader.RequestUrl(server)), QString()) << "another address: whole";
    const QUrl page(QStringLiteral("http://127.0.0.1:9100/metrics"));
    EXPECT_EQ(reader.RequestUrl(page), page);
}

// Watching some machines, news is asked of them only, a machine turned to is asked whole once,
// and whole answers come ten times less often; too many names, and every target is asked.
TEST(PromQuery, TheReaderAsksForNewsOfTheMachinesWatched)
{
    const auto query = [](const QUrl& url) {
        return QUrlQuery(url).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
    };
    // Gives the names in the instance pattern that follows `part`, or "-" when there is no such
    // pattern, so that one that is absent differs from an empty one.
    const auto named = [](const QString& q, const char* part) {
        const QRegularExpressionMatch m = QRegularExpression(QLatin1String(part) + QStringLiteral("\\{instance=~\"([^\"]*)\"\\}")).match(q);
        return m.hasMatch() ? m.captured(1) : QStringLiteral("-");
    };
    QByteArray answer = R"({"status":"success","data":{"resultType":"vector","result":[)";
    // Makes the targets m0 to m69, so the machines watched below are all known from the first
    // answer. The number goes into both the address and the host name.
    for (int i = 0; i < 70; ++i) {
        answer += (i ? "," : "") + QStringLiteral(R"({"metric":{"__name__":"node_uname_info","instance":"m%1.lan:9100",)"
                                                   R"("job":"n","nodename":"m%1"},"value":[1700000000.5,"1"]})")
                                       .arg(i)
                                       .toUtf8();
    }
    answer += "]}}";
    const QUrl server(QStringLiteral("http://127.0.0.1:9090/"));
    PrometheusRemoteReader reader;
    SensorDocument doc;
    // What is watched are ids from the tree, of a sensor or of a computer; the target is the part
    // after /prometheus/.
    reader.Watch({QStringLiteral("/prometheus/m1.lan:9100/cpu/0/load/0")});
    EXPECT_FALSE(query(reader.RequestUrl(server)).contains(QLatin1String("instance=~"))) << "the first answer is whole";
    ASSERT_TRUE(reader.Read(answer, 0, doc));

    // m2 is new to the watch, but the whole answer just read has brought it, so it needs only news
    // like m1.
    reader.Watch({QStringLiteral("/prometheus/m1.lan:9100/cpu/0/load/0"), QStringLiteral("/prometheus/m2.lan:9100")});
    QString q = query(reader.RequestUrl(server));
    // The dot has one backslash for the regular expression, doubled because it stands in a PromQL
    // string; the C++ literal doubles both once more.
    EXPECT_EQ(named(q, "timestamp\\(up"), QStringLiteral("m1\\\\.lan:9100|m2\\\\.lan:9100")) << q.toStdString();
    EXPECT_EQ(named(q, " or timestamp\\(up"), QStringLiteral("-")) << "nothing new since the whole answer";
    EXPECT_TRUE(q.contains(QLatin1String("timestamp(up == 0)"))) << "machines going down are news";
    ASSERT_TRUE(reader.Read(answer, 0, doc));

    // m3 was not named in the last request, so changes since then may have been missed. News alone
    // would not bring them back, and it has to be asked whole.
    reader.Watch({QStringLiteral("/prometheus/m2.lan:9100/hwmon/x"), QStringLiteral("/prometheus/m3.lan:9100")});
    q = query(reader.RequestUrl(server));
    EXPECT_EQ(named(q, "\\(timestamp\\(up"), QStringLiteral("m2\\\\.lan:9100|m3\\\\.lan:9100")) << q.toStdString();
    EXPECT_EQ(named(q, " or timestamp\\(up"), QStringLiteral("m3\\\\.lan:9100")) << "turned to: asked whole";
    // A refused answer has not brought m3, so the request for it must stay.
    EXPECT_TRUE(reader.Read("{}", 0, doc) == false);
    EXPECT_EQ(named(query(reader.RequestUrl(server)), " or timestamp\\(up"), QStringLiteral("m3\\\\.lan:9100"))
        << "until an answer brought it";
    ASSERT_TRUE(reader.Read(answer, 0, doc));
    EXPECT_EQ(named(query(reader.RequestUrl(server)), " or timestamp\\(up"), QStringLiteral("-"));
    ASSERT_TRUE(reader.Read(answer, 0, doc));

    int news = 0;
    // The bound ends the loop if a whole answer is never asked for; the check that follows then
    // fails.
    while (query(reader.RequestUrl(server)).contains(QLatin1String("instance=~")) && news < 1000) {
        ASSERT_TRUE(reader.Read(answer, 0, doc));
        ++news;
    }
    // The 4 are the answers read above, the whole one and three with news. Together with those of
    // the loop they fill one round.
    EXPECT_EQ(news + 4, PrometheusRemoteReader::kWholeAnswerWhileWatchingEvery) << "whole answers are rarer";
    // Reading the whole answer starts a new round, so the next request is for news again and the
    // check below is not met by a whole one.
    ASSERT_TRUE(reader.Read(answer, 0, doc));

    QStringList many;
    // One more than the number of targets that may be named in a query.
    for (int i = 0; i < PrometheusRemoteReader::kMostNamedTargets + 1; ++i)
        many << QStringLiteral("/prometheus/m%1.lan:9100").arg(i);
    reader.Watch(many);
    q = query(reader.RequestUrl(server));
    EXPECT_FALSE(q.contains(QLatin1String("instance=~")));
    EXPECT_TRUE(q.contains(QLatin1String(kNewsMetric))) << "news of every target";
}

// Asking news of some machines, the reader asks their scrape times only and the number of
// targets; a number other than the one known has the next query ask every scrape time, which
// finds the newcomer, asked whole next.
TEST(PromQuery, TheReaderAsksEveryScrapeTimeOnlyWhenTheTargetsCountedDiffer)
{
    const auto query = [](const QUrl& url) {
        return QUrlQuery(url).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded);
    };
    // Only the unfiltered form has this text; when targets are named, a brace follows `up` and it
    // does not match.
    const QString everyScrapeTime = QStringLiteral("timestamp(up),\"__name__\"");
    // the node exporter samples of some targets (marked as news unless whole), the scrape times
    // of some, and the number of targets (-1: not asked)
    const auto answer = [](std::initializer_list<const char*> exporters, std::initializer_list<const char*> scraped,
                           int targets, bool whole = false) {
        QStringList series;
        // The places are the metric's name, the target, further labels with their own leading
        // comma, and the value.
        const QString sample = QStringLiteral(R"({"metric":{"__name__":"%1","instance":"%2"%3},"value":[1700000000.5,"%4"]})");
        for (const char* target : exporters) {
            series << sample.arg(QLatin1String("node_uname_info"), QLatin1String(target), QStringLiteral(R"(,"nodename":"n")"), QStringLiteral("1"));
            if (!whole)
                series << sample.arg(QLatin1String(kNewsMetric), QLatin1String(target), QStringLiteral(R"(,"of":"news")"), QStringLiteral("1"));
        }
        for (const char* target : scraped)
            series << sample.arg(QLatin1String(kScrapeTimeMetric), QLatin1String(target), QStringLiteral(R"(,"of":"up")"), QStringLiteral("1700000000"));
        // The number of targets belongs to no single one, so this series has no instance label.
        if (targets >= 0)
            series << QStringLiteral(R"({"metric":{"__name__":"%1"},"value":[1700000000.5,"%2"]})").arg(QLatin1String(kTargetCountMetric)).arg(targets);
        return QStringLiteral(R"({"status":"success","data":{"resultType":"vector","result":[%1]}})").arg(series.join(u',')).toUtf8();
    };
    // Only the computers: an id with a further slash after the address is an item below one and is
    // filtered out.
    const auto computers = [](const SensorDocument& doc) {
        QStringList names;
        for (const SourceInstance& item : doc.hardware)
            names << item.values.value(item.names.indexOf(QLatin1String("Identifier"))).toString();
        return names.filter(QRegularExpression(QStringLiteral("^/prometheus/[^/]*$")));
    };
    const QUrl server(QStringLiteral("http://127.0.0.1:9090/"));
    PrometheusRemoteReader reader;
    SensorDocument doc;
    // Only a is watched, so b is the machine whose place in the tree depends on what the reader
    // remembers.
    reader.Watch({QStringLiteral("/prometheus/a:1/cpu/0/load/0")});
    ASSERT_TRUE(query(reader.RequestUrl(server)).contains(everyScrapeTime)) << "the first answer is whole";
    ASSERT_TRUE(reader.Read(answer({"a:1", "b:1"}, {"a:1", "b:1"}, -1, true), 0, doc));
    const QStringList both = {QStringLiteral("/prometheus/a:1"), QStringLiteral("/prometheus/b:1")};
    EXPECT_EQ(computers(doc), both);

    QString q = query(reader.RequestUrl(server));
    EXPECT_FALSE(q.contains(everyScrapeTime)) << q.toStdString();
    EXPECT_TRUE(q.contains(QLatin1String(kTargetCountMetric)));
    // No exporter samples, only a's scrape time and a count of 2. The count equals the targets
    // known, so nothing suggests that b is gone.
    ASSERT_TRUE(reader.Read(answer({}, {"a:1"}, 2), 0, doc));
    EXPECT_EQ(computers(doc), both) << "b, not asked, stays";
    EXPECT_FALSE(query(reader.RequestUrl(server)).contains(everyScrapeTime)) << "two targets, as known";

    // The answer says 3 while two are known. It does not say which one is new, so the tree stays
    // as it is and only the next request changes.
    ASSERT_TRUE(reader.Read(answer({}, {"a:1"}, 3), 0, doc));
    EXPECT_EQ(computers(doc), both);
    q = query(reader.RequestUrl(server));
    EXPECT_TRUE(q.contains(everyScrapeTime)) << "a third target somewhere";
    EXPECT_FALSE(q.contains(QLatin1String(kTargetCountMetric)));
    // The list of scrape times gives the newcomer's name but not its readings, so c must be asked
    // for before it can be shown.
    ASSERT_TRUE(reader.Read(answer({}, {"a:1", "b:1", "c:1"}, -1), 0, doc));
    q = query(reader.RequestUrl(server));
    EXPECT_FALSE(q.contains(everyScrapeTime));
    // c is asked whole although it is not watched; otherwise the tree would not have it.
    EXPECT_TRUE(q.contains(QLatin1String(R"(or timestamp(up{instance=~"c:1"}))"))) << "the newcomer asked whole: " << q.toStdString();
    ASSERT_TRUE(reader.Read(answer({"c:1"}, {"a:1", "c:1"}, 3), 0, doc));
    EXPECT_EQ(computers(doc), both + QStringList{QStringLiteral("/prometheus/c:1")});

    // a target gone is seen by the number too, and goes with the next answer of every scrape time
    EXPECT_FALSE(query(reader.RequestUrl(server)).contains(everyScrapeTime));
    // The count falls to 1 while three are known. As with the newcomer, the number alone does not
    // tell which targets are meant.
    ASSERT_TRUE(reader.Read(answer({}, {"a:1"}, 1), 0, doc));
    EXPECT_EQ(computers(doc).size(), 3) << "which one is not known yet";
    EXPECT_TRUE(query(reader.RequestUrl(server)).contains(everyScrapeTime));
    // Here every scrape time was asked for, so b and c being absent means that they are gone. In
    // an answer of named targets the same absence would mean nothing.
    ASSERT_TRUE(reader.Read(answer({}, {"a:1"}, -1), 0, doc));
    EXPECT_EQ(computers(doc), QStringList{QStringLiteral("/prometheus/a:1")});
}

// Texts of any kind name exactly themselves (a real server matches them: the end-to-end tests).
TEST(PromQuery, AnyOfPatternQuotesRegularExpressionAndString)
{
    // Each text is escaped twice, for the regular expression and then for the PromQL string. The |
    // inside "x|y" becomes \\| while the one that separates two texts stays bare. A single
    // backslash becomes two and then four. A quote means nothing to the regular expression and
    // gets only the string's backslash, and letters such as Ü, the hyphen and the underscore stay
    // as they are.
    const std::pair<QStringList, const char*> cases[] = {
        {{"a.b:9100"}, R"("a\\.b:9100")"},
        {{"x|y", "(p)", "[s]{2}"}, R"("x\\|y|\\(p\\)|\\[s\\]\\{2\\}")"},
        {{"q\"uote", "back\\slash"}, R"("q\"uote|back\\\\slash")"},
        {{"^start$", "a+b*?"}, R"("\\^start\\$|a\\+b\\*\\?")"},
        {{"Ünïcode-host_1"}, R"("Ünïcode-host_1")"},
    };
    for (const auto& [texts, pattern] : cases)
        EXPECT_EQ(PromAnyOfPattern(texts), QString::fromUtf8(pattern)) << texts.join(u',').toStdString();
    // A control character gives no pattern at all, rather than one that could match another name.
    EXPECT_EQ(PromAnyOfPattern({QStringLiteral("new\nline")}), std::nullopt);
    NodeQueryScope scope{1.0, QStringList{QStringLiteral("tab\there")}, {}};
    // The failure passes up to the whole query, so a name that cannot be written is not silently
    // left out of it.
    EXPECT_EQ(NodeMetricsQuery(scope), std::nullopt);
}

TEST(PromQuery, ExpositionAddresses)
{
    // What decides is the last part of the path, with or without a slash after it: /node/metrics/
    // is an exporter's page, while /metricsx and a bare host are taken for a server.
    const std::pair<const char*, bool> cases[] = {
        {"http://host:9100/metrics", true},  {"http://host/node/metrics/", true}, {"http://host:9090/", false},
        {"http://host/prometheus", false},   {"http://host/metricsx", false},     {"http://host/api/v1/query", false},
    };
    for (const auto& [address, exposition] : cases)
        EXPECT_EQ(IsExpositionAddress(QUrl(QString::fromLatin1(address))), exposition) << address;
}

} // namespace
} // namespace gaugeloft::sources
