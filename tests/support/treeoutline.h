#pragma once

// A hardware tree as text for whole-tree comparisons: one node per line, in display order,
// indented two spaces per level.

#include "sensors/hardwaretree.h"

#include <QStringList>

namespace gaugeloft::testing {

inline QStringList TreeOutline(HardwareTree& tree)
{
    QStringList lines;
    for (int position = 0; position < tree.NodeCount(); ++position) {
        const TreeNode* node = tree.NodeAt(position);
        int depth = 0;
        for (const TreeNode* p = node->Parent(); p; p = p->Parent())
            ++depth;
        lines << QString(depth * 2, QLatin1Char(' ')) + node->Text();
    }
    return lines;
}

} // namespace gaugeloft::testing
