#include "sensors/detection.h"

#include "platform/background.h"
#include "platform/numberformat.h"
#include "sensors/sensornodetext.h"
#include "sensors/typetables.h"

#include <QHash>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <utility>

namespace gaugeloft {

namespace {

std::unique_ptr<TSensorData> MakeRecord(bool isSensor, int steps, const QString& name,
                                        const QString& identifier, const QString& parent,
                                        const QString& typeName)
{
    auto record = std::make_unique<TSensorData>();
    record->Steps = steps;
    record->Name = name;
    record->Identifier = identifier;
    record->Parent = parent;
    record->IsSensor = isSensor;
    record->TypeName = typeName;
    return record;
}

// Every node with children to sort, children before their parent (the order a recursive sort
// from the leaves takes).
void CollectParents(TreeNode* node, std::vector<TreeNode*>& out)
{
    for (int row = 0; row < node->ChildCount(); ++row)
        CollectParents(node->Child(row), out);
    if (node->ChildCount() > 1)
        out.push_back(node);
}

// A slice does at least some work whatever the deadline, so that a tree of the usual size
// (and any machine's hiccup) never needs a second slice; a larger tree's slices end soon after
// the deadline, however long each of its items takes. The deadline is looked at every few
// items, not at each.
constexpr int kSensorsPerSliceAtLeast = 512;
constexpr int kSensorsPerSliceOfALargeTree = 64;
constexpr int kSortsPerSliceAtLeast = 8;
constexpr int kMovesPerSliceAtLeast = 64;

// The instances a memo held may be held by nothing else by now, and freeing a large list takes
// a while: it is let go on a worker, which gives the memory back when the lists shrank.
void LetGoApart(sources::SourceObjectSet&& shown, qsizetype nowHeld)
{
    constexpr qsizetype kFreeApartFrom = 4096;
    if (shown.size() < kFreeApartFrom) {
        shown = {};
        return;
    }
    const bool shrank = shown.size() > 2 * nowHeld;
    QThreadPool::globalInstance()->start([shown = std::move(shown), shrank]() mutable {
        platform::GiveWayToTheWindow();
        shown = {};
        if (shrank)
            platform::GiveBackFreedMemory();
    });
}

bool Expired(const QDeadlineTimer& deadline, int doneInSlice, int atLeast)
{
    return doneInSlice >= atLeast && (doneInSlice & 15) == 0 && deadline.hasExpired();
}

// The least a slice over `count` sensors does.
int SensorsPerSliceAtLeast(int count)
{
    return count > kSensorsPerSliceAtLeast ? kSensorsPerSliceOfALargeTree : kSensorsPerSliceAtLeast;
}

// Adds the hardware item at the reader's collection index below the group of its type. The
// tree holds only what detection added so far, and a group comes before its items, so the first
// node of a slot in display order is the group made for it: `groups` remembers them.
void AddHardwareItem(HardwareTree& tree, TWMI_OHM_Hardware& hardware, int steps, QHash<int, TreeNode*>& groups)
{
    const int slot = HardwareIconIndex(hardware.HardwareType);
    TreeNode*& group = groups[slot];
    if (!group)
        group = tree.AddChild(nullptr, hardware.HardwareType, slot);
    TreeNode* node = tree.AddChild(group, hardware.Name, slot);
    tree.SetData(node, MakeRecord(false, steps, hardware.Name, hardware.Identifier, hardware.Parent,
                                  hardware.HardwareType));
}

// Moves the item at a position below its parent item. Positions count the tree as it is
// at each step (a move shifts the positions after it), as they always did.
void ReparentAt(HardwareTree& tree, int position)
{
    TreeNode* node = tree.NodeAt(position);
    if (!node || !node->Data())
        return;
    TreeNode* parent = tree.NodeByIdentifier(node->Data()->Parent);
    if (parent && tree.MoveTo(node, parent))
        tree.SetExpanded(parent, true);
}

void RemoveEmptyGroups(HardwareTree& tree)
{
    for (int position = tree.NodeCount() - 1; position >= 0; --position) {
        TreeNode* node = tree.NodeAt(position);
        if (node && !node->Data() && node->ChildCount() == 0)
            tree.Delete(node);
    }
}

// Copies the reader's current reading into its record: the type's row, the Fahrenheit flag and
// the reading and limits, converted for a temperature shown in Fahrenheit. Without a reading the
// value is NaN and the minimum and maximum stay (in the record's unit of now).
void TakeReading(TSensorData& record, const TWMI_OHM_Sensor& sensors, bool showFahrenheit)
{
    record.TypeIndex = static_cast<uint8_t>(sensors.SensorTypeIndex());
    const bool fahrenheit = showFahrenheit && record.TypeIndex == stTemperature;
    if (fahrenheit != record.Fahrenheit) {
        // the option switched: what stays is carried over into the other unit
        const auto convert = fahrenheit ? ToFahrenheit : ToCelsius;
        record.Animated = convert(record.Animated);
        record.Min = convert(record.Min);
        record.Max = convert(record.Max);
        record.Fahrenheit = fahrenheit;
    }
    if (fahrenheit) {
        record.SetValue(ToFahrenheit(sensors.Value));
        if (std::isfinite(sensors.Value)) {
            record.Min = ToFahrenheit(sensors.Min);
            record.Max = ToFahrenheit(sensors.Max);
        }
        record.High = ToFahrenheit(sensors.High);
        record.Critical = ToFahrenheit(sensors.Critical);
    } else {
        record.SetValue(sensors.Value);
        if (std::isfinite(sensors.Value)) {
            record.Min = sensors.Min;
            record.Max = sensors.Max;
        }
        record.High = sensors.High;
        record.Critical = sensors.Critical;
    }
}

void AddSensor(HardwareTree& tree, TWMI_OHM_Sensor& sensors, const DetectionContext& context, QString& text)
{
    TreeNode* hardware = tree.NodeByIdentifier(sensors.Parent);
    if (!hardware)
        return;
    const int groupRow = HardwareTree::FindChildByText(hardware, sensors.SensorType);
    TreeNode* group = groupRow >= 0 ? hardware->Child(groupRow)
                                    : tree.AddChild(hardware, sensors.SensorType, kSensorGroupIcon);
    text.resize(0);
    if (!AppendSensorNodeText(text, sensors, context.showFahrenheit) && context.caption)
        context.caption(UnknownSensorTypeMessage(sensors.SensorType));
    const bool onDashboard = context.hasTile && context.hasTile(sensors.Identifier);
    TreeNode* node = tree.AddChild(group, text, onDashboard ? kSensorOnDashboardIcon : kSensorIcon);
    auto record = MakeRecord(true, context.animationSteps, sensors.Name, sensors.Identifier,
                             sensors.Parent, sensors.SensorType);
    // whole from the start: whoever reads records before the first poll's pass (the log of
    // readings, a history) gets the type, the unit and the limits right
    TakeReading(*record, sensors, context.showFahrenheit);
    tree.SetData(node, std::move(record));
}

} // namespace

void DetectTree(HardwareTree& tree, TWMI_OHM_Hardware& hardware, TWMI_OHM_Sensor& sensors,
                const DetectionContext& context)
{
    TreeDetectionPass(tree, hardware, sensors, context).Step(QDeadlineTimer::Forever);
}

void RefreshTreeReadings(HardwareTree& tree, TWMI_OHM_Sensor& sensors, bool showFahrenheit,
                         const std::function<void(const QString& message)>& caption)
{
    TreeReadingsPass(tree, sensors, showFahrenheit, caption).Step(QDeadlineTimer::Forever);
}

TreeDetectionPass::TreeDetectionPass(HardwareTree& tree, TWMI_OHM_Hardware& hardware, TWMI_OHM_Sensor& sensors,
                                     DetectionContext context)
    : m_tree(tree)
    , m_hardware(hardware)
    , m_sensors(sensors)
    , m_context(std::move(context))
    , m_built(std::make_unique<HardwareTree>(tree.CollationLocale()))
{
}

TreeDetectionPass::~TreeDetectionPass()
{
    if (m_built)
        m_built->Dispose();  // a pass given up may hold a large tree
}

bool TreeDetectionPass::Step(QDeadlineTimer deadline)
{
    try {
        return BuildUntil(deadline);
    } catch (...) {
        // what was built so far is shown, as a detection cut short always did
        m_phase = Phase::Done;
        m_tree.TakeFrom(*m_built);
        throw;
    }
}

bool TreeDetectionPass::BuildUntil(const QDeadlineTimer& given)
{
    HardwareTree& built = *m_built;
    if (m_phase == Phase::Query) {
        // Detection starts from an empty tree.
        Q_ASSERT(built.IsEmpty());
        m_hardware.Requery();
        m_sensors.Requery();
        built.ReserveIdentifiers(std::max(m_hardware.Count(), 0) + std::max(m_sensors.Count(), 0));
        // a tree of the usual size is built in one go, however busy the machine
        m_large = m_sensors.Count() > kSensorsPerSliceAtLeast || m_hardware.Count() > kMovesPerSliceAtLeast;
        m_phase = Phase::Hardware;
        m_next = 0;
    }
    const QDeadlineTimer deadline = m_large ? given : QDeadlineTimer(QDeadlineTimer::Forever);
    if (m_phase == Phase::Hardware) {
        // a fleet of machines has thousands of items: they take slices too
        for (int done = 0; m_next < m_hardware.Count(); ++m_next, ++done) {
            if (Expired(deadline, done, kMovesPerSliceAtLeast))
                return false;
            m_hardware.SetCollectionIndex(m_next);
            AddHardwareItem(built, m_hardware, m_context.animationSteps, m_groups);
        }
        m_groups.clear();
        m_phase = Phase::Reparent;
        m_next = 0;
        m_nodesBeforeMoves = built.NodeCount();
    }
    if (m_phase == Phase::Reparent) {
        // each move has the whole tree's order found again: a fleet of machines takes slices
        for (int done = 0; m_next < m_nodesBeforeMoves; ++m_next, ++done) {
            if (Expired(deadline, done, kMovesPerSliceAtLeast))
                return false;
            ReparentAt(built, m_next);
        }
        RemoveEmptyGroups(built);
        m_phase = Phase::Sensors;
        m_next = 0;
    }
    if (m_phase == Phase::Sensors) {
        const int atLeast = SensorsPerSliceAtLeast(m_sensors.Count());
        for (int done = 0; m_next < m_sensors.Count(); ++m_next, ++done) {
            if (Expired(deadline, done, atLeast))
                return false;
            m_sensors.SetCollectionIndex(m_next);
            AddSensor(built, m_sensors, m_context, m_text);
        }
        for (int row = 0; row < built.TopLevelCount(); ++row)
            CollectParents(built.TopLevel(row), m_toSort);
        m_phase = Phase::Sort;
        m_next = 0;
    }
    if (m_phase == Phase::Sort) {
        for (int done = 0; m_next < int(m_toSort.size()); ++m_next, ++done) {
            if (Expired(deadline, done, kSortsPerSliceAtLeast))
                return false;
            built.SortChildren(m_toSort[size_t(m_next)]);
        }
        built.SortChildren(nullptr);
        m_phase = Phase::PutInPlace;
        if (m_sensors.Count() > kSensorsPerSliceAtLeast && deadline.hasExpired())
            return false;  // putting a large tree in place has a slice of its own
    }
    if (m_phase == Phase::PutInPlace) {
        m_phase = Phase::Done;
        m_tree.TakeFrom(built);
    }
    return true;
}

TreeReadingsPass::TreeReadingsPass(HardwareTree& tree, TWMI_OHM_Sensor& sensors, bool showFahrenheit,
                                   std::function<void(const QString& message)> caption, ReadingsMemo* memo)
    : m_tree(tree)
    , m_sensors(sensors)
    , m_showFahrenheit(showFahrenheit)
    , m_caption(std::move(caption))
    , m_memo(memo)
    , m_shape(tree.ShapeGeneration())
{
    // an animation stepped since its record was set: set again, it ends on the reading
    for (const TreeNode* group : tree.TakeAnimatedGroups()) {
        for (int row = 0; row < group->ChildCount(); ++row) {
            if (TSensorData* record = group->Child(row)->Data())
                record->SetValue(record->Value);
        }
    }
    if (!m_memo)
        return;
    // taken out: until this pass ends, the tree holds readings of both
    m_before = std::exchange(*m_memo, {});
    if (m_before.treeShape != tree.ShapeGeneration() || m_before.showFahrenheit != showFahrenheit
        || m_before.numberLocale != NumberLocale::Generation())
        Forget(sensors.InstanceCount());
    const sources::SourceObjectSet& now = sensors.Instances();
    m_sameAsBefore = !now.isEmpty() && now.constData() == m_before.shown.constData()
        && now.size() == m_before.shown.size() && std::size_t(now.size()) == m_before.nodes.size()
        && sensors.Count() == now.size();
    if (!m_sameAsBefore)
        m_nodes.assign(std::size_t(std::max(sensors.InstanceCount(), 0)), nullptr);
}

TreeReadingsPass::~TreeReadingsPass()
{
    Forget(0);  // the readers may be gone by now
}

void TreeReadingsPass::Forget(qsizetype nowHeld)
{
    LetGoApart(std::move(m_before.shown), nowHeld);
    m_before = {};
    m_sameAsBefore = false;
}

void TreeReadingsPass::ReportUnknownType(const QString& typeName)
{
    m_unknownTypeMessage = UnknownSensorTypeMessage(typeName);
    if (m_caption)
        m_caption(m_unknownTypeMessage);
}

TreeNode* TreeReadingsPass::UnchangedNode() const
{
    const auto index = std::size_t(m_next);
    if (index >= m_before.nodes.size() || index >= std::size_t(m_sensors.InstanceCount()))
        return nullptr;
    const sources::SourceInstance& now = m_sensors.Instances()[qsizetype(index)];
    const sources::SourceInstance& then = m_before.shown[qsizetype(index)];
    if (now.values.isEmpty() || now.values.constData() != then.values.constData()
        || now.names.constData() != then.names.constData())
        return nullptr;
    return m_before.nodes[index];
}

bool TreeReadingsPass::Step(QDeadlineTimer deadline)
{
    if (m_tree.ShapeGeneration() != m_shape) {
        // the tree changed between two slices: the nodes noted may be gone
        Forget(m_sensors.InstanceCount());
        m_memo = nullptr;
    }
    if (m_sameAsBefore) {
        // every record holds what these instances say: setting them again would change nothing
        m_next = m_sensors.Count();
        m_passedOver = m_before.withNode;
        if (!m_before.unknownTypeMessage.isEmpty() && m_caption)
            m_caption(m_before.unknownTypeMessage);
        if (m_memo)
            *m_memo = std::exchange(m_before, {});
        return true;
    }
    HardwareTree::UpdateBatch batch(m_tree);
    TWMI_OHM_Sensor& sensors = m_sensors;
    const int atLeast = SensorsPerSliceAtLeast(sensors.Count());
    for (int done = 0; m_next < sensors.Count(); ++m_next, ++done) {
        if (Expired(deadline, done, atLeast))
            return false;
        if (TreeNode* node = UnchangedNode()) {
            // shown as it stands, its record untouched (unless a sensor of an unknown type was)
            m_nodes[std::size_t(m_next)] = node;
            ++m_passedOver;
            ++m_withNode;
            if (!m_before.unknownTypeMessage.isEmpty()) {
                const auto& shown = node->TextSource();
                if (shown && !shown->knownType)
                    ReportUnknownType(shown->typeName);
            }
            continue;
        }
        sensors.SetCollectionIndex(m_next);
        TreeNode* node = m_tree.NodeByIdentifier(sensors.Identifier);
        if (!node)
            continue;
        if (m_memo)
            m_nodes[std::size_t(m_next)] = node;
        ++m_withNode;
        TSensorData& record = *node->Data();
        TakeReading(record, sensors, m_showFahrenheit);
        TreeNode::ReadingSource source {sensors.Name, sensors.SensorType, sensors.Value,
                                        NumberLocale::Generation(), m_showFahrenheit};
        const auto& shown = node->TextSource();
        if (shown && shown->SameReading(source)) {
            if (!shown->knownType)
                ReportUnknownType(sensors.SensorType);
            continue;
        }
        m_text.resize(0);
        source.knownType = AppendSensorNodeText(m_text, sensors, m_showFahrenheit);
        if (!source.knownType)
            ReportUnknownType(sensors.SensorType);
        m_tree.SetReadingText(node, m_text, std::move(source));
    }
    if (m_memo && sensors.Count() >= 0)
        *m_memo = {sensors.Instances(), std::move(m_nodes), m_tree.ShapeGeneration(), m_showFahrenheit,
                   NumberLocale::Generation(), m_unknownTypeMessage, m_withNode};
    Forget(sensors.InstanceCount());
    return true;
}

} // namespace gaugeloft
