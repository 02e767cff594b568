// The main window's chrome: theme buttons, the title strip, tree and side panel toggles,
// the side-panel menu, moving, the sizing frame, maximizing and edge snapping.

#include "ui/mainwindow/mainform.h"

#include "dashboard/windowchrome.h"
#include "ui/tiles/dashboardarea.h"
#include "ui/mainwindow/launcherpanel.h"
#include "ui/mainwindow/titlestrip.h"

#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

namespace gaugeloft {

namespace {

// In milliseconds. Each move of the window restarts the timer that uses this, so snapping waits
// until the window has rested this long and does not fight a drag in progress.
constexpr int kSnapDelayMs = 150;

// Alpha is dropped: the result carries red, green and blue only.
TColor ToTColor(const QColor& color)
{
    return RgbColor(color.red(), color.green(), color.blue());
}

} // namespace

// Runs after the launcher, the splitter and the dashboard area exist, since it connects to their
// signals. The marks of the checkable actions are not set here; PopupMenu3Popup reads them from
// the window each time the menu opens.
void TMainForm::BuildChrome()
{
    m_popupMenu3 = new QMenu(this);
    m_popupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    m_maximized1 = m_popupMenu3->addAction(QStringLiteral("&Maximized"));
    m_titleBar1 = m_popupMenu3->addAction(QStringLiteral("&Title Bar"));
    m_popupMenu3->addSeparator();
    m_sidePanel1 = m_popupMenu3->addAction(QStringLiteral("Side &Panel"));
    m_location1 = m_popupMenu3->addMenu(QStringLiteral("&Location"));
    m_onLeft1 = m_location1->addAction(QStringLiteral("on &Left"));
    m_onRight1 = m_location1->addAction(QStringLiteral("on &Right"));
    // The group makes the two sides exclude each other: checking one unchecks the other.
    auto* sides = new QActionGroup(m_location1);
    sides->setExclusive(true);
    for (QAction* action : {m_maximized1, m_titleBar1, m_sidePanel1, m_onLeft1, m_onRight1})
        action->setCheckable(true);
    sides->addAction(m_onLeft1);
    sides->addAction(m_onRight1);
    m_popupMenu3->addSeparator();
    m_saveView2 = m_popupMenu3->addAction(QStringLiteral("&Save View"));
    m_popupMenu3->addSeparator();
    // the chart colour without Alt+click, which window managers take for moving windows
    m_chartColour1 = m_popupMenu3->addAction(QStringLiteral("Chart &Colour..."));
    m_popupMenu3->addSeparator();
    m_exit2 = m_popupMenu3->addAction(QStringLiteral("E&xit"));
    m_exit2->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_exit2->setShortcutContext(Qt::WindowShortcut);
    addAction(m_exit2);  // Ctrl+Q with the menu closed
    // Queued, as for the other actions that open a dialog, change the window's bounds or end the
    // program: the slot runs from the event loop, after the menu has finished handling the click.
    connect(m_chartColour1, &QAction::triggered, this, [this] { PickCustomColour(true); }, Qt::QueuedConnection);
    connect(m_exit2, &QAction::triggered, this, &TMainForm::Exit1Click, Qt::QueuedConnection);

    // keys of the window: save, and a new detection as the reset button does
    auto* save = new QAction(this);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(save, &QAction::triggered, this, &TMainForm::SaveDashboard);
    auto* detect = new QAction(this);
    detect->setShortcut(QKeySequence(Qt::Key_F5));
    connect(detect, &QAction::triggered, this, &TMainForm::SpeedButton1Click);
    // A shortcut works only while its action belongs to a widget. These two are in no menu, so
    // adding them to the window is what makes Ctrl+S and F5 live.
    addActions({save, detect});
    connect(m_popupMenu3, &QMenu::aboutToShow, this, &TMainForm::PopupMenu3Popup);
    // Triggering a checkable action flips its mark by itself. The slots ignore that mark and work
    // out the new state from the widgets, so a stale mark cannot turn a toggle the wrong way.
    connect(m_maximized1, &QAction::triggered, this, &TMainForm::MaximizeToggle, Qt::QueuedConnection);
    connect(m_titleBar1, &QAction::triggered, this, &TMainForm::SpeedButton5Click, Qt::QueuedConnection);
    connect(m_sidePanel1, &QAction::triggered, this, &TMainForm::SidePanelToggle, Qt::QueuedConnection);
    connect(m_onLeft1, &QAction::triggered, this, [this] { SetSidePanelOnRight(false); });
    connect(m_onRight1, &QAction::triggered, this, [this] { SetSidePanelOnRight(true); });

    const auto button = [this](SideButton which) { return m_launcher->Button(which); };
    connect(button(SideButton::TitleStrip), &QToolButton::clicked, this, &TMainForm::SpeedButton5Click);
    connect(button(SideButton::Tree), &QToolButton::clicked, this, &TMainForm::SpeedButton3Click);
    connect(button(SideButton::SwitchTheme), &QToolButton::clicked, this, &TMainForm::SpeedButton6Click);
    connect(button(SideButton::AutoTheme), &QToolButton::clicked, this, &TMainForm::SpeedButton7Click);
    connect(button(SideButton::CustomColour), &QToolButton::clicked, this, &TMainForm::SpeedButton10Click);
    connect(button(SideButton::About), &QToolButton::clicked, this, &TMainForm::SpeedButton9Click);
    connect(button(SideButton::Save), &QToolButton::clicked, this, &TMainForm::SaveDashboard);
    connect(m_saveView2, &QAction::triggered, this, &TMainForm::SaveDashboard, Qt::QueuedConnection);
    connect(m_splitter, &QSplitter::splitterMoved, this, &TMainForm::Splitter1Moved);
    connect(m_sensorsPanel, &DashboardArea::backgroundDoubleClicked, this, &TMainForm::SidePanelToggle);

    m_snapTimer.setSingleShot(true);
    m_snapTimer.setInterval(kSnapDelayMs);
    connect(&m_snapTimer, &QTimer::timeout, this, &TMainForm::SnapToWorkArea);
    // Without tracking, moves arrive only while a button is held, and mouseMoveEvent could not
    // show the sizing cursors as the pointer passes over the frame.
    setMouseTracking(true);
}

// ---- themes

void TMainForm::SpeedButton6Click()
{
    m_theme.SwitchTheme();
}

void TMainForm::SpeedButton7Click()
{
    // The clicked signal comes after a checkable button has flipped, so this passes the state the
    // user has just chosen, not the previous one.
    m_theme.ToggleAction(m_launcher->Button(SideButton::AutoTheme)->isChecked());
}

void TMainForm::SpeedButton10Click()
{
    // Asks for the keys held at this moment rather than those noted with the last event.
    PickCustomColour(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier));
}

// The tiles' colour, or in pen mode the chart's.
void TMainForm::PickCustomColour(bool penMode)
{
    // The theme controller supplies the colour the dialog opens with. When the dialog yields no
    // colour, EndCustomColor is not called.
    const TColor initial = m_theme.BeginCustomColor(penMode);
    const std::optional<QColor> chosen = m_desktop.PickColor(this, ToQColor(initial));
    if (chosen)
        m_theme.EndCustomColor(penMode, ToTColor(*chosen));
}

void TMainForm::ShowAutoSwitch(bool on)
{
    // setChecked does not emit clicked, so showing the state here does not call SpeedButton7Click
    // again.
    m_launcher->Button(SideButton::AutoTheme)->setChecked(on);
}

void TMainForm::RunThemeCheck(QTime now)
{
    m_theme.ScheduleCheck(now);
}

// ---- toggles

void TMainForm::SpeedButton5Click()
{
    // Taken before the strip changes, because the new bounds are worked out from the height that
    // appears or disappears.
    const int h = m_topPanel->height();
    // Arranging is held off while the strip and the window's bounds change one after the other. It
    // is enabled again before the timer restarts, so tiles are arranged for the final size, not
    // for the one in between.
    m_tiles->ArrangeEnabled = false;
    // isHidden tells whether the strip itself was hidden. isVisible would also be false whenever
    // the whole window is hidden, and the toggle would then go wrong.
    const bool nowVisible = m_topPanel->isHidden();
    m_topPanel->setVisible(nowVisible);
    if (isVisible())
        setGeometry(BoundsAfterTitleToggle(geometry(), h, nowVisible));
    m_tiles->ArrangeEnabled = true;
    m_sensorsPanel->RestartArrangementTimer();
    m_launcher->Button(SideButton::TitleStrip)->setChecked(nowVisible);
}

void TMainForm::SpeedButton3Click()
{
    // a hidden tree's widget width means nothing: it keeps the width it was hidden with
    const int w = m_treeView->isHidden() ? SavedTreeWidth : m_treeView->width();
    SavedTreeWidth = w;
    m_tiles->ArrangeEnabled = false;
    const bool nowVisible = m_treeView->isHidden();
    // Read before the tree is shown or hidden, so that a layout change caused by that cannot enter
    // the calculation.
    const QRect before = geometry();
    m_treeView->setVisible(nowVisible);
    if (isVisible()) {
        const QRect after = BoundsAfterTreeToggle(before, w, m_splitter->handleWidth(), nowVisible);
        setGeometry(after);
        // The second pane gets what the frame on both sides, the tree and the handle leave. With a
        // width of 784, a frame of 4, a tree of 149 and a handle of 4 that is 784 - 8 - 149 - 4 =
        // 623.
        if (nowVisible)
            m_splitter->setSizes({w, after.width() - 2 * m_frameWidth - w - m_splitter->handleWidth()});
    } else if (nowVisible) {
        // A hidden window keeps its bounds, so the panes share the splitter's present width
        // instead.
        m_splitter->setSizes({w, m_splitter->width() - w - m_splitter->handleWidth()});
    }
    m_tiles->ArrangeEnabled = true;
    m_sensorsPanel->RestartArrangementTimer();
    m_launcher->Button(SideButton::Tree)->setChecked(nowVisible);
}

void TMainForm::Splitter1Moved()
{
    const int w = m_splitter->sizes().value(0);
    // Needs both the new and the old tree width, so SavedTreeWidth must be updated after this
    // call; before it, the two would be equal and the change lost.
    setGeometry(BoundsAfterSplitterMove(geometry(), w, SavedTreeWidth));
    SavedTreeWidth = w;
}

void TMainForm::SidePanelToggle()
{
    // Unlike the title strip and tree toggles, this leaves the window's bounds alone: the
    // dashboard side gains or gives up the room.
    m_launcher->setVisible(m_launcher->isHidden());
}

void TMainForm::SetSidePanelOnRight(bool right)
{
    m_sidePanelRight = right;
    m_belowLayout->removeWidget(m_launcher);
    // Index 0 puts the panel first in the layout, -1 appends it at the end. Removing it from the
    // layout neither hides nor deletes it, so a hidden panel stays hidden on its new side.
    m_belowLayout->insertWidget(right ? -1 : 0, m_launcher);
}

void TMainForm::PopupMenu3Popup()
{
    // setChecked does not emit triggered, so bringing the marks up to date runs none of the
    // connected commands.
    m_maximized1->setChecked(isMaximized());
    m_titleBar1->setChecked(!m_topPanel->isHidden());
    const bool panel = !m_launcher->isHidden();
    m_sidePanel1->setChecked(panel);
    m_location1->setEnabled(panel);
    m_onLeft1->setChecked(!m_sidePanelRight);
    m_onRight1->setChecked(m_sidePanelRight);
}

// ---- frame, moving and maximizing

void TMainForm::MaximizeToggle()
{
    if (!isMaximized()) {
        // The frame goes before the window is maximized, so the content reaches the screen's
        // edges. On the way back it returns after showNormal.
        SetFrameWidth(0);
        showMaximized();
    } else {
        showNormal();
        SetFrameWidth(kFrameWidth);
    }
}

void TMainForm::SetFrameWidth(int width)
{
    m_frameWidth = width;
    layout()->setContentsMargins(width, width, width, width);
    // With no frame there are no edges to size by, so a sizing cursor left from the last mouse
    // move is taken away.
    if (width == 0)
        unsetCursor();
    update();
}

void TMainForm::SnapToWorkArea()
{
    // Checked again here although moveEvent checks too: the window may have been hidden, minimized
    // or maximized while the timer ran.
    if (!isVisible() || isMaximized() || isMinimized())
        return;
    const QScreen* area = screen();
    if (!area)
        return;
    const QRect frame = frameGeometry();
    // The namespace is spelled out because this method has the same name and would hide the free
    // function.
    const QPoint snapped = gaugeloft::SnapToWorkArea(frame, area->availableGeometry(), kSnapDistance);
    // A move raises moveEvent and starts the timer again, so moving only on a real difference lets
    // the cycle end once the window sits at its snapped place.
    if (snapped != frame.topLeft())
        move(snapped);
}

// A press on the chrome moves the window once the mouse travels; a double click maximizes;
// the side panel and the strip's centre open the side-panel menu.
bool TMainForm::ChromeMouseEvent(QWidget* widget, QEvent* event)
{
    // every event of every widget passes here (paints too): leave the others at once
    switch (event->type()) {
    case QEvent::ContextMenu:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return false;
    }
    // Chrome is the strip, its direct children and the side panel itself. The panel's buttons do
    // not count, so presses on them stay plain clicks.
    const bool chrome = widget == m_topPanel || widget == m_launcher || widget->parentWidget() == m_topPanel;
    if (!chrome)
        return false;
    switch (event->type()) {
    case QEvent::ContextMenu:
        if (widget == m_launcher || widget == m_topPanel->CentreLabel()) {
            m_popupMenu3->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        return false;
    case QEvent::MouseButtonDblClick:
        m_movePressed = false;
        // the outer labels take their own double clicks
        if (widget == m_topPanel || widget == m_launcher || widget == m_topPanel->CentreLabel())
            MaximizeToggle();
        return true;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Only notes where a possible move begins. Returning false lets the widget still get its
        // press, and a maximized window is never marked for moving.
        m_movePressed = mouse->button() == Qt::LeftButton && !isMaximized();
        m_movePress = mouse->globalPosition().toPoint();
        return false;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_movePressed || !(mouse->buttons() & Qt::LeftButton) || isMaximized())
            return false;
        const QPoint delta = mouse->globalPosition().toPoint() - m_movePress;
        // The distance is horizontal plus vertical travel. With a drag distance of 10, going 6
        // across and 3 down is still a click, while 6 and 4 starts the move.
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return false;
        // Cleared first, so one press starts one move and later mouse events stop at the check
        // above.
        m_movePressed = false;
        // the window manager moves it; where there is none, the window follows by itself
        if (!windowHandle() || !windowHandle()->startSystemMove())
            move(pos() + delta);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_movePressed = false;
        return false;
    default:
        return false;
    }
}

void TMainForm::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::Edges edges = SizingEdgesAt(size(), event->position().toPoint(), m_frameWidth);
    // Corners come before sides: a corner has two edge bits set and would also match the side
    // tests, so the top left would otherwise get the horizontal cursor.
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void TMainForm::mousePressEvent(QMouseEvent* event)
{
    const Qt::Edges edges = SizingEdgesAt(size(), event->position().toPoint(), m_frameWidth);
    // Outside the frame band there are no edges and the press takes its normal way. On the band
    // the window manager does the resizing, from the edge or corner that was pressed.
    if (event->button() == Qt::LeftButton && edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TMainForm::leaveEvent(QEvent* event)
{
    // Past the window's border no more moves arrive to reset the cursor, so it is done here.
    unsetCursor();
    QWidget::leaveEvent(event);
}

void TMainForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moves made by the program come here as well, including the one SnapToWorkArea makes.
    if (isVisible() && !isMaximized())
        m_snapTimer.start();
}

void TMainForm::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_frameWidth <= 0)
        return;
    // the frame in the chrome colour with a thin outline
    QPainter p(this);
    QColor outline = ToQColor(m_theme.Palette().TextColor);
    outline.setAlpha(70);
    p.setPen(outline);
    // A one-pixel pen draws the right and bottom lines just outside the given size, hence one less
    // each way: a window of 784 by 441 gets a rectangle of 783 by 440, whose last lines fall on
    // column 783 and row 440.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace gaugeloft
