// The user's lm-sensors configuration on the hwmon chips. libsensors reads the real /sys and /etc,
// so these tests run in a private mount namespace: a tmpfs over /sys/class with the chips
// scripts/compare-peers measures (device links included), a test folder over /etc/sensors.d and
// an empty /etc/sensors3.conf. The same chips read through another path are what the kernel
// source showed before it applied any configuration.

#include "sources/kernel/kernelmachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

using namespace gaugeloft::test;

namespace {

// Marks the child process that runs inside the namespace. The tests that mount things skip without
// it, which keeps them from touching the /sys/class of a normal run.
constexpr char kInside[] = "GAUGELOFT_LMSENSORS_NAMESPACE";
// Lies inside the tmpfs and is used for absolute link targets, so device links resolve to the same
// place whether a chip is read through /sys or through the alias.
const QString kDevices = QStringLiteral("/sys/class/.devices");

// One hwmon folder and the identifier expected for it. The bus address in chipId follows from the
// device path: nct6775.656 gives 0290, since 656 is 0x290, and 0000:03:00.0 gives 0300.
struct FakeChip {
    const char* entry;
    const char* name;
    const char* device; // below kDevices; empty: virtual
    const char* chipId;
    std::vector<std::pair<const char*, int>> inputs; // file, raw value
};

// The chips of scripts/compare-peers.
const std::vector<FakeChip>& Chips()
{
    // Values are raw as the kernel writes them: thousandths for temperatures and voltages (52000
    // is 52 °C, 900 is 0.9 V), millionths for power (45000000 is 45 W), plain turns for fans and 0
    // to 255 for pwm. The expectations in the tests below are worked out from these numbers, so
    // both must change together.
    static const std::vector<FakeChip> chips = {
        {"hwmon0", "coretemp", "platform/coretemp.0", "coretemp-isa-0000",
         {{"temp1_input", 52000}, {"temp2_input", 50000}, {"temp3_input", 49000}, {"temp4_input", 51000},
          {"temp5_input", 48000}, {"temp6_input", 50000}, {"temp7_input", 47000}, {"temp8_input", 49000},
          {"temp9_input", 46000}}},
        {"hwmon1", "nct6798", "platform/nct6775.656", "nct6798-isa-0290",
         {{"in0_input", 900},   {"in1_input", 1000},   {"in2_input", 3300},   {"in3_input", 3300},
          {"in4_input", 1800},  {"in5_input", 1200},   {"in6_input", 1050},   {"in7_input", 3400},
          {"in8_input", 3300},  {"in9_input", 1000},   {"in10_input", 1100},  {"in11_input", 950},
          {"in12_input", 1700}, {"in13_input", 1350},  {"in14_input", 5000},  {"fan1_input", 1200},
          {"fan2_input", 1500}, {"fan3_input", 900},   {"temp1_input", 38000}, {"temp2_input", 45000},
          {"temp3_input", 41000}, {"temp4_input", 36000}, {"temp5_input", 33000}, {"pwm1", 128}}},
        {"hwmon2", "nvme", "pci/0000:01:00.0/nvme/nvme0", "nvme-pci-0100",
         {{"temp1_input", 42000}, {"temp2_input", 45000}, {"temp3_input", 40000}}},
        {"hwmon3", "amdgpu", "pci/0000:03:00.0", "amdgpu-pci-0300",
         {{"temp1_input", 55000}, {"in0_input", 850}, {"fan1_input", 1400}, {"power1_average", 45000000}}},
        {"hwmon4", "acpitz", "", "acpitz-virtual-0", {{"temp1_input", 40000}}},
        {"hwmon5", "iwlwifi_1", "pci/0000:04:00.0", "iwlwifi_1-pci-0400", {{"temp1_input", 39000}}},
    };
    return chips;
}

// The tiles of compare-peers' 16-tile dashboard, saved before the configuration applied.
const QStringList kSavedTiles = {
    "/hwmon/coretemp-isa-0000/temp1", "/hwmon/coretemp-isa-0000/temp2", "/hwmon/coretemp-isa-0000/temp3",
    "/hwmon/coretemp-isa-0000/temp4", "/hwmon/nct6798-isa-0290/in0",    "/hwmon/nct6798-isa-0290/in1",
    "/hwmon/nct6798-isa-0290/in2",    "/hwmon/nct6798-isa-0290/in3",    "/hwmon/nct6798-isa-0290/fan1",
    "/hwmon/nct6798-isa-0290/fan2",   "/hwmon/nct6798-isa-0290/fan3",   "/hwmon/nct6798-isa-0290/temp1",
    "/hwmon/nct6798-isa-0290/temp2",  "/hwmon/nvme-pci-0100/temp1",     "/hwmon/amdgpu-pci-0300/temp1",
    "/hwmon/acpitz-virtual-0/temp1"};

// The path needs a slash: without one left(-1) returns the whole string and a folder would take
// the file's name. Existing files are truncated in place and keep their inode, which the bind
// mount over /etc/sensors3.conf depends on.
bool WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

bool Symlink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

// Reads errno, so it has to be called straight after the failed call, before another one
// overwrites it.
QString MountError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The private namespace's mounts, made once per process.
struct Namespace {
    QTemporaryDir work;
    QString failure; // why the tree could not be made
    QString alias;   // the same chips under another root, which libsensors does not read

    Namespace()
    {
        if (!work.isValid()) {
            failure = QStringLiteral("no temporary folder");
            return;
        }
        // A bind mount needs an existing target, and making one here would write to the real /etc:
        // a mount namespace separates mounts, not the files below them.
        if (!QFile::exists(QStringLiteral("/etc/sensors.d")) || !QFile::exists(QStringLiteral("/etc/sensors3.conf"))) {
            failure = QStringLiteral("/etc/sensors.d or /etc/sensors3.conf is missing (Debian's libsensors-config)");
            return;
        }
        // Has to come before anything is created under /sys/class, because folders cannot be made
        // in the kernel's own sysfs.
        if (::mount("gaugeloft-test", "/sys/class", "tmpfs", 0, "mode=755") != 0) {
            failure = MountError("tmpfs over /sys/class");
            return;
        }
        QDir().mkpath(QStringLiteral("/sys/class/hwmon"));
        QDir().mkpath(QStringLiteral("/sys/class/power_supply"));
        // The subsystem link tells which bus a device is on, and the device link leads to its
        // parent. The nvme device sits on no addressable bus itself, so its chip gets "pci-0100"
        // from the parent at 0000:01:00.0.
        const auto device = [](const QString& path, const QString& subsystem, const QString& parent) {
            QDir().mkpath(kDevices + '/' + path);
            QDir().mkpath(kDevices + '/' + subsystem);
            Symlink(kDevices + '/' + subsystem, kDevices + '/' + path + "/subsystem");
            if (!parent.isEmpty())
                Symlink(kDevices + '/' + parent, kDevices + '/' + path + "/device");
        };
        device("platform/coretemp.0", "bus/platform", {});
        device("platform/nct6775.656", "bus/platform", {});
        device("pci/0000:01:00.0", "bus/pci", {});
        device("pci/0000:01:00.0/nvme/nvme0", "class/nvme", "pci/0000:01:00.0");
        device("pci/0000:03:00.0", "bus/pci", {});
        device("pci/0000:04:00.0", "bus/pci", {});
        for (const FakeChip& chip : Chips()) {
            const QString folder = QStringLiteral("/sys/class/hwmon/") + chip.entry;
            WriteFile(folder + "/name", QByteArray(chip.name) + '\n');
            // Without a device link the chip counts as virtual, as in "acpitz-virtual-0".
            if (*chip.device)
                Symlink(kDevices + '/' + chip.device, folder + "/device");
            for (const auto& [file, value] : chip.inputs)
                WriteFile(folder + '/' + file, QByteArray::number(value) + '\n');
        }
        // the configuration: a test folder for /etc/sensors.d and an empty /etc/sensors3.conf
        QDir().mkpath(work.filePath("sensors.d"));
        // Empty, but it must exist, since a file can only be covered by binding another file.
        WriteFile(work.filePath("sensors3.conf"), {});
        // Configure later writes to the work folder, and libsensors sees those files under /etc
        // through these two mounts.
        if (::mount(QFile::encodeName(work.filePath("sensors.d")).constData(), "/etc/sensors.d", nullptr, MS_BIND, nullptr) != 0
            || ::mount(QFile::encodeName(work.filePath("sensors3.conf")).constData(), "/etc/sensors3.conf", nullptr, MS_BIND,
                       nullptr) != 0) {
            failure = MountError("bind over /etc/sensors.d");
            return;
        }
        alias = work.filePath("alias");
        QDir().mkpath(alias + "/class");
        // A bind shows the same tree and not a copy, so values and chips written under /sys/class
        // later appear under the alias as well.
        if (::mount("/sys/class", QFile::encodeName(alias + "/class").constData(), nullptr, MS_BIND, nullptr) != 0)
            failure = MountError("bind of /sys/class");
        // An empty folder stands in for /proc, so the readings do not depend on the processors or
        // network of the host.
        QDir().mkpath(work.filePath("proc"));
    }
};

// Null until the first SetUp of the fixture. Configure and Source use it unchecked, so they may
// run only after that.
Namespace* g_namespace = nullptr;

// The configuration files of /etc/sensors.d, by name (the others are removed), and the text of
// /etc/sensors3.conf.
void Configure(const QMap<QString, QByteArray>& files, const QByteArray& mainFile = {})
{
    // Files are changed inside the folder, never the folder itself, because the mount over
    // /etc/sensors.d is tied to it.
    QDir folder(g_namespace->work.filePath("sensors.d"));
    // QDir::Hidden is needed so that a dot file written for one case does not stay for the next.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(name);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        WriteFile(folder.filePath(it.key()), it.value());
    // Written on every call, so leaving out the second argument empties the main file again.
    WriteFile(g_namespace->work.filePath("sensors3.conf"), mainFile);
}

// A kernel source with its notices collected. The sysRoot decides whether the configuration
// counts: "/sys" is the tree libsensors reads, while the alias gives the same chips unconfigured.
struct Source {
    std::unique_ptr<gaugeloft::sources::KernelSource> source;
    QStringList notices;

    explicit Source(const QString& sysRoot)
    {
        gaugeloft::sources::KernelSourceOptions options;
        options.sysRoot = sysRoot;
        options.procRoot = g_namespace->work.filePath("proc");
        // Time never passes here, so a chip added between two reads has to be noticed without
        // waiting for any interval.
        options.clockMs = [] { return qint64(1000); };
        // Captures this, so a Source must not be moved or copied once it is built.
        options.notice = [this](const QString& text) { notices << text; };
        source = std::make_unique<gaugeloft::sources::KernelSource>(options);
    }
    Reading Read()
    {
        Reading r;
        EXPECT_TRUE(source->ReadAll(r.hardware, r.sensors));
        return r;
    }
};

// The hwmon sensors and items of a reading, every field in order, one line each.
std::string HwmonLines(const Reading& r)
{
    QStringList lines;
    // Hardware is matched by its own identifier and sensors by their parent. As every field goes
    // into the text, comparing two results as strings reveals a change in any name, value, extreme
    // or limit.
    for (const auto* set : {&r.hardware, &r.sensors}) {
        for (const SourceInstance& instance : *set) {
            QString line;
            for (qsizetype i = 0; i < instance.names.size(); ++i)
                line += instance.names[i] + '=' + instance.values.value(i).toString() + ' ';
            const QString id = Prop(instance, "Identifier").toString();
            const QString parent = Prop(instance, "Parent").toString();
            if (id.startsWith("/hwmon/") || parent.startsWith("/hwmon/"))
                lines << line;
        }
    }
    return lines.join('\n').toStdString();
}

QStringList HwmonIds(const Reading& r)
{
    // Keeps the order in which the sensors were published, which the comparisons with expected
    // lists rely on.
    return Ids(r.sensors).filter(QRegularExpression("^/hwmon/"));
}

} // namespace

// Outside the namespace: runs the tests below in one, as root (as CI runs).
TEST(KernelLmSensors, ConfigurationAppliesInAPrivateMountNamespace)
{
    if (qEnvironmentVariableIsSet(kInside))
        GTEST_SKIP() << "already inside the namespace";
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the tests mount a tmpfs over /sys/class and bind /etc/sensors.d in a private "
                        "mount namespace (unshare)";
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare (util-linux) is not installed";
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Inherited through unshare by the test program it starts, where it unlocks the fixture.
    env.insert(kInside, "1");
    run.setProcessEnvironment(env);
    // unshare complains on stderr; merging the channels puts that message where the check for
    // "unshare:" below can find it.
    run.setProcessChannelMode(QProcess::MergedChannels);
    // Private propagation keeps the mounts made inside from spreading to the host, where the tmpfs
    // would otherwise hide the real /sys/class. The program starts itself again, limited to the
    // fixture's tests.
    run.start(unshare, {"--mount", "--propagation", "private", QCoreApplication::applicationFilePath(),
                        "--gtest_filter=KernelLmSensorsInside.*"});
    // Waits up to five minutes; the result is also false when the process could not be started.
    ASSERT_TRUE(run.waitForFinished(300000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    if (output.startsWith("unshare:"))
        GTEST_SKIP() << "no private mount namespace here: " << output.trimmed().toStdString();
    // Has to precede the search for skips: skipped tests leave the exit code at 0, so a real
    // failure is reported here first and cannot be passed off as a skip.
    ASSERT_EQ(run.exitCode(), 0) << output.toStdString();
    // the namespace could not be set up (no right to mount here): the reason, once
    const auto skipped = QRegularExpression("Skipped\\n(.*)\\n").match(output);
    // Takes the first skip only, and one line of it, as the dot does not match a line break.
    if (skipped.hasMatch())
        GTEST_SKIP() << skipped.captured(1).toStdString();
    // The number of tests in the fixture, to be raised with each one added. It also catches a
    // filter that matches nothing, which would end with exit code 0.
    EXPECT_TRUE(output.contains("[  PASSED  ] 3 tests")) << output.toStdString();
}

class KernelLmSensorsInside : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so nothing is mounted or written
        // outside the namespace.
        if (!qEnvironmentVariableIsSet(kInside))
            GTEST_SKIP() << "runs in the private mount namespace that KernelLmSensors.ConfigurationAppliesInAPrivateMountNamespace makes";
        // The first test makes the mounts and the others share them, so files changed under
        // /sys/class by one test are seen by the next. A failed setup is not tried again; its
        // reason skips every test.
        if (!g_namespace)
            g_namespace = new Namespace; // kept to the end of the process, as its mounts are
        if (!g_namespace->failure.isEmpty())
            GTEST_SKIP() << g_namespace->failure.toStdString();
        Configure({});
    }
};

// Labels rename, ignores remove, computes scale (Min and Max follow), chip blocks match by
// wildcard; every identifier stays, and so do the tiles of a dashboard saved before.
TEST_F(KernelLmSensorsInside, LabelsIgnoresComputesAndChipBlocks)
{
    // Three kinds of check in one row: a name with a value, no name and no value for a sensor that
    // must be gone, and no name with a value for one whose number alone is checked.
    struct Expect {
        const char* id;
        const char* name; // nullptr: left out
        double value = NAN;
    };
    struct Case {
        const char* what;
        QMap<QString, QByteArray> files;
        std::vector<Expect> expected;
    };
    // In a compute line the first formula turns the raw value into the shown one and the second
    // turns it back. So in14 reads 5 × 3 = 15, acpitz 40 + 10 = 50 and the GPU's power 45 / 2 =
    // 22.5, while in13, which no line mentions, stays at 1.35.
    const Case cases[] = {
        {"label",
         {{"board.conf", "chip \"nct6798-isa-0290\"\n  label in0 \"Vcore\"\n  label fan1 \"CPU Fan\"\n"}},
         {{"/hwmon/nct6798-isa-0290/in0", "Vcore", 0.9}, {"/hwmon/nct6798-isa-0290/fan1", "CPU Fan", 1200}}},
        {"ignore",
         {{"board.conf", "chip \"nct6798-*\"\n  ignore fan3\n  ignore in14\n"}},
         {{"/hwmon/nct6798-isa-0290/fan3", nullptr}, {"/hwmon/nct6798-isa-0290/in14", nullptr},
          {"/hwmon/nct6798-isa-0290/pwm1", "Fan Control", 128 * 100.0 / 255}}},
        {"compute",
         {{"board.conf", "chip \"nct6798-*\"\n  compute in14 @*3, @/3\n  label in14 \"+15V\"\n"
                         "chip \"acpitz-virtual-0\"\n  compute temp1 @+10, @-10\n"
                         "chip \"amdgpu-*\"\n  compute power1 @/2, @*2\n"}},
         {{"/hwmon/nct6798-isa-0290/in14", "+15V", 15}, {"/hwmon/acpitz-virtual-0/temp1", "Temperature", 50},
          {"/hwmon/amdgpu-pci-0300/power1", "Power", 22.5}, {"/hwmon/nct6798-isa-0290/in13", nullptr, 1.35}}},
        {"wildcard chip blocks",
         {{"10-cpu.conf", "chip \"coretemp-*\" \"nvme-*\"\n  label temp1 \"Package\"\n"},
          {"20-other.conf", "chip \"it8688-*\"\n  label temp1 \"Not this board\"\n"}},
         {{"/hwmon/coretemp-isa-0000/temp1", "Package", 52}, {"/hwmon/nvme-pci-0100/temp1", "Package", 42},
          {"/hwmon/nct6798-isa-0290/temp1", "Temperature #1", 38}}},
    };
    // The full list as published without configuration; each case takes out only what it ignores.
    const QStringList allIds = HwmonIds(Source(g_namespace->alias).Read());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The files must be in place before the new source makes its first read.
        Configure(c.files);
        Source source("/sys");
        const Reading r = source.Read();
        ExpectWellFormed(r);
        EXPECT_TRUE(source.notices.isEmpty()) << source.notices.join('\n').toStdString();
        QStringList expectedIds = allIds;
        for (const Expect& e : c.expected) {
            SCOPED_TRACE(e.id);
            if (!e.name) {
                if (std::isnan(e.value)) {
                    EXPECT_EQ(ById(r.sensors, e.id), nullptr);
                    expectedIds.removeAll(e.id);
                } else {
                    // A missing sensor turns into -1, which none of the expected values equals, so
                    // it fails with a readable number.
                    EXPECT_DOUBLE_EQ(Value(r, e.id).value_or(-1), e.value);
                }
                continue;
            }
            EXPECT_EQ(Text(r.sensors, e.id, "Name"), e.name);
            EXPECT_DOUBLE_EQ(Value(r, e.id).value_or(-1), e.value);
        }
        // Compares order as well as content: labels and computes must neither rename an identifier
        // nor move it.
        EXPECT_EQ(HwmonIds(r), expectedIds);
        // A saved tile may be missing only if the case ignores it, as the second case does with
        // fan3.
        for (const QString& tile : kSavedTiles)
            EXPECT_TRUE(ById(r.sensors, tile) || !expectedIds.contains(tile)) << tile.toStdString();
    }

    // A computed value moves with its input; Min and Max are those of the computed values.
    Configure({{"board.conf", "chip \"nct6798-*\"\n  compute in14 @*3, @/3\n"}});
    Source source("/sys");
    const QString in14 = "/hwmon/nct6798-isa-0290/in14";
    // One source is kept through the loop so that its extremes build up. The raw values end at
    // 5000 again, the number the table gives in14 and later tests count on.
    for (const auto& [raw, value] : {std::pair{5000, 15.0}, {4000, 12.0}, {6000, 18.0}, {5000, 15.0}}) {
        WriteFile("/sys/class/hwmon/hwmon1/in14_input", QByteArray::number(raw) + '\n');
        const Reading r = source.Read();
        EXPECT_DOUBLE_EQ(Value(r, in14).value_or(-1), value) << raw;
    }
    const Reading last = source.Read();
    // Extremes of the raw values would be 4 and 6; those of the computed ones are 12 and 18.
    EXPECT_DOUBLE_EQ(Value(last, in14, "Min").value_or(-1), 12.0);
    EXPECT_DOUBLE_EQ(Value(last, in14, "Max").value_or(-1), 18.0);

    // A computed temperature's limits are computed too, as `sensors` shows them.
    WriteFile("/sys/class/hwmon/hwmon4/temp1_crit", "90000\n");
    Configure({{"board.conf", "chip \"acpitz-virtual-0\"\n  compute temp1 @+10, @-10\n"}});
    const Reading computed = Source("/sys").Read();
    // The limit goes through the same formula as the value: 90 + 10 = 100. There is no file for
    // the upper limit, so High must stay null and not become 10.
    EXPECT_DOUBLE_EQ(Value(computed, "/hwmon/acpitz-virtual-0/temp1", "Critical").value_or(-1), 100.0);
    EXPECT_EQ(Value(computed, "/hwmon/acpitz-virtual-0/temp1", "High"), std::nullopt);
    // The tree is shared with the tests that follow, so the added limit has to go.
    QFile::remove("/sys/class/hwmon/hwmon4/temp1_crit");
}

// Without configuration, or with files that all fail to parse, the chips read exactly as they
// did before any configuration applied; a broken file is told once, with its line.
TEST_F(KernelLmSensorsInside, NoOrBrokenConfigurationReadsAsBefore)
{
    QStringList expectedIds;
    for (const FakeChip& chip : Chips()) {
        for (const auto& [file, value] : chip.inputs) {
            // Takes the part before the first underscore: "temp1_input" gives temp1 and
            // "power1_average" gives power1. "pwm1" has none and is kept whole.
            const QString attribute = QString(file).section('_', 0, 0);
            expectedIds << QStringLiteral("/hwmon/%1/%2").arg(chip.chipId, attribute);
        }
    }
    // The table is not in the order of publication, so both lists are sorted before they are
    // compared.
    expectedIds.sort();
    // Read through the alias, where no configuration applies. It must not be empty, or two empty
    // results would count as equal.
    const std::string before = HwmonLines(Source(g_namespace->alias).Read());
    ASSERT_FALSE(before.empty());

    struct Case {
        const char* what;
        QMap<QString, QByteArray> files;
        const char* notice; // what the notice names, or nullptr
    };
    const Case cases[] = {
        {"no configuration", {}, nullptr},
        {"a syntax error",
         {{"20-broken.conf", "chip \"nct6798-*\"\n  label in1 \"+12V\"\n  this is no statement\n"}},
         "/etc/sensors.d/20-broken.conf, line 3,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(c.files);
        Source source("/sys");
        const Reading r = source.Read();
        ExpectWellFormed(r);
        EXPECT_EQ(HwmonLines(r), before);
        QStringList ids = HwmonIds(r);
        ids.sort();
        EXPECT_EQ(ids, expectedIds);
        for (const QString& tile : kSavedTiles)
            EXPECT_NE(ById(r.sensors, tile), nullptr) << tile.toStdString();
        if (!c.notice) {
            EXPECT_TRUE(source.notices.isEmpty()) << source.notices.join('\n').toStdString();
            continue;
        }
        // An ASSERT, since front() on an empty list would be undefined.
        ASSERT_EQ(source.notices.size(), 1);
        EXPECT_TRUE(source.notices.front().contains(c.notice)) << source.notices.front().toStdString();
        // a new discovery (a chip came) finds the same file: nothing more is said
        WriteFile("/sys/class/hwmon/hwmon9/name", "lm75\n");
        WriteFile("/sys/class/hwmon/hwmon9/temp1_input", "30000\n");
        // The additional chip forces a new discovery, which meets the broken file a second time;
        // the count of notices must stay at 1.
        const Reading again = source.Read();
        EXPECT_NE(ById(again.sensors, "/hwmon/lm75-virtual-0/temp1"), nullptr);
        EXPECT_EQ(source.notices.size(), 1);
        // Removed before the next case, whose readings are compared with a tree that has no such
        // chip.
        QDir("/sys/class/hwmon/hwmon9").removeRecursively();
    }
}

// A file that does not parse is left out alone: the main file and every other file that parses
// apply (labels and computes), hidden files stay out as libsensors leaves them, and the notice
// names each file left out with the line it failed at, once.
TEST_F(KernelLmSensorsInside, EveryFileThatParsesApplies)
{
    // With named set to false the sensor must still exist and give its plain value, but under
    // another name than the one listed. That is how a label from a rejected file is shown not to
    // have applied.
    struct Expect {
        const char* id;
        const char* name; // nullptr: not checked
        double value;
        bool named = true; // false: a label that must not apply
    };
    struct Case {
        const char* what;
        // The main file is separate from the map because it lives outside /etc/sensors.d; told and
        // untold are pieces of text the single notice must and must not contain.
        QByteArray mainFile;
        QMap<QString, QByteArray> files;
        std::vector<Expect> expected;
        QStringList told; // what the notice names
        QStringList untold;
    };
    const QByteArray good10 = "chip \"nct6798-*\"\n  label in0 \"Vcore\"\n  compute in14 @*3, @/3\n";
    const QByteArray good30 = "chip \"acpitz-virtual-0\"\n  compute temp1 @+10, @-10\n  label temp1 \"Board\"\n";
    // The first case puts labels both before and after the error, on in1 and fan2, and neither may
    // apply. In the third, two files are left out for different reasons and both must be named,
    // while the file after them still applies. The fourth breaks off inside a statement with no
    // line end. Where an expected text stops at "line", the number is left open.
    const Case cases[] = {
        {"a broken file between good ones",
         "chip \"coretemp-*\"\n  label temp1 \"Package\"\n",
         {{"10-good.conf", good10},
          {"20-broken.conf", "chip \"nct6798-*\"\n  label in1 \"+12V\"\n  this is no statement\n  label fan2 \"Rear\"\n"},
          {"30-later.conf", good30},
          {".hidden.conf", "chip \"nct6798-*\"\n  label fan1 \"Hidden\"\n"}},
         {{"/hwmon/coretemp-isa-0000/temp1", "Package", 52}, {"/hwmon/nct6798-isa-0290/in0", "Vcore", 0.9},
          {"/hwmon/nct6798-isa-0290/in14", nullptr, 15}, {"/hwmon/acpitz-virtual-0/temp1", "Board", 50},
          {"/hwmon/nct6798-isa-0290/in1", "+12V", 1, false}, {"/hwmon/nct6798-isa-0290/fan2", "Rear", 1500, false},
          {"/hwmon/nct6798-isa-0290/fan1", "Hidden", 1200, false}},
         {"/etc/sensors.d/20-broken.conf, line 3,"},
         {"10-good", "30-later", "hidden", "sensors3.conf"}},
        {"a broken main file",
         "chip \"coretemp-*\"\n  label temp1 \"Package\"\n  bogus\n",
         {{"10-good.conf", good10}},
         {{"/hwmon/coretemp-isa-0000/temp1", "Package", 52, false}, {"/hwmon/nct6798-isa-0290/in0", "Vcore", 0.9}},
         {"/etc/sensors3.conf, line 3,"},
         {"10-good"}},
        {"libsensors stops at a file, and one after it is broken too",
         {},
         {{"10-bus.conf", "chip \"lm75-i2c-5-48\"\n  label temp1 \"Nowhere\"\n"},
          {"20-broken.conf", "chip \"nct6798-*\"\n  label in1\n  label in2 \"+5V\"\n"},
          {"30-later.conf", good30}},
         {{"/hwmon/acpitz-virtual-0/temp1", "Board", 50}, {"/hwmon/nct6798-isa-0290/in2", "+5V", 3.3, false}},
         {"/etc/sensors.d/10-bus.conf, line 1,", "/etc/sensors.d/20-broken.conf, line"},
         {"30-later"}},
        {"a file broken on its last line",
         {},
         {{"10-broken.conf", "chip \"nct6798-*\"\n  label in1 \"+12V\"\n  label in2"}, {"20-good.conf", good10}},
         {{"/hwmon/nct6798-isa-0290/in0", "Vcore", 0.9}, {"/hwmon/nct6798-isa-0290/in1", "+12V", 1, false}},
         {"/etc/sensors.d/10-broken.conf, line"},
         {"20-good"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configure(c.files, c.mainFile);
        Source source("/sys");
        const Reading r = source.Read();
        ExpectWellFormed(r);
        for (const Expect& e : c.expected) {
            SCOPED_TRACE(e.id);
            if (e.name && e.named) {
                EXPECT_EQ(Text(r.sensors, e.id, "Name"), e.name);
            } else if (e.name) {
                // A missing sensor would pass this check as "<missing>", but the value check below
                // then fails.
                EXPECT_NE(Text(r.sensors, e.id, "Name"), e.name);
            }
            EXPECT_DOUBLE_EQ(Value(r, e.id).value_or(-1), e.value);
        }
        // One notice covers all files left out, even when there are two, as in the third case.
        ASSERT_EQ(source.notices.size(), 1);
        const QString notice = source.notices.front();
        for (const QString& named : c.told)
            EXPECT_TRUE(notice.contains(named)) << notice.toStdString() << "\nnames no " << named.toStdString();
        for (const QString& other : c.untold)
            EXPECT_FALSE(notice.contains(other)) << notice.toStdString();
        // a new discovery (a chip came) finds the same files: nothing more is said
        WriteFile("/sys/class/hwmon/hwmon9/name", "lm75\n");
        WriteFile("/sys/class/hwmon/hwmon9/temp1_input", "30000\n");
        const Reading again = source.Read();
        EXPECT_NE(ById(again.sensors, "/hwmon/lm75-virtual-0/temp1"), nullptr);
        // The second discovery must arrive at the same names: the labels of the good files still
        // apply after the chip was added.
        EXPECT_EQ(Text(again.sensors, "/hwmon/nct6798-isa-0290/in0", "Name"), Text(r.sensors, "/hwmon/nct6798-isa-0290/in0", "Name"));
        EXPECT_EQ(source.notices.size(), 1);
        // Each case needs hwmon9 to be new, or its second read would not set off a discovery.
        QDir("/sys/class/hwmon/hwmon9").removeRecursively();
    }
    Configure({});
}
