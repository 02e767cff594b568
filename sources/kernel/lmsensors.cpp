#include "sources/kernel/lmsensors.h"

#include "platform/safefile.h"
#include "sources/kernel/hwmon.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <sensors/error.h>
#include <sensors/sensors.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace gaugeloft::sources::kernel {

namespace {

// libsensors keeps its chips and configuration in globals: one caller at a time.
std::mutex g_mutex;

// libsensors' own configuration: the main file (the second name only when the first is
// missing), then the files of the folder.
constexpr char kMainFile[] = "/etc/sensors3.conf";
constexpr char kOldMainFile[] = "/etc/sensors.conf";
constexpr char kConfigurationFolder[] = "/etc/sensors.d";
constexpr qint64 kMaxConfigurationBytes = 1 << 20;

// What the parse error handler was told; the file is empty when libsensors read a stream.
struct ParseFailure {
    QString message;
    QByteArray file;
    int line = 0;
};
std::vector<ParseFailure> g_parseFailures;
constexpr size_t kMaxParseFailures = 64;

// libsensors' fatal error handler must not return, and its default ends the program: a fatal
// error (out of memory) jumps back to the call that caused it, and libsensors is not used again.
std::jmp_buf g_fatalJump;
bool g_fatalArmed = false;
bool g_unusable = false;

void OnParseError(const char* err, const char* filename, int lineno)
{
    if (g_parseFailures.size() < kMaxParseFailures)
        g_parseFailures.push_back({QString::fromLocal8Bit(err ? err : "error"), QByteArray(filename), lineno});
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

// One configuration file as libsensors would read it, ending in a line break.
struct ConfigurationFile {
    QByteArray path;
    QByteArray text;
    int lines = 0;
};

// libsensors' files in its order: the main file, then the folder's files sorted by scandir's
// alphasort, hidden ones and anything but regular files left out. A file that cannot be read is
// a failure, as it is to libsensors.
std::vector<ConfigurationFile> ConfigurationFiles(std::vector<ParseFailure>& failures)
{
    std::vector<ConfigurationFile> files;
    const auto add = [&](const QByteArray& path) {
        QByteArray text;
        QString reason;
        const platform::ReadStatus status
            = platform::ReadRegularFile(QFile::decodeName(path), kMaxConfigurationBytes, &text, &reason);
        if (status == platform::ReadStatus::Missing)
            return false;
        if (status == platform::ReadStatus::Failed) {
            failures.push_back({reason, path, 0});
            return true;
        }
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        files.push_back({path, text, int(text.count('\n'))});
        return true;
    };
    if (!add(kMainFile))
        add(kOldMainFile);

    dirent** names = nullptr;
    const auto visible = [](const dirent* entry) { return entry->d_name[0] != '.' ? 1 : 0; };
    const int count = ::scandir(kConfigurationFolder, &names, visible, ::alphasort);
    if (count < 0) {
        if (errno != ENOENT)
            failures.push_back({platform::SystemReason(errno), kConfigurationFolder, 0});
        return files;
    }
    for (int i = 0; i < count; ++i) {
        const QByteArray path = QByteArray(kConfigurationFolder) + '/' + names[i]->d_name;
        std::free(names[i]);
        struct stat info {};
        if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode))
            add(path);
    }
    std::free(names);
    return files;
}

// libsensors initialised with `text` as its whole configuration; parse errors are collected.
int InitWithText(const QByteArray& text)
{
    g_parseFailures.clear();
    if (text.isEmpty())
        return InitWithoutConfiguration() ? 0 : -1;
    FILE* input = ::fmemopen(const_cast<char*>(text.constData()), size_t(text.size()), "r");
    if (!input)
        return -1;
    const int result = GuardedInit(input);
    std::fclose(input);
    return result;
}

// After a parse error in libsensors' own reading: libsensors initialised with every file that
// parses. The files it named are left out first; should the others still fail together (a file
// after one that stopped libsensors was never read), they are taken one by one behind those
// that parsed, and a file that adds an error is left out with the line it failed at, counted
// in the file. Returns libsensors' result, `failures` lists the files left out.
int InitWithFilesThatParse(std::vector<ParseFailure>& failures)
{
    const auto failed = [&](const QByteArray& path) {
        return std::any_of(failures.begin(), failures.end(), [&](const ParseFailure& f) { return f.file == path; });
    };
    // the first error of each file libsensors named (without a name: the folder, told below)
    const std::vector<ParseFailure> named = std::move(failures);
    failures.clear();
    for (const ParseFailure& failure : named) {
        if (!failure.file.isEmpty() && !failed(failure.file))
            failures.push_back(failure);
    }
    std::vector<ConfigurationFile> files;
    for (ConfigurationFile& file : ConfigurationFiles(failures)) {
        if (!failed(file.path))
            files.push_back(std::move(file));
    }

    QByteArray all;
    for (const ConfigurationFile& file : files)
        all += file.text;
    int result = InitWithText(all);
    if (g_unusable || (result == 0 && g_parseFailures.empty()))
        return result;
    if (result == 0)
        sensors_cleanup();

    QByteArray parsed;
    int parsedLines = 0;
    bool current = false;  // libsensors holds just `parsed`
    for (const ConfigurationFile& file : files) {
        if (current)
            sensors_cleanup();
        result = InitWithText(parsed + file.text);
        if (g_unusable)
            return result;
        current = result == 0 && g_parseFailures.empty();
        if (current) {
            parsed += file.text;
            parsedLines += file.lines;
            continue;
        }
        if (result == 0)
            sensors_cleanup();
        ParseFailure failure = g_parseFailures.empty()
            ? ParseFailure {QString::fromLocal8Bit(sensors_strerror(result)), {}, 0}
            : g_parseFailures.front();
        failure.file = file.path;
        failure.line = std::max(failure.line - parsedLines, 0);
        failures.push_back(failure);
    }
    if (current)
        return 0;
    result = InitWithText(parsed);
    if (result == 0 && !g_parseFailures.empty()) {
        sensors_cleanup();
        return -1;
    }
    return result;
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

// One sentence per file left out.
QString ParseNotice(const std::vector<ParseFailure>& failures)
{
    QStringList sentences;
    for (const ParseFailure& failure : failures) {
        QString where = failure.file.isEmpty()
            ? QCoreApplication::translate("LmSensors", "The lm-sensors configuration")
            : QCoreApplication::translate("LmSensors", "The lm-sensors configuration file %1")
                  .arg(QFile::decodeName(failure.file));
        if (failure.line > 0)
            where += QCoreApplication::translate("LmSensors", ", line %1,").arg(failure.line);
        sentences << (failure.file.isEmpty()
                          ? QCoreApplication::translate("LmSensors", "%1 could not be read (%2). The sensors are shown without it.")
                          : QCoreApplication::translate("LmSensors", "%1 could not be read (%2). The sensors are shown without that file."))
                         .arg(where, failure.message);
    }
    return sentences.join(QLatin1Char('\n'));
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

    g_parseFailures.clear();
    int result = GuardedInit(nullptr);
    if (g_unusable)
        return;
    // libsensors reports a parse error and goes on with what it could read, or stops at the file:
    // every file that parses applies, and those left out are told
    if (!g_parseFailures.empty()) {
        if (result == 0)
            sensors_cleanup();
        std::vector<ParseFailure> failures = g_parseFailures;
        result = InitWithFilesThatParse(failures);
        if (g_unusable)
            return;
        if (notice && !failures.empty())
            notice(ParseNotice(failures));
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
