/*
 * Checks the width that TreeColumnSizer gives to column 0 of a tree by comparing it with a second
 * view of the same model, whose header sizes itself to its contents. Text changes reach both views
 * through the shared model, and Expand opens or closes a group in both, so the two widths stay
 * comparable after each step. The last test looks at the main window's own tree, where the view's
 * size hint takes the place of the second view.
 */
#include "ui/tree/treecolumnsizer.h"

#include "ui/mainwindow/mainformfixture.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

#include <functional>

namespace gaugeloft {
namespace {

// Two views of one model: one sized by the sizer, one by the header's own ResizeToContents.
class TreeColumn : public testing::Test {
public:
    TreeColumn()
    {
        for (const char* group : {"CPU", "Mainboard"}) {
            auto* item = new QStandardItem(QString::fromLatin1(group));
            for (int i = 1; i <= 4; ++i)
                item->appendRow(new QStandardItem(QStringLiteral("Core #%1: %2%").arg(i).arg(i * 10)));
            model.appendRow(item);
        }
        for (QTreeView* view : {&sized, &reference}) {
            view->setModel(&model);
            view->setHeaderHidden(true);
            view->setIndentation(19);
            view->setUniformRowHeights(true);
            // The single column is also the last one; if it were stretched, its width would follow
            // the viewport and not the texts.
            view->header()->setStretchLastSection(false);
        }
        reference.header()->setSectionResizeMode(QHeaderView::ResizeToContents);
        // The model and header modes are set by now, so the expansion below is the first change
        // the sizer has to answer.
        new TreeColumnSizer(sized);
        // Group 0 starts open and group 1 closed, which is what makes Row(1, 2) a hidden row in
        // the steps below.
        Expand(0, true);
    }

    void Expand(int row, bool expanded)
    {
        sized.setExpanded(model.index(row, 0), expanded);
        reference.setExpanded(model.index(row, 0), expanded);
    }
    int Width() const { return sized.header()->sectionSize(0); }
    int ReferenceWidth()
    {
        // Measures at once, so the result does not depend on a layout the view may have put off.
        reference.header()->resizeSections(QHeaderView::ResizeToContents);
        return reference.header()->sectionSize(0);
    }
    QStandardItem* Row(int group, int row) { return model.item(group)->child(row); }

    QStandardItemModel model;
    QTreeView sized;
    QTreeView reference;
};

TEST_F(TreeColumn, WidensLikeTheHeaderAndNeverShrinksOnAChange)
{
    EXPECT_EQ(Width(), ReferenceWidth()) << "after the first expansion";
    struct Step {
        const char* what;
        std::function<void(TreeColumn&)> action;
        bool likeReference;  // else: the width stays as it was
    };
    // The order matters, as each step starts from the texts and width left by the one before. The
    // 80 letters put into the closed group must change nothing until that group opens. In the last
    // step the sort moves "Board" ahead of "CPU", and the width has to come down from the 40
    // letters to what the reference needs.
    const Step steps[] = {
        {"a shown row grows", [](TreeColumn& t) { t.Row(0, 1)->setText("Core #2: 100 percent and then some"); }, true},
        {"it shrinks again", [](TreeColumn& t) { t.Row(0, 1)->setText("Core #2: 5%"); }, false},
        {"a hidden row grows", [](TreeColumn& t) { t.Row(1, 2)->setText(QString(80, QLatin1Char('W'))); }, false},
        {"its group opens", [](TreeColumn& t) { t.Expand(1, true); }, true},
        {"its group closes", [](TreeColumn& t) { t.Expand(1, false); }, true},
        {"a group text grows", [](TreeColumn& t) { t.model.item(1)->setText(QString(40, QLatin1Char('M'))); }, true},
        {"the model is reset", [](TreeColumn& t) { t.model.item(1)->setText("Board"); t.model.sort(0); }, true},
    };
    for (const Step& step : steps) {
        const int before = Width();
        step.action(*this);
        if (step.likeReference)
            EXPECT_EQ(Width(), ReferenceWidth()) << step.what;
        else
            EXPECT_EQ(Width(), before) << step.what;
    }
}

TEST(TreeColumnWindow, TheWindowsTreeIsAsWideAsItsWidestShownRow)
{
    MainFormFixture f(Example("desktop.json"));
    // The lambda below calls through the base class because QTreeView declares its
    // sizeHintForColumn protected.
    QTreeView& view = *TreeView(f.window);
    // the view's own measure, which sizing to contents uses
    const auto contents = [&] { return static_cast<QAbstractItemView&>(view).sizeHintForColumn(0); };
    f.window.Timer1Timer();  // detection: every group expanded
    ASSERT_GT(view.model()->rowCount(), 0);
    // In this mode the header does not follow the contents by itself, so the matching width must
    // have been set from outside.
    EXPECT_EQ(view.header()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_EQ(view.header()->sectionSize(0), contents());
    f.window.Timer1Timer();
    EXPECT_EQ(view.header()->sectionSize(0), contents());
}

} // namespace
} // namespace gaugeloft
