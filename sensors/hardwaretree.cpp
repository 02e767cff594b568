/*
 * Keeps a tree of owned nodes and two caches derived from it: the nodes in display order and an
 * index from identifier to node. Structural edits open a batch, announce the rebuild before a node
 * is touched and mark the order stale; the next call that needs positions or the index rebuilds
 * what is stale. The index maps to node pointers, so it can outlive moves and sorts, except when
 * records share an identifier, since the first in display order has to win. Text, icon and
 * expansion edits leave both caches alone and reach the observer node by node.
 */
#include "sensors/hardwaretree.h"

#include "platform/background.h"
#include "sensors/typetables.h"

#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace gaugeloft {

namespace {

// Trees of a few thousand nodes are freed at once; larger ones on a worker thread, so the
// window's thread is not kept for tens of milliseconds. Nodes hold plain values and implicitly
// shared texts only, so any thread may free them once they are out of the tree.
constexpr int kFreeApartFrom = 4096;

// Frees what a large tree held (its nodes, its index) on a worker; a small one here and now.
template <typename... Held>
void FreeApart(int count, Held&&... held)
{
    // Nothing has been moved yet, as the arguments are only references: with 4095 nodes the
    // containers stay full and the clear() calls in Dispose free them, with 4096 the worker does.
    if (count < kFreeApartFrom)
        return;  // freed by the caller's own
    // A lambda owning vectors of unique_ptr could not be copied; one holding a shared_ptr to them
    // can.
    auto all = std::make_shared<std::tuple<std::decay_t<Held>...>>(std::move(held)...);
    QThreadPool::globalInstance()->start([all] {
        platform::GiveWayToTheWindow();
        // emptied here, whichever holder of `all` lets go last
        std::apply([](auto&... each) { (std::decay_t<decltype(each)>().swap(each), ...); }, *all);
    });
}

// Folds the character that starts at `i`. For a surrogate pair `i` is left on the low half, so the
// caller's own ++i steps past both; a surrogate without its partner is folded as it stands.
char32_t FoldedAt(const QString& text, qsizetype& i)
{
    const char16_t unit = text.at(i).unicode();
    if (unit < 0x80)
        return (unit >= 'A' && unit <= 'Z') ? unit + 32 : unit;
    char32_t code = unit;
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        code = QChar::surrogateToUcs4(unit, text.at(i + 1).unicode());
        ++i;
    }
    return QChar::toCaseFolded(code);
}

} // namespace

// Has to agree with the case-insensitive == of the key: texts equal there must hash alike or
// look-ups miss. Folding each character first gives "/CPU/0" and "/cpu/0" one hash without
// allocating a lowered copy.
size_t qHash(const HardwareTree::IdentifierKey& key, size_t seed) noexcept
{
    size_t hash = seed ^ 0x9e3779b97f4a7c15ULL;
    for (qsizetype i = 0; i < key.text.size(); ++i)
        hash = (hash ^ FoldedAt(key.text, i)) * 0x100000001b3ULL;
    return hash;
}

namespace {

// The C and POSIX locales have no collation of their own (they compare code points, which puts
// "B" before "a"): the tree is sorted the English way then.
QLocale LinguisticLocale(const QLocale& locale)
{
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

} // namespace

HardwareTree::HardwareTree(const QLocale& collationLocale)
    : m_collator(LinguisticLocale(collationLocale))
{
    m_collator.setCaseSensitivity(Qt::CaseSensitive);
}

HardwareTree::~HardwareTree()
{
    // Without this, Clear would call the observer from a tree that is being destroyed.
    m_observer = nullptr;
    Clear();
}

void HardwareTree::BeginUpdate()
{
    ++m_updateDepth;
}

void HardwareTree::EndUpdate()
{
    // An EndUpdate without its BeginUpdate is ignored. At depth 2 the first call only counts down
    // to 1; the second reaches 0 and reports.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    if (m_rebuildAnnounced) {
        // Lowered before the call, so that a structural change made by the observer in TreeRebuilt
        // announces a rebuild of its own.
        m_rebuildAnnounced = false;
        if (m_observer)
            m_observer->TreeRebuilt();
    } else if (m_observer) {
        m_observer->BatchEnded();
    }
}

// Node pointers kept elsewhere are good for one generation only. The noted groups are raw pointers
// too, so they are dropped before they can dangle.
void HardwareTree::ShapeChanged()
{
    ++m_shapeGeneration;
    m_animatedGroups.clear();
}

void HardwareTree::NoteAnimated(const TreeNode* group)
{
    if (std::find(m_animatedGroups.cbegin(), m_animatedGroups.cend(), group) == m_animatedGroups.cend())
        m_animatedGroups.push_back(group);
}

// Call it inside an open batch and before the first change: the observer must still find the old
// tree whole, and the end of the batch is what lowers the flag. Ten AddChild calls in one batch
// thus give one announcement.
void HardwareTree::TouchStructure()
{
    ShapeChanged();
    if (!m_rebuildAnnounced) {
        m_rebuildAnnounced = true;
        if (m_observer)
            m_observer->TreeAboutToRebuild();
    }
    // Set after the callback: an observer asking for a position there may rebuild the order and
    // clear this flag while the edit is still to come.
    m_orderDirty = true;
}

std::vector<std::unique_ptr<TreeNode>>& HardwareTree::SiblingsOf(TreeNode* parent)
{
    return parent ? parent->m_children : m_top;
}

void HardwareTree::Renumber(std::vector<std::unique_ptr<TreeNode>>& siblings, size_t from)
{
    for (size_t i = from; i < siblings.size(); ++i)
        siblings[i]->m_row = static_cast<int>(i);
}

void HardwareTree::EnsureOrder()
{
    if (!m_orderDirty)
        return;
    m_order.clear();
    m_order.reserve(static_cast<size_t>(m_nodeCount));
    std::vector<TreeNode*> stack;
    // Pushed last to first, so that the first sibling is popped first. With top nodes A (children
    // a1, a2) and B the positions become A 0, a1 1, a2 2, B 3.
    for (auto it = m_top.rbegin(); it != m_top.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        TreeNode* node = stack.back();
        stack.pop_back();
        node->m_position = static_cast<int>(m_order.size());
        m_order.push_back(node);
        for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it)
            stack.push_back(it->get());
    }
    m_orderDirty = false;
}

void HardwareTree::EnsureIndex()
{
    if (!m_indexDirty)
        return;
    // The index is filled in display order, so the first holder of an identifier gets the entry
    // and later ones only raise the duplicates flag.
    EnsureOrder();
    m_index.clear();
    m_index.reserve(std::max(static_cast<qsizetype>(m_order.size()), m_identifiersExpected));
    m_indexHasDuplicates = false;
    for (TreeNode* node : m_order) {
        if (!node->m_data)
            continue;
        if (!InsertFirst(node))
            m_indexHasDuplicates = true;
    }
    m_indexDirty = false;
}

void HardwareTree::ReserveIdentifiers(qsizetype count)
{
    m_identifiersExpected = count;
    m_index.reserve(count);
}

bool HardwareTree::InsertFirst(TreeNode* node)
{
    // Keyed by the identifier the record has now, while Forget removes by the one it has then: an
    // identifier must not change in place while its record is in the tree.
    IdentifierKey key {node->m_data->Identifier};
    if (m_index.contains(key))
        return false;
    m_index.insert(std::move(key), node);
    return true;
}

TreeNode* HardwareTree::NodeAt(int position)
{
    EnsureOrder();
    if (position < 0 || position >= static_cast<int>(m_order.size()))
        return nullptr;
    return m_order[static_cast<size_t>(position)];
}

int HardwareTree::PositionOf(const TreeNode* node)
{
    if (!node)
        return -1;
    EnsureOrder();
    return node->m_position;
}

TreeNode* HardwareTree::AddChild(TreeNode* parent, const QString& text, int imageIndex)
{
    UpdateBatch batch(*this);
    TouchStructure();
    auto& siblings = SiblingsOf(parent);
    auto node = std::make_unique<TreeNode>();
    node->m_text = text;
    node->m_imageIndex = imageIndex;
    node->m_parent = parent;
    node->m_row = static_cast<int>(siblings.size());
    siblings.push_back(std::move(node));
    ++m_nodeCount;
    // The pointer stays good when more siblings arrive, since a growing vector moves its
    // unique_ptrs and not the nodes.
    return siblings.back().get();
}

void HardwareTree::SetData(TreeNode* node, std::unique_ptr<TSensorData> data)
{
    ShapeChanged();
    // The old record may be indexed under another identifier. Once the index is stale nothing more
    // is inserted; the next look-up builds it whole.
    if (node->m_data)
        m_indexDirty = true;
    node->m_data = std::move(data);
    if (!node->m_data || m_indexDirty)
        return;
    // A new node comes last among its siblings but not always last in display order, so a
    // second holder of the same identifier needs the index rebuilt in display order.
    if (!InsertFirst(node)) {
        m_indexHasDuplicates = true;
        m_indexDirty = true;
    }
}

bool HardwareTree::MoveTo(TreeNode* node, TreeNode* parent)
{
    for (TreeNode* p = parent; p; p = p->m_parent) {
        if (p == node)
            return false;
    }
    UpdateBatch batch(*this);
    TouchStructure();
    auto& from = SiblingsOf(node->m_parent);
    const size_t row = static_cast<size_t>(node->m_row);
    // Taken out before the erase, which would otherwise destroy the node with its subtree.
    std::unique_ptr<TreeNode> owned = std::move(from[row]);
    from.erase(from.begin() + static_cast<std::ptrdiff_t>(row));
    Renumber(from, row);
    auto& to = SiblingsOf(parent);
    owned->m_parent = parent;
    // Both lists may be the same one. Moving row 1 of 4 to the end of its own parent makes rows 2
    // and 3 into 1 and 2, and the size after the erase, 3, is the node's new row.
    owned->m_row = static_cast<int>(to.size());
    to.push_back(std::move(owned));
    if (m_indexHasDuplicates)
        m_indexDirty = true;
    return true;
}

void HardwareTree::Forget(TreeNode* node)
{
    for (auto& child : node->m_children)
        Forget(child.get());
    if (node == m_remembered)
        m_remembered = nullptr;
    if (node->m_data && !m_indexDirty) {
        // The entry may belong to another holder of this identifier, or another holder may have to
        // take its place, so removing the key is not enough.
        if (m_indexHasDuplicates) {
            m_indexDirty = true;
        } else {
            m_index.remove(IdentifierKey {node->m_data->Identifier});
        }
    }
    --m_nodeCount;
}

void HardwareTree::Delete(TreeNode* node)
{
    UpdateBatch batch(*this);
    TouchStructure();
    // Must come before the erase, as it reads the records and children that the erase frees.
    Forget(node);
    auto& siblings = SiblingsOf(node->m_parent);
    const size_t row = static_cast<size_t>(node->m_row);
    siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(row));
    Renumber(siblings, row);
}

void HardwareTree::Clear()
{
    if (m_top.empty())
        return;
    UpdateBatch batch(*this);
    TouchStructure();
    Dispose();
}

// Tells the observer nothing itself; Clear and TakeFrom call it within a batch they have already
// announced.
void HardwareTree::Dispose()
{
    if (m_top.empty())
        return;
    ShapeChanged();
    FreeApart(m_nodeCount, std::move(m_top), std::move(m_index), std::move(m_order));
    m_top.clear();
    m_nodeCount = 0;
    m_order.clear();
    m_index.clear();
    m_indexDirty = false;
    m_indexHasDuplicates = false;
    m_identifiersExpected = 0;
    m_remembered = nullptr;
}

// Only the owning pointers change hands, so parent links and pointers to the new nodes stay valid.
// The index comes along, in whatever state it is, to save hashing each identifier again; the order
// does not, as TouchStructure has marked it stale here.
void HardwareTree::TakeFrom(HardwareTree& built)
{
    UpdateBatch batch(*this);
    TouchStructure();
    Dispose();
    m_top = std::move(built.m_top);
    built.m_top.clear();
    m_nodeCount = std::exchange(built.m_nodeCount, 0);
    m_index = std::move(built.m_index);
    built.m_index.clear();
    m_indexDirty = std::exchange(built.m_indexDirty, false);
    m_indexHasDuplicates = std::exchange(built.m_indexHasDuplicates, false);
    m_identifiersExpected = std::exchange(built.m_identifiersExpected, 0);
    built.m_order.clear();
    built.m_remembered = nullptr;
}

void HardwareTree::SortChildren(TreeNode* parent)
{
    auto& siblings = SiblingsOf(parent);
    if (siblings.size() < 2)
        return;
    UpdateBatch batch(*this);
    TouchStructure();
    // Stable, so texts the collator finds equal keep the order they had.
    std::stable_sort(siblings.begin(), siblings.end(),
                     [this](const std::unique_ptr<TreeNode>& a, const std::unique_ptr<TreeNode>& b) {
                         return m_collator.compare(a->m_text, b->m_text) < 0;
                     });
    Renumber(siblings, 0);
    if (m_indexHasDuplicates)
        m_indexDirty = true;
}

void HardwareTree::NotifyChanged(TreeNode* node)
{
    // Inside a rebuild the observer gets the whole tree at its end instead.
    if (m_observer && !m_rebuildAnnounced)
        m_observer->NodeChanged(node);
}

bool TreeNode::ReadingSource::SameReading(const ReadingSource& other) const
{
    // NaN is not equal to itself; without the second test a sensor that stays without a reading
    // would look changed on every comparison.
    const bool sameValue = value == other.value || (std::isnan(value) && std::isnan(other.value));
    return sameValue && numberLocale == other.numberLocale && fahrenheit == other.fahrenheit && name == other.name
        && typeName == other.typeName;
}

void HardwareTree::SetReadingText(TreeNode* node, const QString& text, TreeNode::ReadingSource source)
{
    // Stored even when the text is the same, because two different values can be formatted alike
    // and the next comparison needs the latest one.
    node->m_textSource = std::move(source);
    if (node->m_text == text)
        return;
    node->m_text = text;
    NotifyChanged(node);
}

void HardwareTree::SetText(TreeNode* node, const QString& text)
{
    // This text was not formatted from a reading, so a later pass must not take the old source as
    // proof that it is current.
    node->m_textSource.reset();
    if (node->m_text == text)
        return;
    node->m_text = text;
    NotifyChanged(node);
}

void HardwareTree::SetImageIndex(TreeNode* node, int imageIndex)
{
    if (node->m_imageIndex == imageIndex)
        return;
    node->m_imageIndex = imageIndex;
    NotifyChanged(node);
}

void HardwareTree::SetExpanded(TreeNode* node, bool expanded)
{
    if (node->m_expanded == expanded)
        return;
    node->m_expanded = expanded;
    NotifyChanged(node);
}

TreeNode* HardwareTree::NodeByIdentifier(const QString& identifier)
{
    return NodeByIdentifier(QStringView(identifier));
}

TreeNode* HardwareTree::NodeByIdentifier(QStringView identifier)
{
    // Records with an empty identifier do get into the index, so the empty text has to be refused
    // here.
    if (identifier.isEmpty())
        return nullptr;
    EnsureIndex();
    // the key borrows the caller's characters for the look-up
    return m_index.value(IdentifierKey {QString::fromRawData(identifier.data(), identifier.size())}, nullptr);
}

int HardwareTree::FindNodeByIdentifier(const QString& identifier)
{
    return PositionOf(NodeByIdentifier(identifier));
}

TreeNode* HardwareTree::GroupNode(QStringView hardwareType)
{
    // Groups are matched by icon slot and not by text, so hardware types that share a slot find
    // the same node.
    const int slot = HardwareIconIndex(hardwareType);
    // Depth-first in display order, stopping at the first match.
    std::vector<TreeNode*> stack;
    for (auto it = m_top.rbegin(); it != m_top.rend(); ++it)
        stack.push_back(it->get());
    while (!stack.empty()) {
        TreeNode* node = stack.back();
        stack.pop_back();
        if (node->m_imageIndex == slot)
            return node;
        for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it)
            stack.push_back(it->get());
    }
    return nullptr;
}

int HardwareTree::FindGroupNode(QStringView hardwareType)
{
    return PositionOf(GroupNode(hardwareType));
}

int HardwareTree::FindChildByText(const TreeNode* node, QStringView text)
{
    if (!node)
        return -1;
    for (int row = 0; row < node->ChildCount(); ++row) {
        if (QStringView(node->Child(row)->m_text).compare(text, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

} // namespace gaugeloft
