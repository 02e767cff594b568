#pragma once

// Building the hardware tree from the provider's readers, and refreshing its readings.

#include "sensors/hardwaretree.h"
#include "sensors/ohmreaders.h"

#include <QDeadlineTimer>

#include <functional>
#include <memory>
#include <vector>

namespace gaugeloft {

struct DetectionContext {
    int animationSteps = 1;  // Steps of every record made
    bool showFahrenheit = false;  // temperatures in Fahrenheit, as RefreshTreeReadings has them
    // Whether a dashboard tile shows the sensor of this identifier.
    std::function<bool(const QString& identifier)> hasTile;
    // Receives "Unknown sensor type: ..." for the window caption.
    std::function<void(const QString& message)> caption;
};

// Throws the tree away and builds it anew: re-queries both readers, adds the hardware under
// type groups, moves items below their parents, drops empty groups, adds the sensors under
// type groups of their hardware and sorts every level.
void DetectTree(HardwareTree& tree, TWMI_OHM_Hardware& hardware, TWMI_OHM_Sensor& sensors,
                const DetectionContext& context);

// Copies the sensor reader's instances into the records of their nodes and rewrites the
// node texts. Each record gets its type's row and its Fahrenheit flag; temperatures are stored
// and shown in Fahrenheit when `showFahrenheit` is on. A sensor without a reading gets a NaN
// value and keeps its minimum and maximum. Nodes whose text did not change are left alone.
void RefreshTreeReadings(HardwareTree& tree, TWMI_OHM_Sensor& sensors, bool showFahrenheit,
                         const std::function<void(const QString& message)>& caption);

// The same two jobs cut into slices, so that a provider with a very large tree never keeps the
// window's thread for long: Step does what fits before the deadline and returns true once the
// job is done. Between two steps nobody else may change the readers; the tree may change.

// Detection builds the new tree apart and puts it in place at its last step, so the tree
// shown stays whole meanwhile.
class TreeDetectionPass {
public:
    TreeDetectionPass(HardwareTree& tree, TWMI_OHM_Hardware& hardware, TWMI_OHM_Sensor& sensors,
                      DetectionContext context);
    ~TreeDetectionPass();
    bool Step(QDeadlineTimer deadline);

private:
    bool BuildUntil(const QDeadlineTimer& deadline);

    enum class Phase { Query, Hardware, Reparent, Sensors, Sort, PutInPlace, Done };
    HardwareTree& m_tree;
    TWMI_OHM_Hardware& m_hardware;
    TWMI_OHM_Sensor& m_sensors;
    DetectionContext m_context;
    std::unique_ptr<HardwareTree> m_built;
    Phase m_phase = Phase::Query;
    int m_next = 0;
    int m_nodesBeforeMoves = 0;
    bool m_large = false;  // slices are taken only for a large tree
    QHash<int, TreeNode*> m_groups;   // while hardware is added: the group of each type's slot
    std::vector<TreeNode*> m_toSort;  // every parent, children before their parent
    QString m_text;
};

// What the last whole readings pass showed, for the next pass over the same tree: an instance
// the source hands on unchanged (the very values it had, shared) at the same place is not read
// again, its node is known and its record not touched (the records whose animations were
// stepped since are set again from their readings first). The instances are held, so a pointer
// seen here is never another's. When the source hands on the very list of the last pass, the
// pass has nothing to do but say again the caption it gave.
struct ReadingsMemo {
    sources::SourceObjectSet shown;
    std::vector<TreeNode*> nodes;  // by instance; null: no node
    quint64 treeShape = 0;
    bool showFahrenheit = false;
    quint64 numberLocale = 0;
    QString unknownTypeMessage;    // the last caption of a sensor of an unknown type
    int withNode = 0;              // instances with a node
};

class TreeReadingsPass {
public:
    // With a memo, instances unchanged since the pass that left it are passed over, and a
    // pass that ends leaves it for the next; one given up on the way leaves it empty.
    TreeReadingsPass(HardwareTree& tree, TWMI_OHM_Sensor& sensors, bool showFahrenheit,
                     std::function<void(const QString& message)> caption, ReadingsMemo* memo = nullptr);
    ~TreeReadingsPass();
    TreeReadingsPass(const TreeReadingsPass&) = delete;
    TreeReadingsPass& operator=(const TreeReadingsPass&) = delete;
    bool Step(QDeadlineTimer deadline);
    // Instances passed over so far, unchanged since the memo's pass.
    int PassedOver() const { return m_passedOver; }

private:
    // The node of the current instance as the last pass found it, if the instance is unchanged.
    TreeNode* UnchangedNode() const;
    // Lets go of the memo taken over; the reader now holds `nowHeld` instances.
    void Forget(qsizetype nowHeld);
    void ReportUnknownType(const QString& typeName);

    HardwareTree& m_tree;
    TWMI_OHM_Sensor& m_sensors;
    bool m_showFahrenheit;
    std::function<void(const QString& message)> m_caption;
    ReadingsMemo* m_memo;
    quint64 m_shape;  // the tree's shape when the pass began
    ReadingsMemo m_before;
    std::vector<TreeNode*> m_nodes;
    int m_next = 0;
    int m_passedOver = 0;
    int m_withNode = 0;
    bool m_sameAsBefore = false;  // the memo's very instances
    QString m_unknownTypeMessage;
    QString m_text;
};

} // namespace gaugeloft
