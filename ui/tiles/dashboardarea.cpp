/*
 * Shows the tile list's tiles as child widgets of a scrolled content widget, with m_widgets
 * mapping each tile to its widget. The list drives it through the TileListView calls: widgets are
 * created at a provisional place, then moved and revealed by TilesArranged. Places count from the
 * top of the visible part, so the scroll position is added to get content coordinates. Resizes and
 * the list's requests restart a delay timer, which hands control back to the list when it fires.
 */
#include "ui/tiles/dashboardarea.h"

#include "ui/tiles/tilewidget.h"

#include <QContextMenuEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace gaugeloft {

DashboardArea::DashboardArea(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("SensorsPanel"));
    setAccessibleName(QStringLiteral("Dashboard"));

    m_scrollBox = new QScrollArea(this);
    m_scrollBox->setObjectName(QStringLiteral("ScrollBox1"));
    m_scrollBox->setFrameShape(QFrame::NoFrame);
    m_scrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollBox->setWidgetResizable(false);
    m_scrollBox->setFocusPolicy(Qt::NoFocus);

    // the content is sized here, from the tiles' places
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("ScrollBox1Content"));
    // The scroll area takes ownership of the content, which was made without a parent.
    m_scrollBox->setWidget(m_content);
    m_scrollBox->viewport()->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollBox);

    // Both are watched because the content need not cover the whole viewport, for example before
    // it is first sized.
    m_content->installEventFilter(this);
    m_scrollBox->viewport()->installEventFilter(this);

    m_timer2.setSingleShot(true);
    m_timer2.setInterval(kArrangeDelayMs);
    connect(&m_timer2, &QTimer::timeout, this, [this] {
        if (m_tiles)
            m_tiles->Timer2Timer();
    });
}

DashboardArea::~DashboardArea()
{
    // The widgets are freed here, while m_widgets and the list pointer still exist, and not by
    // QWidget's destructor later. A list that was set must still be alive at this point.
    m_timer2.stop();
    DeleteTileWidgets();
}

void DashboardArea::SetPalette(const ThemePalette& palette)
{
    // Only the address is kept, for tiles created later, so the palette must outlive its use here.
    m_palette = &palette;
    QPalette colors = m_scrollBox->viewport()->palette();
    colors.setColor(QPalette::Window, ToQColor(palette.BackColor));
    m_scrollBox->viewport()->setPalette(colors);
    for (TileWidget* widget : std::as_const(m_widgets))
        widget->SetPalette(palette);
}

void DashboardArea::DeleteTileWidgets()
{
    if (m_tiles) {
        for (int i = m_tiles->Count() - 1; i >= 0; --i) {
            if (TileWidget* widget = m_widgets.take(&m_tiles->At(i))) {
                widget->DetachFromModel();
                delete widget;
            }
        }
    }
    // Takes the widgets whose tiles the list no longer holds, or all of them when no list was set.
    for (TileWidget* widget : std::as_const(m_widgets)) {
        widget->DetachFromModel();
        delete widget;
    }
    m_widgets.clear();
}

// The scroll area's own bar follows its range a moment later; the geometry is worked out
// from the content's height instead, so it is right at once (and before the first show).
int DashboardArea::FullClientWidth() const
{
    return m_scrollBox->contentsRect().width();
}

bool DashboardArea::BarNeeded(int contentHeight) const
{
    // Equal heights need no bar. That is the usual case when the tiles fit, as FitContent makes
    // the content at least as tall as the visible part.
    return contentHeight > m_scrollBox->contentsRect().height();
}

ScrollGeometry DashboardArea::Geometry() const
{
    ScrollGeometry g;
    // With a visible area of 400 by 300, content 500 high and a bar 16 wide, the client width is
    // 384; with content 300 high it is 400.
    g.VerticalBarVisible = BarNeeded(m_content->height());
    g.VerticalBarWidth = m_scrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollBox);
    g.ClientWidth = std::max(0, FullClientWidth() - (g.VerticalBarVisible ? g.VerticalBarWidth : 0));
    g.ClientHeight = m_scrollBox->contentsRect().height();
    // Without a need for the bar its value may still be an old one, so 0 is reported.
    g.ScrollPosition = g.VerticalBarVisible ? m_scrollBox->verticalScrollBar()->value() : 0;
    return g;
}

// Content as tall as the lowest shown tile, at least the visible height.
void DashboardArea::FitContent()
{
    int bottom = 0;
    // isHidden() tells tiles hidden on purpose from those merely waiting for the window's first
    // show, which must count. QRect's bottom() is the last row inside: a tile at 100 with height
    // 80 gives 179, hence the + 1.
    for (const TileWidget* widget : std::as_const(m_widgets)) {
        if (!widget->isHidden())
            bottom = std::max(bottom, widget->geometry().bottom() + 1);
    }
    const int height = std::max(bottom, m_scrollBox->contentsRect().height());
    const int barWidth = m_scrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollBox);
    const int width = std::max(0, FullClientWidth() - (BarNeeded(height) ? barWidth : 0));
    if (m_content->size() != QSize(width, height))
        m_content->resize(width, height);
}

void DashboardArea::TileCreated(TSensorFrame& tile, TilePlacement provisional, bool visible)
{
    Q_ASSERT(m_tiles);
    const int scroll = Geometry().ScrollPosition;
    auto* widget = new TileWidget(tile, *m_tiles, m_content);
    widget->setObjectName(QStringLiteral("Frame%1").arg(tile.TileNumber));
    if (m_palette)
        widget->SetPalette(*m_palette);
    // Scrolled down by 150, a provisional top of 20 becomes 170 in the content.
    widget->move(provisional.Left, provisional.Top + scroll);
    widget->setVisible(visible);
    m_widgets.insert(&tile, widget);
    FitContent();
    Q_EMIT tileWidgetCreated(widget);
}

void DashboardArea::TileRemoved(TSensorFrame& tile)
{
    // Taken out of the map first, so no later call can reach the widget while it waits to be
    // deleted. The content keeps its height until the next FitContent.
    if (TileWidget* widget = m_widgets.take(&tile)) {
        widget->DetachFromModel();
        widget->hide();  // gone at once, though freed only when the events of this turn are done
        widget->deleteLater();
    }
}

void DashboardArea::RestartArrangementTimer()
{
    // Starting a running timer begins its delay again, so a burst of resizes leads to one timeout,
    // 200 ms after the last.
    m_timer2.start();
}

bool DashboardArea::ArrangementTimerActive() const
{
    return m_timer2.isActive();
}

void DashboardArea::TilesArranged(const std::vector<TilePlacement>& places, bool)
{
    if (!m_tiles)
        return;
    // Read once before anything moves, because FitContent below can change the scroll range and
    // with it the position.
    const int scroll = Geometry().ScrollPosition;
    std::vector<TileWidget*> shown;
    // The shorter of the two bounds the loop, so neither a tile without a place nor a place
    // without a tile is touched.
    const int n = std::min(m_tiles->Count(), int(places.size()));
    for (int i = 0; i < n; ++i) {
        TileWidget* widget = m_widgets.value(&m_tiles->At(i));
        if (!widget)
            continue;
        widget->move(places[size_t(i)].Left, places[size_t(i)].Top + scroll);
        if (widget->isHidden()) {
            widget->show();
            shown.push_back(widget);
        }
    }
    // The content must have its new size before scrolling, or a revealed tile could lie outside
    // the scroll range. With several revealed, the last one decides the final position.
    FitContent();
    for (TileWidget* widget : shown)
        m_scrollBox->ensureWidgetVisible(widget, 0, 0);
}

void DashboardArea::ScrollIntoView(TSensorFrame& tile)
{
    if (TileWidget* widget = m_widgets.value(&tile))
        m_scrollBox->ensureWidgetVisible(widget, 0, 0);
}

void DashboardArea::HideTile(TSensorFrame& tile)
{
    // The widget stays in the map, and the next TilesArranged that has a place for the tile shows
    // it again.
    if (TileWidget* widget = m_widgets.value(&tile))
        widget->hide();
}

void DashboardArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content follows the new size at once; moving the tiles waits for the timer.
    FitContent();
    RestartArrangementTimer();
}

bool DashboardArea::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ContextMenu
        && (watched == m_content || watched == m_scrollBox->viewport())) {
        Q_EMIT menuRequested(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Returning true ends the event here, so neither the watched widget nor its parents handle
        // it as well.
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick
        && (watched == m_content || watched == m_scrollBox->viewport())) {
        Q_EMIT backgroundDoubleClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace gaugeloft
