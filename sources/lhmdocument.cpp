/*
 * Turns a hardware monitor's JSON sensor tree into flat rows of hardware and sensors.
 * ReadLhmDocument checks the size and outer shape, then hands the nodes below the computers to one
 * Reader, which recurses through hardware and groups and appends rows to the caller's document as
 * it goes. That Reader carries the node count and the used identifiers across the whole tree, so
 * limits and uniqueness hold for the document, not per branch. A reading comes from a raw number,
 * or else from localized text scaled to its sensor type's unit. A refusal travels up as false and
 * discards the rows gathered so far.
 */
#include "sources/lhmdocument.h"

#include "sources/sensortypes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>

#include <cmath>
#include <utility>

namespace gaugeloft::sources {

namespace {

// The order of these names must match the order of the values Hardware pushes, because a row pairs
// the two lists by position.
const QStringList& HardwareNames()
{
    static const QStringList names {QStringLiteral("Name"), QStringLiteral("Identifier"), QStringLiteral("Parent"),
                                    QStringLiteral("HardwareType")};
    return names;
}

// Same pairing by position as for hardware: Sensor pushes its seven values in this order.
const QStringList& SensorNames()
{
    static const QStringList names {QStringLiteral("Name"),     QStringLiteral("Identifier"), QStringLiteral("Parent"),
                                    QStringLiteral("SensorType"), QStringLiteral("Value"),     QStringLiteral("Min"),
                                    QStringLiteral("Max")};
    return names;
}

// The hardware type from the start of an identifier, or from the node's icon.
QString HardwareType(const QString& id, const QString& icon)
{
    // Tried from top to bottom as prefixes, ignoring case, so "/intelcpu/0" gives CPU. An
    // identifier built from a node's text, such as "/intel-core-i7", usually matches none of them
    // and falls through to the icon.
    static const std::pair<const char*, const char*> byId[] = {
        {"/intelcpu", "CPU"},     {"/amdcpu", "CPU"},        {"/cpu", "CPU"},          {"/lpc", "SuperIO"},
        {"/motherboard", "Motherboard"}, {"/mainboard", "Motherboard"}, {"/gpu-nvidia", "GpuNvidia"},
        {"/nvidiagpu", "GpuNvidia"}, {"/gpu-amd", "GpuAmd"}, {"/atigpu", "GpuAmd"},   {"/amdgpu", "GpuAmd"},
        {"/gpu-intel", "GpuAmd"}, {"/ram", "Memory"},        {"/hdd", "Storage"},      {"/ssd", "Storage"},
        {"/nvme", "Storage"},     {"/storage", "Storage"},   {"/nic", "Network"},      {"/network", "Network"},
        {"/battery", "Battery"},  {"/psu", "Psu"},           {"/aquacomputer", "Aquacomputer"},
    };
    for (const auto& [prefix, type] : byId) {
        if (id.startsWith(QLatin1String(prefix), Qt::CaseInsensitive))
            return QString::fromLatin1(type);
    }
    static const std::pair<const char*, const char*> byIcon[] = {
        {"cpu", "CPU"},         {"mainboard", "Motherboard"}, {"chip", "SuperIO"}, {"nvidia", "GpuNvidia"},
        {"ati", "GpuAmd"},      {"amd", "GpuAmd"},             {"ram", "Memory"},   {"hdd", "Storage"},
        {"nic", "Network"},     {"battery", "Battery"},        {"power", "Psu"},
    };
    // Reduces a path to its bare file name: "images_icon/cpu.png" becomes "cpu.png" after the last
    // slash, then "cpu" before the first dot. The stems below must match that name in full, not as
    // a prefix.
    const QString name = icon.section(u'/', -1).section(u'.', 0, 0);
    for (const auto& [stem, type] : byIcon) {
        if (name.compare(QLatin1String(stem), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(type);
    }
    // Hardware that neither table knows is still shown, under this general type.
    return QStringLiteral("Motherboard");
}

// A server's sensor type as one of our rows: relative humidity is a level in percent; noise
// (dBA), time spans and conductivity have no row of their unit and are not shown. Empty: not shown.
QString ShownType(const QString& type)
{
    // The result takes the table's spelling, not the server's, so later comparisons see one form
    // of each type.
    if (const int row = ShownSensorTypeRow(type); row >= 0)
        return QString::fromLatin1(kShownSensorTypes[std::size_t(row)]);
    if (type.compare(QLatin1String("Humidity"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Level");
    // Callers take the empty string as the sign to skip the sensor and note its kind.
    return {};
}

// The sensor type of a group node's text ("Temperatures" → "Temperature"; older servers name
// some groups in the singular, "Load"), or empty when no row of ours shows it.
QString TypeOfGroup(const QString& group)
{
    // Both columns are accepted as the group's text, and the match goes through ShownType.
    // "Humidities" therefore ends as Level, while a group whose type has no row ends empty.
    static const std::pair<const char*, const char*> groups[] = {
        {"Voltages", "Voltage"},   {"Clocks", "Clock"},     {"Temperatures", "Temperature"}, {"Loads", "Load"},
        {"Fans", "Fan"},           {"Flows", "Flow"},       {"Controls", "Control"},         {"Levels", "Level"},
        {"Powers", "Power"},       {"Data", "Data"},        {"Throughput", "Throughput"},    {"Factors", "Factor"},
        {"Frequencies", "Frequency"}, {"Currents", "Current"}, {"Energies", "Energy"},
        {"Humidities", "Humidity"}, {"Noises", "Noise"},    {"TimeSpans", "TimeSpan"},
        {"Conductivities", "Conductivity"},
    };
    for (const auto& [text, type] : groups) {
        if (group.compare(QLatin1String(text), Qt::CaseInsensitive) == 0
            || group.compare(QLatin1String(type), Qt::CaseInsensitive) == 0)
            return ShownType(QString::fromLatin1(type));
    }
    return {};
}

// A piece of an identifier built from a node's text: lower case letters and digits, "-" between.
QString Slug(const QString& text)
{
    QString slug;
    for (const QChar c : text) {
        // A run of other characters gives one dash, and none at the start: "Intel(R) Core" becomes
        // "intel-r-core". Letters outside ASCII count as separators too.
        if (c.isLetterOrNumber() && c.unicode() < 128)
            slug += c.toLower();
        else if (!slug.isEmpty() && !slug.endsWith(u'-'))
            slug += u'-';
    }
    while (slug.endsWith(u'-'))
        slug.chop(1);
    // A text without ASCII letters or digits would leave an empty identifier part, so it gets a
    // fixed word; Unique then keeps several such nodes apart.
    return slug.isEmpty() ? QStringLiteral("node") : slug;
}

bool IsSensor(const QJsonObject& node)
{
    // Newer nodes are known by their own fields. An older node has to be a leaf with a value text,
    // since hardware and groups have children or show no value.
    return node.contains(QLatin1String("SensorId")) || node.contains(QLatin1String("RawValue"))
           || (node.value(QLatin1String("Children")).toArray().isEmpty()
               && !node.value(QLatin1String("Value")).toString().isEmpty());
}

class Reader {
public:
    explicit Reader(SensorDocument& out)
        : m_out(out)
    {
    }

    // The nodes below the computer: hardware, possibly nested, holding groups of sensors.
    bool Hardware(const QJsonObject& node, const QString& parentId, int depth)
    {
        // Counting before anything is read or pushed stops a tree that is too deep or too large at
        // its first excess node.
        if (!Count(depth))
            return false;
        const QString text = node.value(QLatin1String("Text")).toString();
        QString id = node.value(QLatin1String("HardwareId")).toString();
        if (id.isEmpty())
            id = (parentId.isEmpty() ? QString() : parentId) + u'/' + Slug(text);
        // Made unique before use, because this final form is also the parent identifier of the
        // sensors and nested hardware below.
        id = Unique(id);
        m_out.hardware.push_back({HardwareNames(),
                                  {text, id, parentId,
                                   HardwareType(id, node.value(QLatin1String("ImageURL")).toString())}});
        for (const QJsonValue& child : node.value(QLatin1String("Children")).toArray()) {
            const QJsonObject c = child.toObject();
            const QJsonArray grandchildren = c.value(QLatin1String("Children")).toArray();
            // A child is a group when it has children and they are all sensors. Nested hardware
            // fails this test because its children are groups, which are not sensors themselves.
            bool group = !grandchildren.isEmpty();
            for (const QJsonValue& g : grandchildren)
                group = group && IsSensor(g.toObject());
            if (group) {
                if (!Group(c, id, depth + 1))
                    return false;
            } else if (IsSensor(c)) {
                if (!Sensor(c, nullptr, id, depth + 1, 0))
                    return false;
            } else if (!Hardware(c, id, depth + 1)) {
                return false;
            }
        }
        return true;
    }

private:
    bool Group(const QJsonObject& node, const QString& hardwareId, int depth)
    {
        if (!Count(depth))
            return false;
        const QString text = node.value(QLatin1String("Text")).toString();
        // An empty type does not end the group here: a sensor may still bring a type of its own,
        // which Sensor prefers.
        const Kind group {TypeOfGroup(text), text.isEmpty() ? QStringLiteral("(unnamed group)") : text};
        int index = 0;
        // The index advances for skipped sensors and those without a reading as well, so the
        // identifiers built from it do not shift when a neighbour drops out.
        for (const QJsonValue& child : node.value(QLatin1String("Children")).toArray()) {
            if (!Sensor(child.toObject(), &group, hardwareId, depth + 1, index++))
                return false;
        }
        return true;
    }

    // A group's sensor type (empty: none of ours) and its text, for the log.
    struct Kind {
        QString type;
        QString text;
    };

    // A sensor of a group, or straight below its hardware (`group` null).
    bool Sensor(const QJsonObject& node, const Kind* group, const QString& hardwareId, int depth, int index)
    {
        if (!Count(depth))
            return false;
        // a newer server's own type comes first, else the group's; a lone sensor counts as Data
        const QString given = node.value(QLatin1String("Type")).toString();
        // An empty result means an unknown type of the sensor's own or a group without a type. A
        // lone sensor without a type gets Data, so `group` is not null where Skip reads its text.
        const QString type = !given.isEmpty() ? ShownType(given) : group ? group->type : QStringLiteral("Data");
        if (type.isEmpty()) {
            Skip(!given.isEmpty() ? given : group->text);
            return true;
        }
        // Checked before Unique, so a sensor that is left out reserves no identifier. Min and Max
        // may be null; the row is published all the same.
        const QVariant value = Reading(node, "RawValue", "Value", type);
        if (value.isNull())
            return true;  // no reading: left out, as a missing sensor is
        QString id = node.value(QLatin1String("SensorId")).toString();
        // For example "/intelcpu/0" with type Temperature and index 2 gives
        // "/intelcpu/0/temperature/2". Lone sensors all pass index 0, and Unique tells them apart.
        if (id.isEmpty())
            id = hardwareId + u'/' + type.toLower() + u'/' + QString::number(index);
        id = Unique(id);
        m_out.sensors.push_back({SensorNames(),
                                 {node.value(QLatin1String("Text")).toString(), id, hardwareId, type,
                                  value, Reading(node, "RawMin", "Min", type),
                                  Reading(node, "RawMax", "Max", type)}});
        return true;
    }

    static QVariant Reading(const QJsonObject& node, const char* raw, const char* text, const QString& type)
    {
        // A raw number is taken as it is, without unit conversion. If it is a number but no
        // reading, the text is not tried in its place.
        const QJsonValue number = node.value(QLatin1String(raw));
        if (number.isDouble())
            return IsReading(number.toDouble()) ? QVariant(number.toDouble()) : QVariant();
        if (const std::optional<double> parsed = ParseLhmReading(node.value(QLatin1String(text)).toString(), type))
            return IsReading(*parsed) ? QVariant(*parsed) : QVariant();
        return QVariant();
    }

    void Skip(const QString& kind)
    {
        // Both the length and the number of distinct entries are bounded, so a document full of
        // odd type names cannot swell the log list.
        const QString shown = kind.left(64);
        if (!m_out.skipped.contains(shown) && m_out.skipped.size() < 32)
            m_out.skipped.append(shown);
    }

    // Depth 32 and node 100000 still pass; the next of either is refused. Hardware, Group and
    // Sensor each call this once on entry, so a node is counted once.
    bool Count(int depth) { return depth <= kLhmMostDepth && ++m_nodes <= kLhmMostNodes; }

    // Two nodes of one text (two equal disks, say) keep apart.
    QString Unique(const QString& id)
    {
        // The first holder keeps the plain identifier, the next ones get "#2", "#3" and so on.
        // Hardware and sensors share one set, and a suffixed form already in use is stepped over.
        QString unique = id;
        for (int n = 2; m_ids.contains(unique); ++n)
            unique = id + u'#' + QString::number(n);
        m_ids.insert(unique);
        return unique;
    }

    SensorDocument& m_out;
    int m_nodes = 0;
    QSet<QString> m_ids;
};

} // namespace

namespace {

// Declared ahead because ParseLhmReading calls it before its definition; the unnamed namespaces of
// one source file are the same namespace.
std::optional<double> ReadingInUnit(QStringView text, QStringView sensorType);

} // namespace

// Collects digits and separators first, then decides which separator is the decimal one, and
// rebuilds the number with a plain point. "1.234,5 W" has its last separator at position 5, so it
// becomes "1234.5".
std::optional<double> ParseLocalizedNumber(QStringView text)
{
    // the number and what follows it
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    qsizetype end = start;
    QString digits;
    int dots = 0, commas = 0;
    qsizetype lastDot = -1, lastComma = -1;
    for (; end < text.size(); ++end) {
        const QChar c = text[end];
        if (c.isDigit() && c.unicode() < 128) {
            digits += c;
        } else if (c == u'-' && digits.isEmpty() && end == start) {
            digits += c;
        } else if (c == u'.') {
            ++dots;
            // Positions refer to `digits`, not to the text, since skipped group separators would
            // shift the two against each other.
            lastDot = digits.size();
            digits += c;
        } else if (c == u',') {
            ++commas;
            lastComma = digits.size();
            digits += c;
        } else if (c == u'\u00A0' || c == u'\u202F' || c == u'\'') {
            continue;  // group separators of some locales
        } else {
            break;
        }
    }
    if (digits.isEmpty() || digits == u'-')
        return std::nullopt;
    QStringView unit = text.mid(end).trimmed();
    // a unit shown without decimals has only thousands separators
    const bool whole = unit.compare(QLatin1String("RPM"), Qt::CaseInsensitive) == 0;
    qsizetype decimal = -1;
    // With both kinds present, the later one is the decimal separator. A single one is decimal
    // too, except before exactly three digits of an RPM value: "1.234 RPM" gives 1234, but "1.234
    // V" gives 1.234. One kind repeated, as in "1.234.567", is grouping throughout.
    if (dots > 0 && commas > 0)
        decimal = std::max(lastDot, lastComma);
    else if (dots + commas == 1 && !(whole && digits.size() - std::max(lastDot, lastComma) - 1 == 3))
        decimal = std::max(lastDot, lastComma);
    QString plain;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i == decimal)
            plain += u'.';
        else if (digits[i] != u'.' && digits[i] != u',')
            plain += digits[i];
    }
    bool ok = false;
    // QString's conversion uses the C locale whatever the system is set to, which is why the text
    // was rebuilt with a point.
    const double value = plain.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> ParseLhmReading(QStringView text, QStringView sensorType)
{
    const std::optional<double> reading = ReadingInUnit(text, sensorType);
    // Checked again after scaling, because a finite number times a unit factor can overflow.
    if (!reading || !std::isfinite(*reading))
        return std::nullopt;
    return reading;
}

namespace {

std::optional<double> ReadingInUnit(QStringView text, QStringView sensorType)
{
    std::optional<double> value = ParseLocalizedNumber(text);
    if (!value)
        return std::nullopt;
    // the unit: what follows the number
    qsizetype i = 0;
    while (i < text.size() && (text[i].isDigit() || text[i] == u'.' || text[i] == u',' || text[i] == u'-'
                               || text[i].isSpace() || text[i] == u'\u00A0' || text[i] == u'\''))
        ++i;
    const QString unit = text.mid(i).trimmed().toString().toLower();
    // A missing or unknown unit leaves the number unchanged, so a clock without a unit counts as
    // MHz already. Names in the tables must be lower case, as `unit` is.
    const auto scaled = [&](std::initializer_list<std::pair<const char*, double>> table) {
        for (const auto& [name, factor] : table) {
            if (unit == QLatin1String(name))
                return *value * factor;
        }
        return *value;
    };
    const QString type = sensorType.toString().toLower();
    constexpr double k = 1024;
    if (type == u"clock")
        return scaled({{"ghz", 1000}, {"mhz", 1}, {"khz", 0.001}});
    if (type == u"throughput")
        return scaled({{"b/s", 1}, {"kb/s", k}, {"mb/s", k * k}, {"gb/s", k * k * k}});
    // The target is GB, so smaller units shrink: "512 MB" times 1/1024 gives 0.5. Small data
    // targets MB instead, where "2 GB" gives 2048.
    if (type == u"data")
        return scaled({{"kb", 1 / (k * k)}, {"mb", 1 / k}, {"gb", 1}, {"tb", k}});
    if (type == u"smalldata")
        return scaled({{"kb", 1 / k}, {"mb", 1}, {"gb", k}});
    if (type == u"temperature" && unit.endsWith(u"f"))
        return (*value - 32) * 5 / 9;
    return value;
}

} // namespace

bool ReadLhmDocument(const QByteArray& json, SensorDocument& out)
{
    // Cleared before the first check, so each early return leaves the caller an empty document.
    out = {};
    if (json.size() > kLhmMostBytes)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject root = document.object();
    if (!root.contains(QLatin1String("Children")) || !root.value(QLatin1String("Children")).isArray())
        return false;
    Reader reader(out);
    // root → computers → their hardware
    for (const QJsonValue& computer : root.value(QLatin1String("Children")).toArray()) {
        // Depth starts at 2 because the root and the computer stand above. The empty parent makes
        // this hardware top level; computers get no row of their own.
        for (const QJsonValue& hardware : computer.toObject().value(QLatin1String("Children")).toArray()) {
            if (!reader.Hardware(hardware.toObject(), QString(), 2)) {
                // The Reader writes straight into `out`, so rows from before the refusal have to
                // be dropped here.
                out = {};
                return false;
            }
        }
    }
    return true;
}

} // namespace gaugeloft::sources
