/*
 * Runs a kernel source over fake /sys and /proc files and checks the hardware and sensors it
 * publishes. The usual course is to write files, read once for a baseline, change files and clock,
 * and read again, since loads and rates exist only as differences between two reads. The clock
 * stands still unless a test moves it, so the order of writes, clock steps and reads decides the
 * expected numbers. Later tests follow hardware that comes and goes, count how often kernel events
 * are asked for, and feed malformed files.
 */
#include "sources/kernel/kernelmachine.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

using namespace gaugeloft::test;

TEST(KernelSource, EmptyMachineAnswersEveryClassWithEmptyLists)
{
    Machine m;
    // The list starts with three stale entries, so an empty result proves that Enumerate clears
    // what it is given.
    SourceObjectSet out(3);
    EXPECT_TRUE(m.Source().Enumerate(QStringLiteral("hardware"), out));
    EXPECT_TRUE(out.empty());
    out.resize(2);
    // Class names match whatever their case: "hardware", "SENSOR" and "Sensor" are all accepted.
    EXPECT_TRUE(m.Source().Enumerate(QStringLiteral("SENSOR"), out));
    EXPECT_TRUE(out.empty());
    out.resize(2);
    // An unknown class is told apart by the return value alone; the list is emptied here as well.
    EXPECT_FALSE(m.Source().Enumerate(QStringLiteral("Win32_Processor"), out));
    EXPECT_TRUE(out.empty());

    auto refresher = m.Source().CreateRefresher();
    ASSERT_NE(refresher, nullptr);
    // The first accepted class gets handle 1, and an unknown one gets -1 without using up a
    // handle.
    EXPECT_EQ(refresher->AddEnum(QStringLiteral("Sensor")), 1);
    EXPECT_EQ(refresher->AddEnum(QStringLiteral("Nope")), -1);
    refresher->Refresh();
    ASSERT_NE(refresher->Item(1), nullptr);
    // isSet tells an answer that holds nothing from no answer at all, so it must be true although
    // the set is empty.
    EXPECT_TRUE(refresher->Item(1)->isSet);
    EXPECT_TRUE(refresher->Item(1)->objectSet.empty());
}

// /proc/stat, cpufreq, /proc/meminfo, /proc/net/dev, mounted disks and a battery over two
// reads two seconds apart.
TEST(KernelProc, LoadsRatesAndLevelsComeFromTwoReads)
{
    Machine m;
    FakeSysfs& t = m.tree;
    t.Write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Ryzen Test 7\ncpu MHz\t\t: 3400.000\n\n"
                            "processor\t: 1\nmodel name\t: Ryzen Test 7\ncpu MHz\t\t: 1200.500\n\n");
    // Only cpu0 has a cpufreq file, in kHz: 2800000 is 2800 MHz. cpu1 has none and must fall back
    // to its "cpu MHz" line, which gives the 1200.5 expected below.
    t.Write("sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "2800000\n");
    // 16777216 kB is 16 GiB and 4194304 kB is 4 GiB, so 12 GiB or 75 % is in use. MemFree is tiny
    // on purpose of contrast: a load taken from it would come out near 100 %.
    t.Write("proc/meminfo", "MemTotal:       16777216 kB\nMemFree:         1000 kB\nMemAvailable:    4194304 kB\n");
    t.AddDevice("pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0", "bus/scsi");
    // The padding after the model name must be trimmed, as the hardware name expected below has
    // none.
    t.Write("sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/model", "Fake SSD 860   \n");
    t.AddDisk("sda", {"sda1", "sda2"}, "pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0");
    t.AddDisk("loop0", {});
    t.MakeDir("mnt/root");
    t.MakeDir("mnt/data dir");
    // The kernel writes a space in a mount point as the octal escape \040, so the second folder is
    // found only if that is decoded. The last line names a device that belongs to no disk and must
    // be ignored.
    t.Write("proc/mounts", QStringLiteral("sysfs /sys sysfs rw 0 0\n"
                                          "/dev/sda1 %1/mnt/root ext4 rw 0 0\n"
                                          "/dev/sda2 %1/mnt/data\\040dir ext4 rw 0 0\n"
                                          "/dev/sda1 %1/mnt/root ext4 rw,bind 0 0\n"
                                          "/dev/loop0 /snap/x squashfs ro 0 0\n"
                                          "/dev/nonexistent9 /y ext4 rw 0 0\n")
                               .arg(t.Root())
                               .toUtf8());
    t.AddPowerSupply("AC", {{"type", "Mains\n"}, {"online", "1\n"}});
    // There is no power_now, so power has to come from voltage and current, both in millionths: 12
    // V × 1.5 A = 18 W.
    t.AddPowerSupply("BAT0", {{"type", "Battery\n"},
                              {"status", "Charging\n"},
                              {"capacity", "80\n"},
                              {"voltage_now", "12000000\n"},
                              {"current_now", "1500000\n"},
                              {"model_name", "Fake Cell\n"}});

    // Counters grow in proportion to k, so going from 1 to 3 adds twice each factor. cpu0 gains 60
    // busy and 140 idle ticks, which is 30 %; cpu1 gains only idle ticks, which is 0 %. The fifth
    // column, iowait, counts as idle: taken as busy it would turn the total of 20 % into 40 %.
    auto setCounters = [&](int k) {
        // cpu: user nice system idle iowait irq softirq steal guest guest_nice
        t.Write("proc/stat", QStringLiteral("cpu  %1 0 %1 %2 %3 0 0 0 50 0\n"
                                            "cpu0 %4 0 0 %5 0 0 0 0 0 0\n"
                                            "cpu1 0 0 0 %6 0 0 0 0 0 0\n"
                                            "intr 123 4 5\nctxt 99\n")
                                 .arg(100 * k)
                                 .arg(600 * k)
                                 .arg(200 * k)
                                 .arg(30 * k)
                                 .arg(70 * k)
                                 .arg(100 * k)
                                 .toUtf8());
        // No space follows "eth0:", so the name has to be split at the colon. The received count
        // starts at 1 GiB; the low 30 bits of that are zero, so the OR works as an addition for
        // these small values.
        t.Write("proc/net/dev", QStringLiteral("Inter-|   Receive                                                |  Transmit\n"
                                               " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
                                               "    lo: 999999 1 0 0 0 0 0 0 999999 1 0 0 0 0 0 0\n"
                                               "  eth0:%1 10 0 0 0 0 0 0 %2 5 0 0 0 0 0 0\n")
                                    .arg(qint64(1) << 30 | qint64(4000 * k))
                                    .arg(1000 * k)
                                    .toUtf8());
        // The third and seventh numbers after the name are sectors of 512 bytes. Reading gains
        // 4000 sectors in 2 s, which is 2000 × 512 bytes per second. The sda1 line repeats part of
        // its disk's traffic and must not be added to it.
        t.Write("proc/diskstats", QStringLiteral("   7       0 loop0 1 0 2 0 0 0 0 0 0 0 0\n"
                                                 "   8       0 sda 10 0 %1 5 20 0 %2 7 0 12 12\n"
                                                 "   8       1 sda1 5 0 100 2 10 0 50 3 0 5 5\n")
                                      .arg(2000 * k)
                                      .arg(4000 * k)
                                      .toUtf8());
    };

    setCounters(1);
    // A first read has nothing to subtract from, yet loads and rates must be 0 rather than null.
    const Reading first = m.Read();
    ExpectWellFormed(first);
    for (const char* id : {"/cpu/0/load/0", "/cpu/0/load/1", "/cpu/0/load/2", "/nic/eth0/throughput/0",
                           "/nic/eth0/throughput/1", "/disk/sda/throughput/0", "/disk/sda/throughput/1"})
        EXPECT_EQ(Value(first, id), 0.0) << id;

    // Two steps of k over two seconds make each rate per second equal to its factor: 1000 bytes
    // sent, 4000 received.
    setCounters(3);
    t.Write("sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "3100500\n");
    // The battery was charging at the first read; the name "Discharge Rate" expected below shows
    // that the status is read again.
    t.Write("sys/devices/virtual/power_supply/BAT0/status", "Discharging\n");
    m.clockMs += 2000;
    const Reading r = m.Read();
    ExpectWellFormed(r);

    struct Expect {
        const char* id;
        const char* name;
        const char* type;
        std::optional<double> v;
    };
    const double gb = 1024.0 * 1024.0 * 1024.0;
    const Expect expected[] = {
        // total: busy 2×(100+100)=400 of 2×(100+100+600+200)=2000 → 20 %
        {"/cpu/0/load/0", "CPU Total", "Load", 20.0},
        {"/cpu/0/load/1", "CPU Core #1", "Load", 30.0},
        {"/cpu/0/load/2", "CPU Core #2", "Load", 0.0},
        {"/cpu/0/clock/1", "CPU Core #1", "Clock", 3100.5},
        {"/cpu/0/clock/2", "CPU Core #2", "Clock", 1200.5},
        {"/ram/load/0", "Memory", "Load", 75.0},
        {"/ram/data/0", "Used Memory", "Data", 12.0},
        {"/ram/data/1", "Available Memory", "Data", 4.0},
        {"/nic/eth0/throughput/0", "Upload Speed", "Throughput", 1000.0},
        {"/nic/eth0/throughput/1", "Download Speed", "Throughput", 4000.0},
        {"/nic/eth0/data/0", "Data Uploaded", "Data", 3000.0 / gb},
        {"/nic/eth0/data/1", "Data Downloaded", "Data", (gb + 12000.0) / gb},
        {"/disk/sda/throughput/0", "Read Rate", "Throughput", 2000.0 * 512},
        {"/disk/sda/throughput/1", "Write Rate", "Throughput", 4000.0 * 512},
        {"/battery/BAT0/level/0", "Charge Level", "Level", 80.0},
        {"/battery/BAT0/voltage/0", "Voltage", "Voltage", 12.0},
        {"/battery/BAT0/power/0", "Discharge Rate", "Power", 18.0},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(Text(r.sensors, e.id, "Name"), e.name);
        EXPECT_EQ(Text(r.sensors, e.id, "SensorType"), e.type);
        const auto v = Value(r, e.id);
        ASSERT_TRUE(v.has_value());
        // The tolerance is relative above 1 and absolute below it, so one formula serves both
        // 1024000 bytes per second and the tiny 3000 / 2^30 GiB.
        EXPECT_NEAR(*v, *e.v, 1e-9 * std::max(1.0, std::fabs(*e.v)));
    }
    EXPECT_EQ(Text(r.hardware, "/cpu/0", "Name"), "Ryzen Test 7");
    EXPECT_EQ(Text(r.hardware, "/ram", "HardwareType"), "Memory");
    EXPECT_EQ(Text(r.hardware, "/disk/sda", "Name"), "Fake SSD 860");
    EXPECT_EQ(Text(r.hardware, "/battery/BAT0", "Name"), "Fake Cell");
    EXPECT_EQ(Text(r.hardware, "/nic/eth0", "HardwareType"), "Network");
    // The loopback interface, the loop device and the mains adapter were all in the files above,
    // so their absence shows that they are filtered.
    EXPECT_EQ(ById(r.hardware, "/nic/lo"), nullptr);
    EXPECT_EQ(ById(r.hardware, "/disk/loop0"), nullptr);
    EXPECT_EQ(ById(r.hardware, "/battery/AC"), nullptr);

    // Used space over the disk's two mounted file systems (the bind mount counts once).
    double used = 0, total = 0;
    // Both folders lie on the file system that holds the fake tree. It is counted twice in the
    // used and the total space alike, so the ratio is still that of one file system.
    for (const QString& dir : {t.Path("mnt/root"), t.Path("mnt/data dir")}) {
        struct statvfs fs {};
        ASSERT_EQ(statvfs(QFile::encodeName(dir).constData(), &fs), 0);
        total += double(fs.f_blocks) * double(fs.f_frsize);
        used += double(fs.f_blocks - fs.f_bfree) * double(fs.f_frsize);
    }
    const auto usedSpace = Value(r, "/disk/sda/load/0");
    ASSERT_TRUE(usedSpace.has_value());
    EXPECT_NEAR(*usedSpace, used * 100.0 / total, 0.5); // the real disk moves a little meanwhile

    // Rates and loads stay put when no time passed; a counter that goes back gives 0.
    const Reading third = m.Read();
    // The clock has not moved since the last read, so dividing by the elapsed time is impossible;
    // the rate of the earlier window must stand.
    EXPECT_EQ(Value(third, "/nic/eth0/throughput/0"), 1000.0);
    EXPECT_EQ(Value(third, "/cpu/0/load/1"), 30.0); // no ticks in between
    m.clockMs += 1000;
    // Going from k = 3 back to 1 makes the sent bytes fall from 3000 to 1000. The rate must be 0
    // instead of -2000 per second, while the maximum of 1000 is kept.
    setCounters(1);
    const Reading fourth = m.Read();
    EXPECT_EQ(Value(fourth, "/nic/eth0/throughput/0"), 0.0);
    EXPECT_EQ(Value(fourth, "/disk/sda/throughput/1"), 0.0);
    EXPECT_EQ(Value(fourth, "/nic/eth0/throughput/0", "Max"), 1000.0);
}

// Clocks without cpufreq come from /proc/cpuinfo. It is read again at every poll unless the
// kernel prints the clock it measured at boot (x86 flags without "aperfmperf"); then a cpufreq
// driver that loads later is found by the folder rescan.
TEST(KernelProc, ClocksFromCpuinfoFollowTheKernel)
{
    // In each case the clock line changes between two reads; followed says whether the second read
    // must show it.
    struct Case {
        const char* what;
        const char* flags;
        bool followed;
    };
    const Case cases[] = {
        {"processors counting their cycles", "flags\t\t: fpu tsc aperfmperf\n", true},
        {"no flags line (not x86)", "", true},
        {"the clock measured at boot", "flags\t\t: fpu tsc\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        FakeSysfs& t = m.tree;
        t.Write("proc/stat", "cpu 1 2 3 4\ncpu0 1 2 3 4\n");
        const auto cpuinfo = [&](const char* mhz) {
            // The flags line comes after the clock line, so the whole processor block has to be
            // read before the choice is known.
            t.Write("proc/cpuinfo", QByteArray("processor\t: 0\ncpu MHz\t\t: ") + mhz + "\n" + c.flags);
        };
        cpuinfo("2000.000");
        EXPECT_EQ(Value(m.Read(), "/cpu/0/clock/1"), 2000.0);
        cpuinfo("2500.000");
        m.clockMs += 1000;
        // A followed clock moves to 2500 at the next poll; the other stays at 2000 although the
        // file has changed.
        EXPECT_EQ(Value(m.Read(), "/cpu/0/clock/1"), c.followed ? 2500.0 : 2000.0);
        if (!c.followed) {
            t.Write("sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "3000000\n");
            // The interval is taken from default options, the ones Machine leaves untouched, so
            // the test keeps working when the default changes. After it 3000000 kHz shows as 3000
            // MHz.
            m.clockMs += KernelSourceOptions().folderRescanMs;
            EXPECT_EQ(Value(m.Read(), "/cpu/0/clock/1"), 3000.0);
        }
    }
}

// Hardware that comes and goes is picked up at the next read; sensors that stay keep their
// extremes and counters.
TEST(KernelSource, RescansWhenHardwareChangesAndKeepsHistory)
{
    Machine m;
    FakeSysfs& t = m.tree;
    // Busy and idle ticks grow equally, so any step between two values of k gives a load of 50 %.
    auto stat = [&](int k, bool secondCpu) {
        QByteArray text = QStringLiteral("cpu  %1 0 0 %1 0 0 0 0\ncpu0 %1 0 0 %1 0 0 0 0\n").arg(100 * k).toUtf8();
        if (secondCpu)
            text += "cpu1 0 0 0 100 0 0 0 0\n";
        t.Write("proc/stat", text);
    };
    auto netdev = [&](const QStringList& names) {
        QByteArray text = "h1\nh2\n";
        for (const QString& n : names)
            text += n.toUtf8() + ": 1 0 0 0 0 0 0 0 2 0 0 0 0 0 0 0\n";
        t.Write("proc/net/dev", text);
    };
    stat(1, false);
    netdev({"eth0"});
    t.AddDevice("platform/nct6775.656", "bus/platform");
    // The stable part of the identifier comes from the device rather than from hwmon1: 656 is
    // 0x290, hence "isa-0290".
    t.AddHwmon("hwmon1", "nct6798", "platform/nct6775.656", {{"fan1_input", "900\n"}});
    t.AddHwmon("hwmon2", "acpitz", "", {{"temp1_input", "30000\n"}});

    Reading r = m.Read();
    ExpectWellFormed(r);
    EXPECT_EQ(Value(r, "/hwmon/nct6798-isa-0290/fan1"), 900.0);
    // Sets the maximum of 1500 before the chip is renumbered, so that there is history to lose.
    t.Write("sys/devices/platform/nct6775.656/hwmon/hwmon1/fan1_input", "1500\n");
    m.clockMs += 1000;
    stat(2, false);
    r = m.Read();
    EXPECT_EQ(Value(r, "/hwmon/nct6798-isa-0290/fan1", "Max"), 1500.0);

    // acpitz goes, a GPU comes in at the freed number, the Super I/O is renumbered,
    // a CPU and an interface come online.
    t.RemoveHwmon("hwmon2");
    t.RemoveHwmon("hwmon1");
    t.AddDevice("pci0000:00/0000:03:00.0", "bus/pci");
    // The number hwmon2 now belongs to another chip. Anything remembered under that number alone
    // would mistake the GPU for acpitz. Its PCI address 0000:03:00.0 becomes "pci-0300".
    t.AddHwmon("hwmon2", "amdgpu", "pci0000:00/0000:03:00.0", {{"temp1_input", "55000\n"}});
    t.AddHwmon("hwmon7", "nct6798", "platform/nct6775.656", {{"fan1_input", "1000\n"}});
    stat(3, true);
    netdev({"eth0", "wlan0"});
    m.clockMs += 1000;
    r = m.Read();
    ExpectWellFormed(r);
    EXPECT_EQ(ById(r.hardware, "/hwmon/acpitz-virtual-0"), nullptr);
    EXPECT_EQ(Text(r.hardware, "/hwmon/amdgpu-pci-0300", "HardwareType"), "GpuAmd");
    EXPECT_EQ(Value(r, "/hwmon/amdgpu-pci-0300/temp1"), 55.0);
    EXPECT_EQ(Value(r, "/hwmon/nct6798-isa-0290/fan1"), 1000.0);
    // Had the history started anew at hwmon7, both extremes would be 1000, the only value read
    // there.
    EXPECT_EQ(Value(r, "/hwmon/nct6798-isa-0290/fan1", "Min"), 900.0);
    EXPECT_EQ(Value(r, "/hwmon/nct6798-isa-0290/fan1", "Max"), 1500.0);
    // From k = 2 to 3 there are 100 busy ticks of 200. A restarted counter would show 0, as a
    // first read does.
    EXPECT_EQ(Value(r, "/cpu/0/load/1"), 50.0); // counted across the rescan, not restarted
    EXPECT_EQ(Value(r, "/cpu/0/load/2"), 0.0);
    EXPECT_NE(ById(r.hardware, "/nic/wlan0"), nullptr);

    // Hardware enumeration sees the change too, without consuming a rate window.
    netdev({"eth0"});
    t.RemoveHwmon("hwmon2");
    SourceObjectSet hardware;
    // The clock is left alone here, so the removed chip must vanish from the list even though no
    // time has passed.
    ASSERT_TRUE(m.Source().Enumerate("Hardware", hardware));
    EXPECT_EQ(ById(hardware, "/hwmon/amdgpu-pci-0300"), nullptr);
    r = m.Read();
    ExpectWellFormed(r);
    EXPECT_EQ(ById(r.hardware, "/nic/wlan0"), nullptr);
}

TEST(KernelSource, WithKernelEventsTheFoldersAreListedOnlyAfterAnEventOrTheSlowRescan)
{
    Machine m;
    bool announced = false;
    int asked = 0;
    // Must be set before the first read, which copies it. The flag is taken back as it is
    // reported, so one announcement counts for one question only.
    m.events = [&] {
        ++asked;
        return std::exchange(announced, false);
    };
    FakeSysfs& t = m.tree;
    t.AddHwmon("hwmon2", "acpitz", "", {{"temp1_input", "30000\n"}});
    Reading r = m.Read();
    ASSERT_NE(ById(r.hardware, "/hwmon/acpitz-virtual-0"), nullptr);

    t.AddDevice("platform/nct6775.656", "bus/platform");
    t.AddHwmon("hwmon1", "nct6798", "platform/nct6775.656", {{"fan1_input", "900\n"}});
    m.clockMs += 1000;
    r = m.Read();
    // The files are already in the tree; the chip stays unlisted because the events callback
    // answered false and the rescan interval has not run out.
    EXPECT_EQ(ById(r.hardware, "/hwmon/nct6798-isa-0290"), nullptr) << "nothing announced, nothing listed";
    announced = true;
    m.clockMs += 1000;
    r = m.Read();
    EXPECT_EQ(Value(r, "/hwmon/nct6798-isa-0290/fan1"), 900.0);

    // an announcement that never came: the slow rescan finds the chip
    t.AddDevice("pci0000:00/0000:03:00.0", "bus/pci");
    t.AddHwmon("hwmon3", "amdgpu", "pci0000:00/0000:03:00.0", {{"temp1_input", "55000\n"}});
    m.clockMs += 1000;
    r = m.Read();
    EXPECT_EQ(ById(r.hardware, "/hwmon/amdgpu-pci-0300"), nullptr);
    // This step alone reaches the full interval, so the rescan is due without an announcement.
    m.clockMs += KernelSourceOptions().folderRescanMs;
    r = m.Read();
    EXPECT_EQ(Value(r, "/hwmon/amdgpu-pci-0300/temp1"), 55.0);
    // The four questions belong to the reads after the first: two for the Super I/O and two for
    // the GPU.
    EXPECT_EQ(asked, 4) << "asked at every read after the first";

    // A poll queries the hardware, then at once the sensors: the kernel is asked once. A
    // sensor query of its own asks.
    SourceObjectSet hardware, sensors;
    m.clockMs += 1000;
    ASSERT_TRUE(m.Source().Enumerate("Hardware", hardware));
    ASSERT_TRUE(m.Source().Enumerate("Sensor", sensors));
    // One question for the pair: the sensor query comes at the same clock value as the hardware
    // query and relies on its answer.
    EXPECT_EQ(asked, 5);
    m.clockMs += 1000;
    ASSERT_TRUE(m.Source().Enumerate("Sensor", sensors));
    EXPECT_EQ(asked, 6);
    ASSERT_TRUE(m.Source().Enumerate("Hardware", hardware));
    m.clockMs += 1000;  // not at once: a query of its own
    ASSERT_TRUE(m.Source().Enumerate("Sensor", sensors));
    // Two more than before: the hardware query asks although the clock stood still since the
    // sensor query, and the later sensor query asks again because 1000 ms lie between them.
    EXPECT_EQ(asked, 8);
}

// Whatever the files hold, a read answers and publishes only finite numbers or nulls.
TEST(KernelSource, SurvivesGarbageEverywhere)
{
    // Between them the entries cover empty input, numbers too large for 64 bits, a zero total that
    // must not be divided by, more memory available than there is, a counter at its 64-bit maximum
    // that then drops, repeated names, cut-off escapes and one long line without an end. The
    // binary entry gives its length, as its zero bytes would otherwise end the string.
    const QByteArray garbage[] = {
        "",
        "\n\n\n",
        QByteArray("\0\0\0\xff\xfe", 5),
        "cpu 1 2\ncpu0 x y z w\ncpu99999999999999999999 1 2 3 4\ncpuX 1 2 3 4\ncpu0 1 2 3 4\ncpu0 5 6 7 8\n",
        "MemTotal: 0 kB\nMemAvailable: 99999999999999999999999 kB\n",
        "MemTotal: 10 kB\nMemAvailable: 20 kB\n",
        ": 1 2 3\neth0: 1 2\nlo:\nbad: 18446744073709551615 0 0 0 0 0 0 0 18446744073709551615 0 0 0 0 0 0 0\n"
        "bad: 1 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0\n",
        "/dev/ \\0 ext4\n/dev/../../etc/passwd / x 0 0\n/dev/sda1\n\\\\\\ \\777 \\\n",
        QByteArray(100000, 'x'),
    };
    for (const QByteArray& junk : garbage) {
        // A new machine for each entry, so that no counters or extremes carry over from the junk
        // before it.
        Machine m;
        FakeSysfs& t = m.tree;
        for (const char* file : {"proc/stat", "proc/meminfo", "proc/net/dev", "proc/diskstats", "proc/mounts",
                                 "proc/cpuinfo"})
            t.Write(file, junk);
        t.Write("sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", junk);
        t.AddHwmon("hwmon0", "junk", "", {{"temp1_input", junk}, {"temp1_label", junk}, {"fan1_input", junk}});
        t.Write("sys/devices/virtual/hwmon/hwmon1/name", junk); // not a chip when the name is junk-empty
        t.Link("sys/class/hwmon/hwmon1", "sys/devices/virtual/hwmon/hwmon1");
        t.Link("sys/class/hwmon/hwmon2", "sys/devices/missing/hwmon/hwmon2"); // dangling
        t.MakeDir("sys/class/hwmon/hwmon3");                                  // no name at all
        t.AddPowerSupply("BAT1", {{"type", "Battery\n"}, {"capacity", junk}, {"voltage_now", junk},
                                  {"power_now", junk}, {"status", junk}});
        t.AddPowerSupply("BAT2", {{"type", junk}});
        t.Link("sys/class/power_supply/BAT3", "sys/nowhere");
        // The second read comes after 500 ms and the third after none, so the same junk passes
        // through a first read, a normal window and an empty one.
        for (int i = 0; i < 3; ++i) {
            const Reading r = m.Read();
            ExpectWellFormed(r);
            m.clockMs += (i == 1 ? 0 : 500);
        }
        SourceObjectSet out;
        EXPECT_TRUE(m.Source().Enumerate("Sensor", out));
    }
}
