/*
 * Finds the hwmon chips in sysfs, gives them stable ids and publishes their readings. ScanHwmon
 * builds the list of chips, each with its kind, id, display name and inputs. HwmonFamily::Discover
 * then assigns each chip to an item, opens the input files, names the sensors of each item
 * together through NameSensors and keeps one entry per sensor in m_inputs. Read goes through
 * m_inputs and reports when a file says its chip is gone, the sign that discovery should run
 * again.
 */
#include "sources/kernel/hwmon.h"

#include "sources/kernel/kerneltext.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>

namespace gaugeloft::sources::kernel {

// The kind decides which item a chip's sensors join in HwmonFamily::Discover and how DisplayNameOf
// names it. Known names are compared whole, and only the Super I/O families go by prefix, so
// "nct6775" matches "nct". An unknown name becomes Other.
ChipKind ClassifyChip(const QString& chipName)
{
    static const QStringList cpu = {QStringLiteral("coretemp"), QStringLiteral("k10temp"),
                                    QStringLiteral("k8temp"), QStringLiteral("zenpower"),
                                    QStringLiteral("fam15h_power"), QStringLiteral("via_cputemp")};
    static const QStringList superIoPrefixes = {
        QStringLiteral("nct"), QStringLiteral("it8"), QStringLiteral("w83"), QStringLiteral("f71"), QStringLiteral("f81"),
        QStringLiteral("f8000"), QStringLiteral("sch56"), QStringLiteral("smsc47"),
        QStringLiteral("pc87"), QStringLiteral("vt1211")};
    if (cpu.contains(chipName))
        return ChipKind::Cpu;
    if (chipName == QLatin1String("amdgpu") || chipName == QLatin1String("radeon"))
        return ChipKind::GpuAmd;
    if (chipName == QLatin1String("nouveau"))
        return ChipKind::GpuNvidia;
    if (chipName == QLatin1String("nvme") || chipName == QLatin1String("drivetemp"))
        return ChipKind::Storage;
    for (const QString& prefix : superIoPrefixes) {
        if (chipName.startsWith(prefix))
            return ChipKind::SuperIo;
    }
    return ChipKind::Other;
}

namespace {

QString Canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

QString BaseName(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

// The chip id for a device named `dev` on bus `subsystem`, or empty when the bus is unknown.
QString IdOnBus(const QString& chip, const QString& subsystem, const QString& dev)
{
    // An empty subsystem means the bus could not be read, so the name's format alone decides. The
    // platform branch then accepts whatever the i2c, spi and pci patterns refused, so the branches
    // below it are reached only with a named bus.
    const QByteArray name = dev.toLatin1();
    const char* d = name.constData();
    const bool any = subsystem.isEmpty();
    short bus = 0;
    unsigned int addr = 0;
    int domain = 0, pciBus = 0, slot = 0, fn = 0, vendor = 0, product = 0, id = 0;
    char tail = 0;
    char buf[64];

    // The address is hexadecimal: "0-004c" on i2c gives "-i2c-0-4c".
    if ((any || subsystem == QLatin1String("i2c")) && std::sscanf(d, "%hd-%x", &bus, &addr) == 2) {
        if (bus == 9191) {
            std::snprintf(buf, sizeof buf, "-isa-%04x", addr);
        } else {
            std::snprintf(buf, sizeof buf, "-i2c-%hd-%02x", bus, addr);
        }
        return chip + QLatin1String(buf);
    }
    if ((any || subsystem == QLatin1String("spi")) && std::sscanf(d, "spi%hd.%u", &bus, &addr) == 2) {
        std::snprintf(buf, sizeof buf, "-spi-%hd-%x", bus, addr);
        return chip + QLatin1String(buf);
    }
    // The trailing %c catches text after the function number: it would make the count 5, so 4
    // means the name ends there.
    if ((any || subsystem == QLatin1String("pci"))
        && std::sscanf(d, "%x:%x:%x.%x%c", &domain, &pciBus, &slot, &fn, &tail) == 4) {
        // Packs the PCI address into one number: "0000:00:18.3" gives (0x18 << 3) + 3 = 0xc3 and
        // so "-pci-00c3".
        const unsigned a = (static_cast<unsigned>(domain) << 16) + (static_cast<unsigned>(pciBus) << 8)
            + (static_cast<unsigned>(slot) << 3) + static_cast<unsigned>(fn);
        std::snprintf(buf, sizeof buf, "-pci-%04x", a);
        return chip + QLatin1String(buf);
    }
    if (any || subsystem == QLatin1String("platform") || subsystem == QLatin1String("of_platform")) {
        int a = 0;
        // The number after the dot is decimal but printed in hex: "nct6775.656" gives "-isa-0290".
        // A name without such a number, or with a negative one, uses 0.
        if (std::sscanf(d, "%*[a-z0-9_].%d", &a) != 1 || a < 0)
            a = 0;
        std::snprintf(buf, sizeof buf, "-isa-%04x", static_cast<unsigned>(a));
        return chip + QLatin1String(buf);
    }
    if (subsystem == QLatin1String("acpi"))
        return chip + QLatin1String("-acpi-0");
    // The first number is the bus type and the last the running instance, so "0003:1B1C:0C10.0005"
    // gives "-hid-3-5"; vendor and product are parsed but left out.
    if (subsystem == QLatin1String("hid")
        && std::sscanf(d, "%x:%x:%x.%x", &pciBus, &vendor, &product, &id) == 4) {
        std::snprintf(buf, sizeof buf, "-hid-%d-%x", pciBus, static_cast<unsigned>(id));
        return chip + QLatin1String(buf);
    }
    // Only host and target are kept of host:channel:target:lun, so "2:0:0:0" gives "-scsi-2-0".
    if (subsystem == QLatin1String("scsi") && std::sscanf(d, "%hd:%*d:%u:%*d", &bus, &addr) == 2) {
        std::snprintf(buf, sizeof buf, "-scsi-%hd-%x", bus, addr);
        return chip + QLatin1String(buf);
    }
    if (subsystem == QLatin1String("mdio_bus") && std::sscanf(d, "%*[^:]:%x", &addr) == 1) {
        std::snprintf(buf, sizeof buf, "-mdio-%x", addr);
        return chip + QLatin1String(buf);
    }
    return {};
}

// How the files of one prefix are read: the published value is raw * multiplier / divisor. A temp
// of 45000 becomes 45, and a pwm of 51 becomes 51 * 100 / 255 = 20. InputsIn refers to the pwm and
// power rows by their positions 2 and 5, and kTemperatureKind to the first row, so reordering the
// table means changing those numbers too.
struct InputKind {
    const char* prefix;
    const char* stem;
    const char* sensorType;
    double multiplier;
    double divisor;
};

// Publication order within a chip.
const InputKind kInputKinds[] = {
    {"temp", "Temperature", "Temperature", 1, 1000},
    {"fan", "Fan", "Fan", 1, 1},
    {"pwm", "Fan Control", "Control", 100, 255},
    {"in", "Voltage", "Voltage", 1, 1000},
    {"curr", "Current", "Current", 1, 1000},
    {"power", "Power", "Power", 1, 1e6},
    {"energy", "Energy", "Energy", 1, 3.6e6},
    {"humidity", "Humidity", "Level", 1, 1000},
};

// A limit the chip states in `file`; none when it is missing, unreadable or not above zero
// (drivers write 0 for a limit they do not know).
std::optional<double> ReadLimit(const QString& file, const InputKind& kind)
{
    // Limits go through the same scaling as the readings, so both can be compared: a raw 100000
    // for a temperature becomes 100.
    const QByteArray text = ReadTrimmed(file).toLatin1();
    const auto raw = ParseNumber({text.constData(), static_cast<std::size_t>(text.size())});
    if (!raw || *raw <= 0)
        return std::nullopt;
    return *raw * kind.multiplier / kind.divisor;
}

// Position of the "temp" row in kInputKinds.
constexpr int kTemperatureKind = 0;

// What the files of one attribute add up to: temp1_input, temp1_max and temp1_label all lead to
// the candidate "temp1". `kind` is an index into kInputKinds, and `bare` marks a pwm whose value
// file has no suffix.
struct Candidate {
    int kind = 0;
    int index = 0;
    bool hasInput = false;
    bool hasAverage = false;
    bool bare = false;
};

// Collects the inputs found in one folder.
std::vector<HwmonInput> InputsIn(const QString& folder)
{
    QHash<QString, Candidate> found;
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::System);
    for (const QString& file : files) {
        for (int k = 0; k < int(std::size(kInputKinds)); ++k) {
            const QLatin1String prefix(kInputKinds[k].prefix);
            if (!file.startsWith(prefix))
                continue;
            qsizetype pos = prefix.size();
            const qsizetype digitsStart = pos;
            while (pos < file.size() && file.at(pos).isDigit())
                ++pos;
            // Names such as intrusion0_alarm start with "in" but have no digit there. Leaving the
            // loop is enough, since no prefix in the table begins with another. The limit of six
            // digits keeps toInt below from overflowing.
            if (pos == digitsStart || pos - digitsStart > 6)
                break;
            const QStringView suffix = QStringView(file).mid(pos);
            const bool isPwm = k == 2;
            // The entry is made for any suffix, even temp3_max alone; those without a value file
            // are sifted out after the loop.
            Candidate& slot = found[file.left(pos)];
            slot.kind = k;
            slot.index = QStringView(file).mid(digitsStart, pos - digitsStart).toInt();
            // A pwm value sits in "pwm1" itself, so pwm1_enable and its like do not make a sensor.
            if (isPwm && suffix.isEmpty())
                slot.bare = true;
            else if (!isPwm && suffix == QLatin1String("_input"))
                slot.hasInput = true;
            else if (k == 5 && suffix == QLatin1String("_average"))
                slot.hasAverage = true;
            break;
        }
    }
    std::vector<std::pair<QString, Candidate>> ordered;
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (it->hasInput || it->hasAverage || it->bare)
            ordered.emplace_back(it.key(), it.value());
    }
    // QHash has no fixed order, so sort by table row and then by number. Comparing numbers puts
    // temp2 before temp10, which comparing names would not.
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.second.kind != b.second.kind ? a.second.kind < b.second.kind
                                              : a.second.index < b.second.index;
    });
    std::vector<HwmonInput> inputs;
    inputs.reserve(ordered.size());
    for (const auto& [attribute, c] : ordered) {
        const InputKind& kind = kInputKinds[c.kind];
        HwmonInput input;
        input.attribute = attribute;
        // When a power attribute offers both files, _input wins over _average.
        const QString valueFile = c.bare ? attribute
            : c.hasInput                 ? attribute + QLatin1String("_input")
                                         : attribute + QLatin1String("_average");
        input.file = folder + QLatin1Char('/') + valueFile;
        // An input without a label keeps it empty, and NameSensors then uses the stem.
        if (!c.bare)
            input.label = ReadTrimmed(folder + QLatin1Char('/') + attribute + QLatin1String("_label"));
        input.stem = QLatin1String(kind.stem);
        input.sensorType = QLatin1String(kind.sensorType);
        input.multiplier = kind.multiplier;
        input.divisor = kind.divisor;
        if (c.kind == kTemperatureKind && !c.bare) {
            const QString stem = folder + QLatin1Char('/') + attribute;
            input.limits = {ReadLimit(stem + QLatin1String("_max"), kind), ReadLimit(stem + QLatin1String("_crit"), kind)};
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

// Graphics cards and drives are named by the product or model file of their device, falling back
// to the chip name when the file gives nothing. Super I/O names are put in capitals, so nct6775
// shows as NCT6775.
QString DisplayNameOf(const HwmonChip& chip)
{
    switch (chip.kind) {
    case ChipKind::SuperIo:
        return chip.name.toUpper();
    case ChipKind::GpuAmd:
    case ChipKind::GpuNvidia:
        if (!chip.devicePath.isEmpty()) {
            const QString product = ReadTrimmed(chip.devicePath + QLatin1String("/product_name"));
            if (!product.isEmpty())
                return product;
        }
        return chip.name;
    case ChipKind::Storage:
        if (!chip.devicePath.isEmpty()) {
            const QString model = ReadTrimmed(chip.devicePath + QLatin1String("/model"));
            if (!model.isEmpty())
                return model;
        }
        return chip.name;
    case ChipKind::Cpu:
    case ChipKind::Other:
        break;
    }
    return chip.name;
}

} // namespace

// Builds an id from the chip name and its place on a bus, not from the hwmon number, which can
// differ from one boot to the next. A chip without a device gets "-virtual-0"; several such chips
// of one name share that id until ScanHwmon tells them apart.
QString HwmonChipId(const QString& name, const QString& hwmonPath)
{
    // The kernel refuses '-' and white space in chip names; anything else odd stays out of ids.
    static const QRegularExpression badInName(QStringLiteral("[^A-Za-z0-9_.]"));
    const QString chipName = QString(name).replace(badInName, QStringLiteral("_"));
    QString dev = Canonical(hwmonPath + QLatin1String("/device"));
    if (dev.isEmpty())
        return chipName + QLatin1String("-virtual-0");
    // Class devices (nvme0, thermal_zone0) hang below the bus device they belong to.
    QString firstSubsystem, firstName;
    // Climbs through the `device` links until IdOnBus knows the bus. For an NVMe drive the first
    // step, nvme0, is unknown and the second, 0000:01:00.0 on pci, gives "nvme-pci-0100". The
    // depth limit bounds the walk.
    for (int depth = 0; depth < 4 && !dev.isEmpty(); ++depth) {
        const QString subsystem = BaseName(Canonical(dev + QLatin1String("/subsystem")));
        const QString name = BaseName(dev);
        if (depth == 0) {
            firstSubsystem = subsystem;
            firstName = name;
        }
        const QString id = IdOnBus(chipName, subsystem, name);
        if (!id.isEmpty())
            return id;
        dev = Canonical(dev + QLatin1String("/device"));
    }
    // No known bus was met: fall back to the first device's subsystem and name, with characters
    // unfit for an id replaced.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_.:]"));
    return chipName + QLatin1Char('-') + firstSubsystem + QLatin1Char('-')
        + QString(firstName).replace(unsafe, QStringLiteral("_"));
}

// Returns the chips sorted by id, so that neither the folder order nor the hwmon numbers decide
// the order of items. Chips without inputs stay in the list; HwmonFamily::Discover passes over
// them.
std::vector<HwmonChip> ScanHwmon(const QString& sysRoot)
{
    std::vector<HwmonChip> chips;
    const QString classDir = sysRoot + QLatin1String("/class/hwmon");
    std::vector<std::pair<QString, QString>> order; // device path, hwmon entry (tie breakers)
    for (const QByteArray& entry : ListFolder(QFile::encodeName(classDir))) {
        const QString path = classDir + QLatin1Char('/') + QFile::decodeName(entry);
        QString name = ReadTrimmed(path + QLatin1String("/name"));
        // Some drivers keep the name on the device instead of the hwmon folder.
        if (name.isEmpty())
            name = ReadTrimmed(path + QLatin1String("/device/name"));
        if (name.isEmpty() || name.size() > 64)
            continue;
        HwmonChip chip;
        chip.name = name;
        chip.kind = ClassifyChip(name);
        chip.chipId = HwmonChipId(name, path);
        chip.devicePath = Canonical(path + QLatin1String("/device"));
        // Batteries and chargers register chips too; their Battery items already publish them.
        if (chip.devicePath.contains(QLatin1String("/power_supply/")))
            continue;
        chip.inputs = InputsIn(path);
        if (chip.inputs.empty() && !chip.devicePath.isEmpty())
            chip.inputs = InputsIn(chip.devicePath); // attributes on the device (old drivers)
        chip.displayName = DisplayNameOf(chip);
        chips.push_back(std::move(chip));
        order.emplace_back(Canonical(path), path);
    }
    // Sorts indices instead of the chips because `order` runs parallel to `chips`, and moving the
    // chips would break the pairing.
    std::vector<std::size_t> index(chips.size());
    for (std::size_t i = 0; i < index.size(); ++i)
        index[i] = i;
    std::sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
        if (chips[a].chipId != chips[b].chipId)
            return chips[a].chipId < chips[b].chipId;
        // Equal ids are ordered by real device path, so that the suffixes given below do not
        // depend on the listing order.
        return order[a] < order[b];
    });
    std::vector<HwmonChip> sorted;
    sorted.reserve(chips.size());
    for (std::size_t i : index)
        sorted.push_back(std::move(chips[i]));
    // Identical ids (two virtual chips of one name) get a running suffix.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        // The first chip keeps the plain id. Of three "acpitz-virtual-0" the others become
        // "acpitz-virtual-0-2" and "acpitz-virtual-0-3". This relies on the sort having put equal
        // ids side by side.
        int n = 2;
        for (std::size_t j = i; j < sorted.size() && sorted[j].chipId == sorted[i - 1].chipId; ++j)
            sorted[j].chipId += QLatin1Char('-') + QString::number(n++);
    }
    return sorted;
}

// Works in two passes, because a name gets a number only if another sensor of its type shares it,
// which is known only after all have been counted. The vector must hold all sensors of one item,
// since names are made unique only within it.
void NameSensors(std::vector<SensorNaming>& sensors)
{
    static const QRegularExpression core(QStringLiteral("^Core\\s+(\\d+)$"));
    static const QRegularExpression package(QStringLiteral("^Package id\\s+\\d+$"));
    struct Base {
        QString text;
        bool numbered = true; // false when the text already carries its number
    };
    std::vector<Base> bases(sensors.size());
    QHash<QString, int> counts; // sensor type + '\n' + base → peers
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        const SensorNaming& s = sensors[i];
        Base& b = bases[i];
        if (s.label.isEmpty()) {
            b.text = s.stem;
        } else if (s.driver == QLatin1String("coretemp")) {
            const auto m = core.match(s.label);
            if (m.hasMatch()) {
                // coretemp counts cores from 0 and the names from 1: "Core 0" becomes "CPU Core
                // #1". Such names already have a number, so they take no part in the counting.
                b.text = QStringLiteral("CPU Core #") + QString::number(m.captured(1).toLongLong() + 1);
                b.numbered = false;
            } else if (package.match(s.label).hasMatch()) {
                b.text = QStringLiteral("CPU Package");
            } else {
                b.text = s.label;
            }
        } else {
            b.text = s.label;
        }
        if (b.numbered)
            ++counts[s.sensorType + QLatin1Char('\n') + b.text];
    }
    QHash<QString, int> running;
    QHash<QString, int> used; // final names per type, to keep them unique
    for (std::size_t i = 0; i < sensors.size(); ++i) {
        SensorNaming& s = sensors[i];
        const Base& b = bases[i];
        const QString key = s.sensorType + QLatin1Char('\n') + b.text;
        // Two unlabelled temperatures become "Temperature #1" and "Temperature #2", while a single
        // one stays "Temperature". The numbers follow the order of the input.
        if (b.numbered && counts.value(key) > 1)
            s.name = b.text + QStringLiteral(" #") + QString::number(++running[key]);
        else
            s.name = b.text;
        // Two processors in one item both have a "Core 0"; the second then becomes "CPU Core #1
        // (2)".
        int& seen = used[s.sensorType + QLatin1Char('\n') + s.name];
        if (++seen > 1) // a label that clashes with another sensor's name
            s.name += QStringLiteral(" (") + QString::number(seen) + QLatin1Char(')');
    }
}

// A CPU chip without inputs does not count, just as Discover gives it no sensors.
bool HasCpuInputs(const std::vector<HwmonChip>& chips)
{
    return std::any_of(chips.begin(), chips.end(),
                       [](const HwmonChip& chip) { return chip.kind == ChipKind::Cpu && !chip.inputs.empty(); });
}

void HwmonFamily::ForgetFiles()
{
    m_inputs.clear();
}

// `cpuItem` and the result of `storageItemOf` may be negative, meaning there is no item to join;
// the chip then gets one of its own. `chips` is only pointed into during the call.
void HwmonFamily::Discover(DiscoveryBuilder& builder, const std::vector<HwmonChip>& chips, int cpuItem,
                           const std::function<int(const QString& devicePath)>& storageItemOf)
{
    m_inputs.clear();
    // Pick each chip's item first, then name the sensors item by item.
    struct Contribution {
        const HwmonChip* chip;
        const HwmonInput* input;
    };
    // Several chips can feed one item, such as the coretemp chips of two processors. itemOrder
    // remembers the order in which items were first met, while the map sorts by item number.
    std::map<int, std::vector<Contribution>> byItem;
    std::vector<int> itemOrder;
    for (const HwmonChip& chip : chips) {
        if (chip.inputs.empty())
            continue;
        int item = -1;
        if (chip.kind == ChipKind::Cpu)
            item = cpuItem;
        else if (chip.kind == ChipKind::Storage && !chip.devicePath.isEmpty())
            item = storageItemOf(chip.devicePath);
        // Also reached by a CPU or storage chip that found no item to join.
        if (item < 0) {
            const char* type = "Motherboard";
            switch (chip.kind) {
            case ChipKind::GpuAmd: type = "GpuAmd"; break;
            case ChipKind::GpuNvidia: type = "GpuNvidia"; break;
            case ChipKind::Storage: type = "Storage"; break;
            case ChipKind::SuperIo: type = "SuperIO"; break;
            case ChipKind::Cpu:
            case ChipKind::Other: break;
            }
            item = builder.AddItem(GroupHwmon, QStringLiteral("/hwmon/") + chip.chipId, chip.displayName,
                                   TypeName(type));
        }
        auto& list = byItem[item];
        if (list.empty())
            itemOrder.push_back(item);
        for (const HwmonInput& input : chip.inputs)
            list.push_back({&chip, &input});
    }
    for (int item : itemOrder) {
        // Files are opened before naming, so that an unreadable input does not use up a number or
        // force one on its peers. files, usable and naming stay parallel by index.
        std::vector<KernelFile> files;
        std::vector<Contribution> usable;
        for (const Contribution& c : byItem[item]) {
            KernelFile file = builder.Open(c.input->file);
            if (!file.IsValid())
                continue; // unreadable: leave it out
            files.push_back(std::move(file));
            usable.push_back(c);
        }
        std::vector<SensorNaming> naming(usable.size());
        for (std::size_t i = 0; i < usable.size(); ++i)
            // the user's own labels are kept as written, without the driver's renaming
            naming[i] = {usable[i].input->label, usable[i].input->stem, usable[i].input->sensorType,
                         usable[i].input->userLabel ? QString() : usable[i].chip->name, {}};
        NameSensors(naming);
        for (std::size_t i = 0; i < usable.size(); ++i) {
            const Contribution& c = usable[i];
            Input input;
            input.file = std::move(files[i]);
            input.multiplier = c.input->multiplier;
            input.divisor = c.input->divisor;
            input.computed = c.input->computed;
            // The sensor id is built from chip id and attribute, as in /hwmon/nvme-pci-0100/temp1,
            // so a changed label alters the shown name but not the id.
            input.slot = builder.AddSensor(item,
                                           QStringLiteral("/hwmon/") + c.chip->chipId + QLatin1Char('/') + c.input->attribute,
                                           naming[i].name, TypeName(c.input->sensorType.toLatin1().constData()),
                                           c.input->limits);
            m_inputs.push_back(std::move(input));
        }
    }
}

// Each input publishes a value or null on every call, and one failing does not stop the others.
// The result is true when at least one file is gone.
bool HwmonFamily::Read(SensorTable& table)
{
    bool gone = false;
    char buf[128];
    for (Input& input : m_inputs) {
        // A computed input takes its value from its own reader, already in final form: multiplier
        // and divisor are not applied.
        if (input.computed) {
            bool fileGone = false;
            const std::optional<double> value = input.computed->Read(fileGone);
            gone = gone || fileGone;
            if (value)
                table.Publish(input.slot, *value);
            else
                table.PublishNull(input.slot);
            continue;
        }
        const long n = input.file.ReadSmall(buf, sizeof buf);
        if (n < 0) {
            const int error = input.file.LastError();
            // The chip went away (or its hwmon number was reused); one discovery tells.
            if (error == ENODEV || error == ENOENT || error == ENXIO)
                gone = true;
            table.PublishNull(input.slot);
            continue;
        }
        const auto raw = ParseNumber({buf, static_cast<std::size_t>(n)});
        // A reading that fills the whole buffer may have been cut off, so it is published as null
        // and not as a wrong number.
        if (raw && static_cast<std::size_t>(n) < sizeof buf)
            table.Publish(input.slot, *raw * input.multiplier / input.divisor);
        else
            table.PublishNull(input.slot);
    }
    return gone;
}

} // namespace gaugeloft::sources::kernel
