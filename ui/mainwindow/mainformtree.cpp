// The main window's hardware tree and menus: where a node's tile mark is, clicks on it, and the
// menus of the dashboard and of the tree.

#include "ui/mainwindow/mainform.h"

#include "ui/mainwindow/tilealarms.h"

#include "ui/tiles/dashboardarea.h"
#include "ui/tiles/tilewidget.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>

namespace gaugeloft {

namespace {

// Where the decoration of a tree row lies, as the view's style draws it.
QRect DecorationRect(const QTreeView* view, const QModelIndex& index)
{
    // The style computes the rectangle from this option alone, so it has to carry what the row is
    // drawn with: font, icon, text, size and alignment. A field left out could shift the result
    // away from the icon on screen, and clicks would miss it.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = view->visualRect(index);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.widget = view;
    option.index = index;
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
    option.decorationSize = view->iconSize().isValid() ? view->iconSize() : QSize(16, 16);
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.decorationAlignment = Qt::AlignCenter;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    option.text = index.data(Qt::DisplayRole).toString();
    option.icon = index.data(Qt::DecorationRole).value<QIcon>();
    // A row without an icon gives an empty rectangle, which contains no point, so NodeIconAt never
    // reports a hit there.
    if (option.icon.isNull())
        return {};
    return view->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, view);
}

} // namespace

// ---- tree

QModelIndex TMainForm::TreeIndexOf(const TreeNode* node) const
{
    // The view works on m_iconModel's indexes, while nodes are known to m_model: every way from
    // node to row, or back, passes through the mapping.
    return m_iconModel.mapFromSource(m_model.IndexOf(node));
}

// The tiles' identifiers come first, whether or not the window can be seen, then those of the
// sensor rows in view. A sensor that has both a tile and a visible row is listed twice.
QStringList TMainForm::WatchedIdentifiers() const
{
    QStringList identifiers;
    for (int i = 0; i < m_tiles->Count(); ++i)
        identifiers.push_back(m_tiles->At(i).SensorId);
    if (!isVisible() || isMinimized() || m_treeView->isHidden())
        return identifiers;
    // the sensors whose rows are in the tree's viewport: a few dozen rows, however large the tree
    const int bottom = m_treeView->viewport()->height();
    // indexBelow follows the rows as displayed, so children of collapsed nodes are skipped. With a
    // viewport 100 high and rows of 20 from the top, tops 0 to 80 count and the row at 100 ends
    // the walk; a row cut off by the lower edge still counts.
    for (QModelIndex index = m_treeView->indexAt(QPoint(0, 0));
         index.isValid() && m_treeView->visualRect(index).top() < bottom; index = m_treeView->indexBelow(index)) {
        const TreeNode* node = m_model.NodeOf(m_iconModel.mapToSource(index));
        if (const TSensorData* data = node ? node->Data() : nullptr; data && data->IsSensor)
            identifiers.push_back(data->Identifier);
    }
    return identifiers;
}

QRect TMainForm::TreeIconRect(const TreeNode* node) const
{
    const QModelIndex index = TreeIndexOf(node);
    if (!index.isValid())
        return {};
    return DecorationRect(m_treeView, index);
}

// Only the icon is a hit: a position on the row's text or beside it gives null.
TreeNode* TMainForm::NodeIconAt(const QPoint& viewportPosition) const
{
    const QModelIndex index = m_treeView->indexAt(viewportPosition);
    if (!index.isValid() || !DecorationRect(m_treeView, index).contains(viewportPosition))
        return nullptr;
    return m_model.NodeOf(m_iconModel.mapToSource(index));
}

void TMainForm::TreeView1MouseDown(TreeNode* iconNode)
{
    m_treeDownNode = iconNode;
}

// A tile is toggled only when press and release hit the same icon. Releasing on another icon just
// remembers that node, and the pressed node is forgotten either way, so it cannot pair with a
// later release.
void TMainForm::TreeView1MouseUp(TreeNode* iconNode)
{
    if (iconNode) {
        m_tree.RememberNode(iconNode);
        if (iconNode == m_treeDownNode)
            ToggleTileFor(iconNode);
    }
    m_treeDownNode = nullptr;
}

// A free sensor goes to the first empty tile (or a new one); a shown one loses its tile.
void TMainForm::ToggleTileFor(TreeNode* node)
{
    m_tree.RememberNode(node);  // a tile is assigned the remembered node
    // The node's icon tells its state: any other icon, such as a group's, leaves the tiles as they
    // are.
    if (node->ImageIndex() == kSensorIcon) {
        int position = m_tiles->FindEmptyTile();
        if (position == -1)
            position = m_tiles->AddTile(-1);
        m_tiles->Assign(m_tiles->At(position));
    } else if (node->ImageIndex() == kSensorOnDashboardIcon && node->Data()) {
        const int position = m_tiles->FindTileBySensor(node->Data()->Identifier);
        if (position != -1)
            m_tiles->RemoveTile(m_tiles->At(position));
    }
}

// ---- menus

void TMainForm::PopupMenu1Popup()
{
    m_add1->setEnabled(m_tree.NodeCount() > 0);
    m_deteleAll1->setEnabled(m_tiles->Count() > 0);
}

void TMainForm::Add1Click()
{
    m_tiles->AddTile(-1);
}

void TMainForm::DeteleAll1Click()
{
    QApplication::beep();
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                    QStringLiteral("Please confirm deleting ALL dashboard Tiles?"),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    box.move(pos() + QPoint(70, 100));
    // The box blocks until it is answered; Cancel or closing it keeps the tiles.
    if (box.exec() == QMessageBox::Ok)
        m_tiles->RemoveAll();
}

void TMainForm::PopupMenu2Popup()
{
    m_add2->setEnabled(false);
    m_remove2->setEnabled(false);
    int tag = -1;
    TreeNode* node = SelectedNode();
    if (node && node->Data()) {
        m_add2->setEnabled(node->ImageIndex() == kSensorIcon);
        m_remove2->setEnabled(node->ImageIndex() == kSensorOnDashboardIcon);
        tag = m_tiles->FindTileBySensor(node->Data()->Identifier);
    }
    m_tree.RememberNode(node);
    // The action carries the tile's position from here to Control1Click; -1 means the selected
    // node has no tile.
    m_control1->setData(tag);
    m_control1->setEnabled(tag != -1);
    m_history2->setEnabled(node && node->Data() && node->Data()->IsSensor);
}

void TMainForm::History2Click()
{
    TreeNode* node = CurrentNode();
    if (node && node->Data() && node->Data()->IsSensor)
        m_alarms->ShowHistory(node->Data()->Identifier, node->Data()->Name);
}

void TMainForm::Add2Click()
{
    if (!CurrentNode())
        return;
    int position = m_tiles->FindEmptyTile();
    if (position == -1)
        position = m_tiles->AddTile(-1);
    // Assign is given only the tile; the sensor is the node remembered when the menu opened.
    m_tiles->Assign(m_tiles->At(position));
}

void TMainForm::Remove2Click()
{
    TreeNode* node = CurrentNode();
    if (!node || !node->Data())
        return;
    const int position = m_tiles->FindTileBySensor(node->Data()->Identifier);
    if (position != -1)
        m_tiles->RemoveTile(m_tiles->At(position));
}

void TMainForm::Control1Click()
{
    const int position = m_control1->data().toInt();
    // The position dates from the menu's opening, so it is checked against the present count: with
    // 3 tiles, only 0 to 2 pass.
    if (position < 0 || position >= m_tiles->Count())
        return;
    TSensorFrame& tile = m_tiles->At(position);
    if (TileWidget* widget = m_sensorsPanel->WidgetOf(tile)) {
        // Scrolling comes first, because mapToGlobal uses the widget's place at that moment.
        m_sensorsPanel->ScrollIntoView(tile);
        const QRect title = LayoutTile(tile).Title;
        // A title 120 wide and 20 high puts the menu at (112, 24) in the widget, just below the
        // title near its right end.
        widget->PopupMenuAt(widget->mapToGlobal(QPoint(title.width() - 8, title.height() + 4)));
    }
    m_control1->setData(-1);
}

} // namespace gaugeloft
