/*
 * Turns a Prometheus answer into samples and builds the query that asks for it. Reading is one
 * pass of a JsonCursor over the body: callbacks given to Members and Elements take the values off
 * the cursor, ReadResult fills one sample at a time, and a TextPool living as long as the answer
 * shares repeated strings. A failed step returns false up through the callbacks, and the samples
 * gathered so far are dropped. For the request, NodeMetricsQuery composes PromQL from the scope,
 * with target names quoted by PromAnyOfPattern, and PromQueryUrl attaches it to the server's
 * address.
 */
#include "sources/promquery.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <unordered_map>

namespace gaugeloft::sources {

namespace {

// A strict JSON reader for the one shape of answer, straight into samples: QJsonDocument
// would build a whole tree first, which costs more than the rest of a poll.
class JsonCursor {
public:
    // The bytes are borrowed, not copied: they must outlive the cursor and the views String gives
    // out.
    JsonCursor(const char* begin, const char* end)
        : m_p(begin)
        , m_end(end)
    {
    }

    // Moves past the character only when it matches, so a failed Take can serve as a question:
    // Members asks for '}' first and goes on to read a key if it is not there.
    bool Take(char c)
    {
        SkipSpace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    bool AtEnd()
    {
        SkipSpace();
        return m_p == m_end;
    }

    // A string with its escapes undone, as UTF-8; `plain` views the text when it has none.
    bool String(std::string_view& plain, std::string& decoded)
    {
        if (!Take('"'))
            return false;
        const char* start = m_p;
        while (m_p != m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20)
            ++m_p;
        if (m_p != m_end && *m_p == '"') {
            // The common case copies nothing: the view points into the input itself.
            plain = std::string_view(start, std::size_t(m_p - start));
            ++m_p;
            return true;
        }
        // An escape, a control character or the end of input stopped the scan. The part already
        // passed is copied, and the loop goes on from the stopping character, so it also does the
        // refusing of control characters.
        decoded.assign(start, std::size_t(m_p - start));
        while (m_p != m_end) {
            const char c = *m_p++;
            if (c == '"') {
                // From here `plain` lasts only until `decoded` is written again. A caller that
                // still needs one string while reading the next must give the two different
                // buffers.
                plain = decoded;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                decoded += c;
                continue;
            }
            if (m_p == m_end)
                return false;
            switch (const char e = *m_p++) {
            case '"': case '\\': case '/': decoded += e; break;
            case 'b': decoded += '\b'; break;
            case 'f': decoded += '\f'; break;
            case 'n': decoded += '\n'; break;
            case 'r': decoded += '\r'; break;
            case 't': decoded += '\t'; break;
            case 'u': {
                char32_t code = 0;
                if (!Hex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    char32_t low = 0;
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                        return false;
                    m_p += 2;
                    if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false; // a lone low surrogate
                }
                AppendUtf8(decoded, code);
                break;
            }
            default: return false;
            }
        }
        return false;
    }

    // Walks the JSON grammar by hand before converting, because from_chars alone would also take
    // forms such as "inf", "nan" or "1.", which JSON does not have.
    bool Number(double& value)
    {
        SkipSpace();
        const char* start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        if (m_p == m_end || !IsDigit(*m_p))
            return false;
        // A leading zero stands alone. In "01" the number ends after the 0, and the caller then
        // fails on the 1 where it expects a comma or a closing bracket.
        if (*m_p == '0')
            ++m_p;
        else
            SkipDigits();
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            if (!SkipDigits())
                return false;
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!SkipDigits())
                return false;
        }
        // The conversion must use up exactly the text checked above; a number out of a double's
        // range, such as 1e999, fails here.
        const auto [end, error] = std::from_chars(start, m_p, value);
        return end == m_p && error == std::errc();
    }

    // Any value, not kept; nesting is bounded.
    bool SkipValue(int depth = 0)
    {
        // Objects and arrays recurse, so without this bound a body of nothing but opening brackets
        // could exhaust the stack.
        if (depth > 64)
            return false;
        SkipSpace();
        if (m_p == m_end)
            return false;
        std::string_view text;
        std::string scratch;
        double number = 0;
        switch (*m_p) {
        case '"': return String(text, scratch);
        case '{':
            return Members([&](std::string_view) { return SkipValue(depth + 1); }, scratch);
        case '[':
            return Elements([&] { return SkipValue(depth + 1); });
        case 't': return Word("true");
        case 'f': return Word("false");
        case 'n': return Word("null");
        default: return Number(number);
        }
    }

    // {"key": value, ...}: `member` reads each value.
    template <typename Member>
    bool Members(Member&& member, std::string& keyScratch)
    {
        // The callback must consume exactly one value, since a comma or '}' is looked for right
        // after it. Its key may view keyScratch, so an object nested inside needs another buffer,
        // or it would overwrite a key still in use. After a comma another key is required, so
        // {"a":1,} is refused.
        if (!Take('{'))
            return false;
        if (Take('}'))
            return true;
        do {
            std::string_view key;
            if (!String(key, keyScratch) || !Take(':') || !member(key))
                return false;
        } while (Take(','));
        return Take('}');
    }

    // [value, ...]: `element` reads each value.
    template <typename Element>
    bool Elements(Element&& element)
    {
        if (!Take('['))
            return false;
        if (Take(']'))
            return true;
        do {
            if (!element())
                return false;
        } while (Take(','));
        return Take(']');
    }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    void SkipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool SkipDigits()
    {
        const char* start = m_p;
        while (m_p != m_end && IsDigit(*m_p))
            ++m_p;
        return m_p != start;
    }

    bool Word(std::string_view word)
    {
        if (std::size_t(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    bool Hex4(char32_t& code)
    {
        if (m_end - m_p < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            // Setting bit 0x20 turns 'A'..'F' into 'a'..'f', so one range test covers both cases:
            // 'B' becomes 'b' and gives 11.
            const int digit = IsDigit(c) ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
            if (digit < 0)
                return false;
            code = code * 16 + char32_t(digit);
        }
        return true;
    }

    // Spreads the code point over one to four bytes, six bits in each byte after the first. U+20AC
    // takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C, which is E2 82 AC.
    static void AppendUtf8(std::string& out, char32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }

    const char* m_p;
    const char* m_end;
};

QString Text(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The names and label values of one answer repeat from series to series (the same metric,
// instance, job, chip...): each is made once and shared.
class TextPool {
public:
    // The reference given back may be to m_spare, which the next call can overwrite, so callers
    // copy the QString before asking again. The copy is cheap, as QString shares its data.
    const QString& operator()(std::string_view s)
    {
        if (const auto known = m_texts.find(s); known != m_texts.end())
            return known->second;
        // Bounds the pool when an answer has very many different texts: those already known are
        // still shared, and new ones are made afresh at each use.
        if (m_texts.size() >= kMostTexts) {
            m_spare = Text(s);
            return m_spare;
        }
        return m_texts.emplace(std::string(s), Text(s)).first->second;
    }

private:
    static constexpr std::size_t kMostTexts = 16384;
    // Together with equal_to<>, is_transparent lets find take a string_view, so a text already
    // known costs no std::string to look up.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_texts;
    QString m_spare;
};

// {"metric":{...},"value":[<seconds>,"<value>"]}
bool ReadResult(JsonCursor& json, PromSample& sample, TextPool& pool)
{
    // Three buffers because three texts can be alive at once: the member's key, a label's name,
    // and the label value read while that name is still needed.
    std::string keyScratch, scratch, nameScratch;
    bool hasValue = false, hasMetric = false;
    const bool ok = json.Members(
        [&](std::string_view key) {
            if (key == "metric") {
                if (hasMetric)
                    return false;
                hasMetric = true;
                int count = 0;
                return json.Members(
                    [&](std::string_view name) {
                        std::string_view text;
                        if (++count > kPromMostLabels || !IsPromLabelName(name) || !json.String(text, scratch)
                            || text.size() > std::size_t(kPromMostLabelBytes))
                            return false;
                        // The metric name goes into sample.name and not among the labels, though
                        // it counts towards kPromMostLabels. A series without a name is still
                        // accepted, with sample.name left empty.
                        if (name == "__name__") {
                            if (!IsPromMetricName(text) || !sample.name.isEmpty())
                                return false;
                            sample.name = pool(text);
                            return true;
                        }
                        const QString labelName = pool(name);
                        for (const PromLabel& seen : sample.labels) {
                            if (seen.name == labelName)
                                return false; // a label twice
                        }
                        if (sample.labels.empty())
                            sample.labels.reserve(8);
                        sample.labels.push_back({labelName, pool(text)});
                        return true;
                    },
                    nameScratch);
            }
            if (key == "value") {
                double seconds = 0;
                std::string_view text;
                if (hasValue || !json.Take('[') || !json.Number(seconds) || !json.Take(',')
                    || !json.String(text, scratch) || !json.Take(']'))
                    return false;
                // Keeps the milliseconds within a qint64: 9.2e15 s is 9.2e18 ms, just below the
                // limit of about 9.22e18. Past it the result of llround would be unspecified.
                if (!std::isfinite(seconds) || std::fabs(seconds) > 9.2e15)
                    return false;
                // The value is a string in the answer because samples may be NaN or infinite,
                // which a JSON number cannot express.
                const std::optional<double> value = ParsePromValue(text);
                if (!value)
                    return false;
                sample.timestampMs = qint64(std::llround(seconds * 1000));
                sample.value = *value;
                hasValue = true;
                return true;
            }
            return json.SkipValue();
        },
        keyScratch);
    return ok && hasValue && hasMetric;
}

} // namespace

bool ReadPromQueryAnswer(const QByteArray& json, PromSamples& out)
{
    out.clear();
    if (json.size() > kPromMostBytes)
        return false;
    JsonCursor cursor(json.constData(), json.constData() + json.size());
    std::string scratch, keyScratch, dataScratch;
    // Copies, not views: `scratch` is used again for the next string, while these two are compared
    // only once the whole document is read.
    std::string status, resultType;
    TextPool pool;
    bool hasResult = false;
    const bool ok = cursor.Members(
        [&](std::string_view key) {
            std::string_view text;
            if (key == "status") {
                if (!cursor.String(text, scratch))
                    return false;
                status = text;
                return true;
            }
            // Other members are skipped but must still be well-formed. An error answer gets
            // through the walk this way and is refused by its status at the end.
            if (key != "data")
                return cursor.SkipValue();
            return cursor.Members(
                [&](std::string_view dataKey) {
                    if (dataKey == "resultType") {
                        if (!cursor.String(text, scratch))
                            return false;
                        resultType = text;
                        return true;
                    }
                    if (dataKey != "result")
                        return cursor.SkipValue();
                    if (hasResult)
                        return false;
                    hasResult = true;
                    return cursor.Elements([&] {
                        // Tested before the sample is added, so `out` never grows past
                        // kPromMostSamples; one result more fails the whole answer instead of
                        // cutting it short.
                        if (int(out.size()) >= kPromMostSamples)
                            return false;
                        out.emplace_back();
                        return ReadResult(cursor, out.back(), pool);
                    });
                },
                dataScratch);
        },
        keyScratch);
    // Judged only now because JSON members come in no fixed order: "status" or "resultType" may
    // follow the results they describe.
    if (!ok || !cursor.AtEnd() || status != "success" || resultType != "vector" || !hasResult) {
        out.clear();
        return false;
    }
    return true;
}

// Joins the texts with '|', each special character escaped for the regular expression first and
// the whole for PromQL after: a.b:9100 becomes a\.b:9100 and then "a\\.b:9100". Prometheus anchors
// its matchers, so a name does not match as part of a longer one. An empty list gives "", which
// would select series without the label, so the callers here ask only with names in the list.
std::optional<QString> PromAnyOfPattern(const QStringList& texts)
{
    static const QString special = QStringLiteral("\\.+*?()|[]{}^$");
    QString pattern;
    for (const QString& text : texts) {
        if (!pattern.isEmpty())
            pattern += u'|';
        for (const QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                return std::nullopt;
            if (special.contains(c))
                pattern += u'\\';
            pattern += c;
        }
    }
    // as a PromQL string: its own escapes of backslash and quote
    pattern.replace(u'\\', QLatin1String("\\\\"));
    // Must come after the doubling of backslashes, or the backslash added here would be doubled
    // too and the quote would end the string.
    pattern.replace(u'"', QLatin1String("\\\""));
    return u'"' + pattern + u'"';
}

// Without newsAfterSeconds the rest of the scope is ignored and the answer is whole. Otherwise one
// expression, withNews, selects the targets, and it is used twice: to filter the families and to
// list those targets under kNewsMetric.
std::optional<QString> NodeMetricsQuery(const NodeQueryScope& scope)
{
    // The sensors and the limits of temperatures, CPU times and model, memory and swap, network and disk counters, the host
    // name, file system sizes, batteries, RAPL energy, thermal zones, pressure and how busy the
    // graphics cards are; then
    // each target's scrape time, given a label of its own so that `or` keeps it beside series
    // of the same labels.
    QString families = QStringLiteral(
        "{__name__=~\"node_hwmon_(chip_names|sensor_label|temp_celsius|fan_rpm|pwm|in_volts|curr_amps)"
        "|node_hwmon_(power_watt|power_average_watt|energy_joule_total|humidity|temp_max_celsius|temp_crit_celsius)"
        "|node_cpu_seconds_total|node_cpu_info|node_cpu_scaling_frequency_hertz"
        "|node_memory_(MemTotal|MemAvailable)_bytes|node_network_(receive|transmit)_bytes_total"
        "|node_disk_(read|written)_bytes_total|node_disk_info|node_uname_info"
        "|node_filesystem_(size|free)_bytes"
        "|node_power_supply_(info|capacity|voltage_volt|power_watt)"
        "|node_memory_Swap(Total|Free)_bytes|node_disk_io_time_seconds_total|node_rapl_package_joules_total"
        "|node_thermal_zone_temp|node_pressure_(cpu|io|memory)_waiting_seconds_total"
        "|node_drm_gpu_busy_percent\"}");
    // An empty regular expression on an empty source label matches, so each label_replace simply
    // sets a label. Both texts go to one arg call, which fills them in a single pass; a "%2"
    // inside a target's name is thus left alone.
    const auto scrapeTimesOf = [](const QString& selection) {
        return QStringLiteral("label_replace(label_replace(%1,\"__name__\",\"%2\",\"\",\"\"),\"of\",\"up\",\"\",\"\")")
            .arg(selection, QLatin1String(kScrapeTimeMetric));
    };
    QString scrapeTimes = scrapeTimesOf(QStringLiteral("timestamp(up)"));
    if (!scope.newsAfterSeconds)
        return families + QStringLiteral(" or ") + scrapeTimes;
    // a scrape's samples are there once it has ended: its start plus its duration
    const QString after = QString::number(*scope.newsAfterSeconds, 'f', 3);
    QString withNews;
    // Fixed notation above matters: the default format keeps six digits and would turn
    // 1700000000.25 into 1.7e+09, losing the moment asked for.
    if (!scope.newsOf) {
        withNews = QStringLiteral("(timestamp(up) + scrape_duration_seconds > %1)").arg(after);
    } else {
        QStringList parts;
        if (!scope.newsOf->isEmpty()) {
            const std::optional<QString> named = PromAnyOfPattern(*scope.newsOf);
            if (!named)
                return std::nullopt;
            parts << QStringLiteral("(timestamp(up{instance=~%1}) + scrape_duration_seconds > %2)").arg(*named, after);
        }
        // These targets come without a time test. One that is in newsOf too appears once, as `or`
        // adds only label sets its left side lacks.
        if (!scope.wholeOf.isEmpty()) {
            const std::optional<QString> named = PromAnyOfPattern(scope.wholeOf);
            if (!named)
                return std::nullopt;
            parts << QStringLiteral("timestamp(up{instance=~%1})").arg(*named);
        }
        // a target that went down is news wherever it is shown: it is marked as not answering
        parts << QStringLiteral("timestamp(up == 0)");
        withNews = u'(' + parts.join(QLatin1String(" or ")) + u')';
        if (!scope.everyScrapeTime) {
            // the targets asked and those down; of the others only how many there are, so that
            // a target that comes or goes is seen
            QString selection = QStringLiteral("timestamp(up == 0)");
            const QStringList asked = *scope.newsOf + scope.wholeOf;
            if (!asked.isEmpty()) {
                const std::optional<QString> named = PromAnyOfPattern(asked);
                if (!named)
                    return std::nullopt;
                selection.prepend(QStringLiteral("timestamp(up{instance=~%1}) or ").arg(*named));
            }
            // The inner count gives one series per instance and the outer one counts those, so an
            // instance scraped by two jobs counts once. The result has no labels, hence the name
            // put on it.
            scrapeTimes = scrapeTimesOf(selection)
                + QStringLiteral(" or label_replace(count(count by (instance) (up)),\"__name__\",\"%1\",\"\",\"\")")
                      .arg(QLatin1String(kTargetCountMetric));
        }
    }
    // `and on(instance)` compares that label alone, so a family's series passes whatever its other
    // labels are. The news list gets of="news" where the scrape times have of="up"; with equal
    // labels `or` would drop it.
    return QStringLiteral("(%1 and on(instance) %2) or %3 or label_replace(label_replace(%2,\"__name__\",\"%4\",\"\",\"\"),"
                          "\"of\",\"news\",\"\",\"\")")
        .arg(families, withNews, scrapeTimes, QLatin1String(kNewsMetric));
}

std::optional<QUrl> PromQueryUrl(const QUrl& serverAddress, const NodeQueryScope& scope)
{
    const std::optional<QString> query = NodeMetricsQuery(scope);
    if (!query)
        return std::nullopt;
    QUrl url = serverAddress;
    QString path = url.path();
    // Makes "/prometheus" and "/prometheus/" give the same path, and an empty path give
    // "/api/v1/query".
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QLatin1String("api/v1/query"));
    url.setFragment(QString());
    // Replaces a query the address had. Encoding by hand matters for the '+' of the news test,
    // which a server would decode as a space if it were sent bare; it goes out as %2B.
    url.setQuery(QLatin1String("query=") + QString::fromLatin1(QUrl::toPercentEncoding(*query)),
                 QUrl::StrictMode);
    return url;
}

// Looks at the path only, past trailing slashes: "/node/metrics/" is a page, "/mymetrics" is not,
// since the slash belongs to the match.
bool IsExpositionAddress(const QUrl& address)
{
    QString path = address.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    return path.endsWith(QLatin1String("/metrics"));
}

} // namespace gaugeloft::sources
