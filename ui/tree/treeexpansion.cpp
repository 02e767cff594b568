#include "ui/tree/treeexpansion.h"

#include "sensors/hardwaretree.h"

#include <QTreeView>

namespace gaugeloft {

namespace {

// The texts from the top level down, apart by a character no text holds.
QString PathOf(const TreeNode* node)
{
    QString path = node->Text();
    for (const TreeNode* up = node->Parent(); up; up = up->Parent())
        path.prepend(up->Text() + QChar(0x1F));
    return path;
}

// Calls `visit` for every node with children, in display order. Sensors, most of a large
// tree, are only looked at, not visited.
template <typename Visit>
void ForEachParent(const TreeNode* node, const Visit& visit)
{
    if (node->ChildCount() == 0)
        return;
    visit(node);
    for (int row = 0; row < node->ChildCount(); ++row)
        ForEachParent(node->Child(row), visit);
}

template <typename Visit>
void ForEachParent(const HardwareTree& tree, const Visit& visit)
{
    for (int row = 0; row < tree.TopLevelCount(); ++row)
        ForEachParent(tree.TopLevel(row), visit);
}

} // namespace

TreeExpansion::TreeExpansion(QTreeView& view, HardwareTree& tree, IndexOf indexOf)
    : m_view(view), m_tree(tree), m_indexOf(std::move(indexOf))
{
}

void TreeExpansion::Remember()
{
    if (m_tree.NodeCount() == 0)
        return;  // cleared before the detection: what was there before counts
    m_remembered.clear();
    ForEachParent(m_tree, [this](const TreeNode* node) {
        m_remembered.insert(PathOf(node), m_view.isExpanded(m_indexOf(node)));
    });
}

void TreeExpansion::Apply()
{
    ForEachParent(m_tree, [this](const TreeNode* node) {
        const auto kept = m_remembered.constFind(PathOf(node));
        m_view.setExpanded(m_indexOf(node), kept != m_remembered.constEnd() ? *kept : node->Expanded());
    });
}

} // namespace gaugeloft
