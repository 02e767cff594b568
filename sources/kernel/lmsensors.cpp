#include "sources/kernel/lmsensors.h"

#include "sources/kernel/hwmon.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <sensors/error.h>
#include <sensors/sensors.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace gaugeloft::sources::kernel {

namespace {

// libsensors keeps its chips and configuration in globals: one caller at a time.
std::mutex g_mutex;

// What the parse error handler was told, first error only.
struct ParseFailure {
    bool failed = false;
    QString message;
    QString file;
    int line = 0;
};
ParseFailure g_parseFailure;

// libsensors' fatal error handler must not return, and its default ends the program: a fatal
// error (out of memory) jumps back to the call that caused it, and libsensors is not used again.
std::jmp_buf g_fatalJump;
bool g_fatalArmed = false;
bool g_unusable = false;

void OnParseError(const char* err, const char* filename, int lineno)
{
    if (g_parseFailure.failed)
        return;
    g_parseFailure = {true, QString::fromLocal8Bit(err ? err : "error"),
                      filename ? QFile::decodeName(filename) : QString(), lineno};
}

void OnParseErrorWithoutFile(const char* err, int lineno)
{
    OnParseError(err, nullptr, lineno);
}

[[noreturn]] void OnFatalError(const char* /*proc*/, const char* /*err*/)
{
    if (g_fatalArmed)
        std::longjmp(g_fatalJump, 1);
    std::abort();
}

void InstallHandlers()
{
    sensors_parse_error = &OnParseErrorWithoutFile;
    sensors_parse_error_wfn = &OnParseError;
    sensors_fatal_error = &OnFatalError;
}

// The calls that may end in the fatal handler; nothing here has a destructor to skip.
int GuardedInit(FILE* input)
{
    if (setjmp(g_fatalJump) != 0) {
        g_fatalArmed = false;
        g_unusable = true;
        return -1;
    }
    g_fatalArmed = true;
    const int result = sensors_init(input);
    g_fatalArmed = false;
    return result;
}

int GuardedGetValue(const sensors_chip_name* chip, int subfeature, double* value)
{
    if (setjmp(g_fatalJump) != 0) {
        g_fatalArmed = false;
        g_unusable = true;
        return -1;
    }
    g_fatalArmed = true;
    const int result = sensors_get_value(chip, subfeature, value);
    g_fatalArmed = false;
    return result;
}

// libsensors' unit is the kernel's divided by this.
double KernelScale(sensors_feature_type type)
{
    switch (type) {
    case SENSORS_FEATURE_IN:
    case SENSORS_FEATURE_TEMP:
    case SENSORS_FEATURE_CURR:
    case SENSORS_FEATURE_HUMIDITY:
        return 1000;
    case SENSORS_FEATURE_POWER:
    case SENSORS_FEATURE_ENERGY:
        return 1e6;
    default:
        return 1;
    }
}

QString TakeLabel(const sensors_chip_name* chip, const sensors_feature* feature)
{
    char* label = sensors_get_label(chip, feature);
    const QString text = label ? QString::fromUtf8(label) : QString();
    std::free(label);
    return text;
}

// Per chip folder: feature name → label, as libsensors lists them.
using Listing = QHash<QString, QHash<QString, QString>>;

Listing ListFeatures()
{
    Listing listing;
    int chipIndex = 0;
    while (const sensors_chip_name* chip = sensors_get_detected_chips(nullptr, &chipIndex)) {
        auto& features = listing[QFile::decodeName(chip->path)];
        int featureIndex = 0;
        while (const sensors_feature* feature = sensors_get_features(chip, &featureIndex))
            features.insert(QString::fromLatin1(feature->name), TakeLabel(chip, feature));
    }
    return listing;
}

bool InitWithoutConfiguration()
{
    FILE* empty = std::fopen("/dev/null", "r");
    if (!empty)
        return false;
    const int result = GuardedInit(empty);
    std::fclose(empty);
    return result == 0;
}

QString FolderOf(const QString& file)
{
    return file.left(file.lastIndexOf(QLatin1Char('/')));
}

// Whether the configuration computes the value of `subfeature`: libsensors reads two known values
// from a probe folder in the chip's stead (the chip is found by its name, the file by the path).
bool IsComputed(const sensors_chip_name* chip, const sensors_subfeature* subfeature, double scale,
                const QTemporaryDir& probe)
{
    if (!(subfeature->flags & SENSORS_COMPUTE_MAPPING))
        return false;
    sensors_chip_name copy = *chip;
    const QByteArray folder = QFile::encodeName(probe.path());
    copy.path = const_cast<char*>(folder.constData());
    const QString file = probe.filePath(QString::fromLatin1(subfeature->name));
    for (const int raw : {1000, 7000}) {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(QByteArray::number(raw)) < 0)
            return true; // cannot tell: read through libsensors, which is always right
        out.close();
        double value = 0;
        if (GuardedGetValue(&copy, subfeature->number, &value) != 0 || g_unusable)
            return true;
        if (std::abs(value - raw / scale) > 1e-9 * std::max(1.0, std::abs(value)))
            return true;
    }
    return false;
}

// A computed temperature's limits, computed by libsensors as `sensors` shows them; a limit the
// chip does not state stays none.
SensorLimits ComputedLimits(const sensors_chip_name* chip, const sensors_feature* feature, double scale,
                            const HwmonInput& input)
{
    const auto read = [&](const std::optional<double>& stated, sensors_subfeature_type type) -> std::optional<double> {
        const sensors_subfeature* sub = stated ? sensors_get_subfeature(chip, feature, type) : nullptr;
        double value = 0;
        if (!sub || GuardedGetValue(chip, sub->number, &value) != 0 || !std::isfinite(value))
            return std::nullopt;
        const double limit = value * scale * input.multiplier / input.divisor;
        return limit > 0 ? std::optional(limit) : std::nullopt;
    };
    if (feature->type != SENSORS_FEATURE_TEMP)
        return input.limits;
    return {read(input.limits.high, SENSORS_SUBFEATURE_TEMP_MAX), read(input.limits.critical, SENSORS_SUBFEATURE_TEMP_CRIT)};
}

QString ParseNotice()
{
    QString where = g_parseFailure.file.isEmpty() ? QStringLiteral("The lm-sensors configuration")
                                                  : QStringLiteral("The lm-sensors configuration file %1").arg(g_parseFailure.file);
    if (g_parseFailure.line > 0)
        where += QStringLiteral(", line %1,").arg(g_parseFailure.line);
    return QStringLiteral("%1 could not be read (%2). The sensors are shown without it.")
        .arg(where, g_parseFailure.message);
}

} // namespace

std::optional<double> LmSensorsReading::Read(bool& gone) const
{
    const std::lock_guard lock(g_mutex);
    if (g_unusable)
        return std::nullopt;
    sensors_chip_name chip {};
    chip.prefix = const_cast<char*>(prefix.constData());
    chip.path = const_cast<char*>(path.constData());
    chip.bus.type = busType;
    chip.bus.nr = busNumber;
    chip.addr = address;
    double value = 0;
    errno = 0;
    const int result = GuardedGetValue(&chip, subfeature, &value);
    if (result != 0) {
        // libsensors opens the file at each read: a chip that went away fails the open
        gone = result == -SENSORS_ERR_KERNEL && (errno == ENOENT || errno == ENODEV || errno == ENXIO);
        return std::nullopt;
    }
    value *= toInputUnit;
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

void ApplyLmSensorsConfiguration(std::vector<HwmonChip>& chips, const std::function<void(const QString&)>& notice)
{
    const std::lock_guard lock(g_mutex);
    if (g_unusable)
        return;
    InstallHandlers();
    sensors_cleanup();
    // What libsensors lists without any configuration, to tell ignored features and user labels.
    if (!InitWithoutConfiguration())
        return;
    const Listing plain = ListFeatures();
    sensors_cleanup();

    g_parseFailure = {};
    const int result = GuardedInit(nullptr);
    if (g_unusable)
        return;
    // libsensors reports a parse error and goes on with what it could read: none of it applies
    if (g_parseFailure.failed) {
        if (result == 0)
            sensors_cleanup();
        if (notice)
            notice(ParseNotice());
        return;
    }
    if (result != 0)
        return; // sensors_init cleaned up after itself

    QHash<QString, HwmonChip*> byFolder;
    for (HwmonChip& chip : chips) {
        if (!chip.inputs.empty())
            byFolder.insert(FolderOf(chip.inputs.front().file), &chip);
    }
    QTemporaryDir probe;
    int chipIndex = 0;
    while (const sensors_chip_name* name = sensors_get_detected_chips(nullptr, &chipIndex)) {
        const QString folder = QFile::decodeName(name->path);
        HwmonChip* chip = byFolder.value(folder);
        if (!chip)
            continue;
        const auto plainFeatures = plain.value(folder);
        QHash<QString, const sensors_feature*> listed;
        int featureIndex = 0;
        while (const sensors_feature* feature = sensors_get_features(name, &featureIndex))
            listed.insert(QString::fromLatin1(feature->name), feature);

        std::vector<HwmonInput> kept;
        for (HwmonInput& input : chip->inputs) {
            if (!plainFeatures.contains(input.attribute)) { // not an input libsensors knows
                kept.push_back(std::move(input));
                continue;
            }
            const sensors_feature* feature = listed.value(input.attribute);
            if (!feature)
                continue; // ignored
            const QString label = TakeLabel(name, feature);
            if (label != plainFeatures.value(input.attribute)) {
                input.label = label.trimmed();
                input.userLabel = true;
            }
            const QByteArray fileName = QFile::encodeName(input.file.mid(folder.size() + 1));
            int subIndex = 0;
            while (const sensors_subfeature* sub = sensors_get_all_subfeatures(name, feature, &subIndex)) {
                if (fileName != sub->name)
                    continue;
                const double scale = KernelScale(feature->type);
                if (!probe.isValid() || IsComputed(name, sub, scale, probe)) {
                    LmSensorsReading reading;
                    reading.prefix = name->prefix;
                    reading.path = name->path;
                    reading.busType = name->bus.type;
                    reading.busNumber = name->bus.nr;
                    reading.address = name->addr;
                    reading.subfeature = sub->number;
                    reading.toInputUnit = scale * input.multiplier / input.divisor;
                    input.computed = std::move(reading);
                    input.limits = ComputedLimits(name, feature, scale, input);
                }
                break;
            }
            kept.push_back(std::move(input));
        }
        chip->inputs = std::move(kept);
        if (g_unusable)
            return;
    }
}

} // namespace gaugeloft::sources::kernel
