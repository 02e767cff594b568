/*
 * Shows one tile of the model as a fixed-size widget and passes clicks, keys, menu choices and
 * drags on to the tile and the tile list. The model's OnChanged runs SyncFromModel, which compares
 * the tile with what was last requested, marks stale parts and asks for a repaint of the changed
 * areas. paintEvent then refreshes the cached face picture and draws the moving parts over it.
 * After DetachFromModel the handlers test m_attached and leave the tile alone. Message boxes and
 * drags run their own event loops, so the widget may be detached or deleted before they return.
 */
#include "ui/tiles/tilewidget.h"

#include <QAccessible>
#include <QActionGroup>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace gaugeloft {
namespace {

// Marks a drag as coming from a tile; DragOver and dropEvent refuse other data.
const QString kTileMimeType = QStringLiteral("application/x-gaugeloft-tile");
// In milliseconds, between a double-click and the request for the properties.
constexpr int kDoubleClickDelay = 250;

// Values are compared exactly, since one side is an earlier copy of the other. Different lengths
// count as a difference.
bool SameSeries(const std::vector<SeriesValue>& a, const std::vector<SeriesValue>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const SeriesValue& x, const SeriesValue& y) {
            return x.Value == y.Value && x.Color == y.Color;
        });
}

// Also false when the lengths differ, so a match means equal counts too.
bool SameColors(const std::vector<SeriesValue>& a, const std::vector<SeriesValue>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const SeriesValue& x, const SeriesValue& y) { return x.Color == y.Color; });
}

QRect Pixels(const QRectF& r)
{
    // An empty rectangle at a fractional place could still be widened to a row or column of
    // pixels, so it is turned into an empty one first.
    return r.isEmpty() ? QRect() : r.toAlignedRect();
}

} // namespace

bool TileWidget::PlotLook::Shows(const TSensorFrame& tile) const
{
    return Pie == tile.PieActive && Bars == tile.BarsActive && Back == tile.ChartBackColor
        && Frame == tile.ChartFrameColor && SameSeries(Series1, tile.Series1)
        && SameSeries(Series2, tile.Series2) && SameSeries(Series3, tile.Series3);
}

// Finds the pixels of the plot that differ between the remembered look and the tile, so it has to
// run before Take overwrites that look. It falls back to the whole plot when a colour, the chart's
// kind or a count changed, and when pie and bars are both on or both off.
QRegion TileWidget::PlotLook::ChangedArea(const TSensorFrame& tile, const QRect& plot) const
{
    const bool sameFrame = Pie == tile.PieActive && Bars == tile.BarsActive && Back == tile.ChartBackColor
        && Frame == tile.ChartFrameColor && SameColors(Series1, tile.Series1) && SameColors(Series2, tile.Series2)
        && SameColors(Series3, tile.Series3);
    if (!sameFrame || Pie == Bars)
        return plot;
    if (Pie)
        return PieChangedArea(Series1, tile.Series1, plot);
    // PaintBars uses the same function, so these are the rectangles on the screen. Both vectors
    // are work space, kept to reuse their memory.
    PlaceBars(Series2, Series3, plot, m_shownBars);
    PlaceBars(tile.Series2, tile.Series3, plot, m_newBars);
    // A position whose total fell to zero, or rose from it, removes or adds an entry, and the bars
    // no longer pair up.
    if (m_shownBars.size() != m_newBars.size())
        return plot;
    // The colours are the same, so a part's pixels change only where it grew, shrank or went.
    QRegion changed;
    for (std::size_t i = 0; i < m_newBars.size(); ++i) {
        const BarPlacement& was = m_shownBars[i];
        const BarPlacement& is = m_newBars[i];
        if (was.Remaining != is.Remaining)
            changed += PixelsInOne(Pixels(was.Remaining), Pixels(is.Remaining));
        if (was.Filled != is.Filled)
            changed += PixelsInOne(Pixels(was.Filled), Pixels(is.Filled));
    }
    return changed;
}

void TileWidget::PlotLook::Take(const TSensorFrame& tile)
{
    Pie = tile.PieActive;
    Bars = tile.BarsActive;
    Back = tile.ChartBackColor;
    Frame = tile.ChartFrameColor;
    Series1 = tile.Series1;
    Series2 = tile.Series2;
    Series3 = tile.Series3;
}

TileWidget::TileWidget(TSensorFrame& tile, TTileList& tiles, QWidget* parent)
    : QWidget(parent)
    , m_tile(tile)
    , m_tiles(tiles)
{
    setFixedSize(TSensorFrame::kSize, TSensorFrame::kSize);
    // Qt does not clear the background first, so paintEvent has to cover the whole widget; the
    // face picture does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    m_doubleClickTimer.setSingleShot(true);
    m_doubleClickTimer.setInterval(kDoubleClickDelay);
    connect(&m_doubleClickTimer, &QTimer::timeout, this, &TileWidget::DoubleClickTimerFired);
    BuildMenu();
    // The callback captures this widget, so it must be cleared before the widget dies; the
    // destructor and DetachFromModel do so.
    m_tile.OnChanged = [this] { SyncFromModel(); };
    SyncFromModel();
}

TileWidget::~TileWidget()
{
    // After a detach the tile is not touched here, as it may no longer exist.
    if (m_attached)
        m_tile.OnChanged = nullptr;
}

// Cuts the widget off from its tile while the widget itself lives on. m_attached turns false
// before the drag is cancelled and the menu hidden, so handlers that run because of those steps
// already see the widget as detached.
void TileWidget::DetachFromModel()
{
    if (!m_attached)
        return;
    m_tile.OnChanged = nullptr;
    m_attached = false;
    m_doubleClickTimer.stop();
    if (m_drag)
        QDrag::cancel();
    m_menu->hide();
    setAcceptDrops(false);
    hide();
}

const ThemePalette& TileWidget::Palette() const
{
    // The light preset stands in until a palette is set.
    return m_palette ? *m_palette : PresetPalette(thLight);
}

// ---- painting

TileWidget::FaceLook TileWidget::CurrentFace() const
{
    const auto label = [](const TileLabel& l) {
        return LabelLook {l.Text, l.Color, l.Background, l.Visible};
    };
    const TSensorFrame& t = m_tile;
    FaceLook f;
    // Besides the colours beneath the parts, this holds the visibility flags and the height that
    // LayoutTile reads, so a difference here calls for a new layout and a full redraw.
    f.Frame = {t.StripColor, t.BodyColor, t.DetailsColor, t.Title.Visible, t.Subtitle.Visible,
        t.Value.Visible, t.DetailsVisible, t.DetailsHeight};
    f.Title = label(t.Title);
    f.Subtitle = label(t.Subtitle);
    f.Value = label(t.Value);
    f.ValuePoints = t.ValueFontPoints;
    // The title of a hidden chart is left out, so a change of it causes no repaint.
    f.Details = {label(t.MinText), label(t.MaxText), t.ArrowsVisible, t.ProgressVisible,
        t.ChartAreaVisible, t.ChartVisible, t.ChartVisible ? t.ChartTitle : QString(),
        t.ChartBackColor, t.ChartTitleColor};
    // hidden parts do not count
    if (!t.DetailsVisible)
        f.Details = {};
    if (!t.Value.Visible)
        f.Value = {};
    return f;
}


// Finds the parts of the face that differ from the last call, marks them in m_staleParts for
// RenderFace and returns their area. The marks add up over several calls until RenderFace clears
// them.
QRegion TileWidget::SyncFace()
{
    const FaceLook face = CurrentFace();
    QRegion dirty;
    // When everything already waits to be redrawn, comparing single parts would gain nothing.
    if (m_staleParts == kAllParts || !(face.Frame == m_face.Frame)) {
        m_layout = LayoutTile(m_tile);
        m_staleParts = kAllParts;
        dirty = rect();
    } else {
        const auto part = [&](bool changed, FacePart bit, const QRect& area) {
            if (changed) {
                m_staleParts |= bit;
                dirty += area;
            }
        };
        part(!(face.Title == m_face.Title), kTitlePart, m_layout.Title);
        part(!(face.Subtitle == m_face.Subtitle), kSubtitlePart, m_layout.Subtitle);
        part(!(face.Value == m_face.Value) || face.ValuePoints != m_face.ValuePoints, kValuePart,
            m_layout.Value);
        part(!(face.Details == m_face.Details), kDetailsPart, m_layout.Details);
    }
    m_face = face;
    return dirty;
}

// Brings the widget in step with the tile. What is on the screen is remembered here, not in
// paintEvent, so a difference found has to go into `dirty`: once the new state is stored, the next
// call would not notice it again.
void TileWidget::SyncFromModel()
{
    if (!m_attached)
        return;
    // an animation step moves a bar, a pie or bars: the face and the spoken texts stay
    const bool faceMayChange = !m_tile.OnlyMovedParts();
    QRegion dirty;
    if (faceMayChange)
        dirty = SyncFace();

    // The moving parts: what a pending repaint will show is remembered now.
    if (m_tile.ProgressVisible && !m_layout.Progress.isEmpty()) {
        const TSEProgress& bar = m_tile.ProgressBar1;
        const QRect filled = bar.FilledRect(m_layout.Progress);
        // The whole bar is asked for when it was not shown before, when a colour changed, or when
        // the details wait to be redrawn: the layout may have moved then, and the remembered
        // rectangle would belong to the old place.
        if (!m_paintedBar || bar.BackColor != m_paintedBarBack || bar.BarColor != m_paintedBarColor
            || (m_staleParts & kDetailsPart)) {
            dirty += m_layout.Progress;
        } else if (filled != *m_paintedBar) {
            // A fill that grows from 60 to 70 columns at the same left edge asks for just those
            // ten.
            dirty += PixelsInOne(filled, *m_paintedBar);  // the columns that change colour
        }
        m_paintedBar = filled;
        m_paintedBarBack = bar.BackColor;
        m_paintedBarColor = bar.BarColor;
    } else {
        // Forgotten while hidden, so a bar that is shown again is painted whole.
        m_paintedBar.reset();
    }
    if (m_tile.ChartAreaVisible) {
        // The cache key changes when the picture is modified, which saves comparing pixels; 0
        // stands for no picture.
        const qint64 key = m_tile.ChartBitmap ? m_tile.ChartBitmap->cacheKey() : 0;
        if (key != m_paintedChartKey || (m_staleParts & kDetailsPart)) {
            dirty += m_layout.ChartArea;
            m_paintedChartKey = key;
        }
    } else {
        m_paintedChartKey = 0;
    }
    if (m_tile.ChartVisible) {
        if (!m_plotPainted || (m_staleParts & kDetailsPart)) {
            dirty += m_layout.ChartPlot;
            m_paintedPlot.Take(m_tile);
            m_plotPainted = true;
        } else if (!m_paintedPlot.Shows(m_tile)) {
            // The area comes first, because Take replaces the look it is measured against.
            dirty += m_paintedPlot.ChangedArea(m_tile, m_layout.ChartPlot);
            m_paintedPlot.Take(m_tile);
        }
    } else {
        m_plotPainted = false;
    }

    if (m_tile.AlarmText != m_paintedAlarm) {
        m_paintedAlarm = m_tile.AlarmText;
        // The alarm frame runs around the whole body and over the other parts, so the whole tile
        // is repainted.
        dirty += rect();
    }
    // This only queues the area; Qt joins several requests into one paint event.
    if (!dirty.isEmpty())
        update(dirty);
    if (faceMayChange) {
        UpdateAccessibleTexts();
        // a click on the green "+" puts the sensor selected in the tree on the tile
        const QString awaited = AwaitedSensor();
        const QString tip = !awaited.isEmpty() ? tr("Waiting for a reading of the sensor %1.").arg(awaited)
            : m_tile.ShowsEmptyGreen()
            ? tr("Empty tile: select a sensor in the tree first, then click the + to show it here.")
            : QString();
        // Setting the same tip again would still send a change event.
        if (toolTip() != tip)
            setToolTip(tip);
    }
}

// Redraws the stale parts of the cached face picture. The label and details painters fill their
// background first, so a part can be redrawn alone over its old state.
void TileWidget::RenderFace()
{
    const qreal ratio = devicePixelRatioF();
    // A screen with another scale needs a new picture, and a new pixmap has undefined contents, so
    // all parts are drawn again.
    if (m_facePicture.isNull() || m_facePicture.devicePixelRatio() != ratio) {
        m_facePicture = QPixmap(size() * ratio);
        m_facePicture.setDevicePixelRatio(ratio);
        m_staleParts = kAllParts;
    }
    if (!m_staleParts)
        return;
    QPainter p(&m_facePicture);
    // The frame painter fills the whole body, so the other parts must follow it.
    const bool all = m_staleParts & kFramePart;
    if (all)
        PaintTileFrame(p, m_tile, m_layout);
    if (all || (m_staleParts & kTitlePart))
        PaintTileTitle(p, m_tile, m_layout);
    if (all || (m_staleParts & kSubtitlePart))
        PaintTileSubtitle(p, m_tile, m_layout);
    if (all || (m_staleParts & kValuePart))
        PaintTileValue(p, m_tile, m_layout);
    if (all || (m_staleParts & kDetailsPart))
        PaintTileDetails(p, m_tile, m_layout);
    m_staleParts = 0;
}

// Draws a pie in two layers. The background with the full circle is kept in m_pieBase and painted
// again only when the plot's place, the background colour, the circle's colour or the screen's
// scale changes; an animation step then repaints just the slices over it.
void TileWidget::PaintPiePlot(QPainter& p)
{
    const QRect& plot = m_layout.ChartPlot;
    if (plot.isEmpty())
        return;
    const PieBaseLook look {plot, m_tile.ChartBackColor, PieCircleColor(m_tile)};
    const qreal ratio = devicePixelRatioF();
    const bool fresh = m_pieBase.isNull() || m_pieBase.devicePixelRatio() != ratio;
    if (fresh) {
        // As large as the widget, so that the layout's coordinates hold in it. Only the plot's
        // part of it is painted, and the clip below keeps the undefined rest off the screen.
        m_pieBase = QPixmap(size() * ratio);
        m_pieBase.setDevicePixelRatio(ratio);
    }
    if (fresh || !(look == m_pieBaseLook)) {
        QPainter base(&m_pieBase);
        base.setClipRect(plot);
        PaintTileChartBase(base, m_tile, m_layout);
        m_pieBaseLook = look;
    }
    p.save();
    p.setClipRect(plot, Qt::IntersectClip);
    p.drawPixmap(0, 0, m_pieBase);
    PaintTileChartMarks(p, m_tile, m_layout);
    p.restore();
}

void TileWidget::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // A detached widget fills itself with the window colour and does not read the tile.
    if (!m_attached) {
        p.fillRect(rect(), palette().window());
        return;
    }
    // Has to come before the picture is drawn: SyncFromModel only marks parts as stale, and the
    // picture would still show the old ones.
    RenderFace();
    const QRegion& region = event->region();
    p.setClipRegion(region);
    p.drawPixmap(0, 0, m_facePicture);
    // The face picture holds no moving parts and has just been drawn over them, so those that the
    // region touches are drawn again.
    if (m_tile.ProgressVisible && region.intersects(m_layout.Progress))
        PaintTileProgress(p, m_tile, m_layout);
    if (m_tile.ChartAreaVisible && region.intersects(m_layout.ChartArea))
        PaintTileChartArea(p, m_tile, m_layout);
    if (m_tile.ChartVisible && region.intersects(m_layout.ChartPlot)) {
        if (m_tile.PieActive)
            PaintPiePlot(p);
        else
            PaintTileChartPlot(p, m_tile, m_layout);
    }
    // The pie's layer is dropped when the tile turns to something else, which frees its memory.
    if (!m_tile.PieActive && !m_pieBase.isNull())
        m_pieBase = QPixmap();
    // Not part of the face picture, because it lies over the moving parts too.
    if (!m_tile.AlarmText.isEmpty())
        PaintTileAlarmFrame(p, m_tile, m_layout);
    if (m_showFocus && hasFocus()) {
        // on the body's border, which is otherwise in the body colour
        QPen pen(ToQColor(m_tile.Title.Color), 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // One less in width and height, since a one-pixel outline reaches one past the rectangle's
        // size.
        p.drawRect(m_layout.Body.adjusted(0, 0, -1, -1));
    }
}

// ---- accessibility

void TileWidget::UpdateAccessibleTexts()
{
    // made again only when a text they are made of changed, not on every animation step
    const QString awaited = AwaitedSensor();
    SpokenTexts spoken {m_tile.Title.Text, m_tile.Value.Text, m_tile.Subtitle.Text, m_tile.MinText.Text,
        m_tile.MaxText.Text, m_tile.AlarmText, awaited, m_tile.Subtitle.Visible};
    if (m_spokenOnce && spoken == m_spoken)
        return;
    m_spoken = std::move(spoken);
    m_spokenOnce = true;

    const QString name = m_tile.Title.Text;
    QString value = m_tile.Value.Text;
    if (!awaited.isEmpty())
        value = tr("waiting for a reading of %1").arg(awaited);
    else if (m_tile.IsEmpty())
        value = tr("empty");
    // the parts joined by commas, made in one string: the value changes at most polls
    if (m_tile.MinText.Text != m_spokenMinOf || m_tile.MaxText.Text != m_spokenMaxOf || m_spokenMinMax.isNull()) {
        m_spokenMinOf = m_tile.MinText.Text;
        m_spokenMaxOf = m_tile.MaxText.Text;
        // The piece brings its own leading comma, so when it is empty it adds nothing to the
        // description.
        m_spokenMinMax.clear();
        // the placeholders of a tile that never showed a reading say nothing
        const QStringView min = QStringView(m_tile.MinText.Text).trimmed();
        const QStringView max = QStringView(m_tile.MaxText.Text).trimmed();
        if (!min.isEmpty() && min != QLatin1String("(min)"))
            m_spokenMinMax.append(QLatin1String(", ")).append(tr("min %1").arg(min));
        if (!max.isEmpty() && max != QLatin1String("(max)"))
            m_spokenMinMax.append(QLatin1String(", ")).append(tr("max %1").arg(max));
    }
    QString description;
    // The 4 allows for two separators of two characters: after the alarm and before the subtitle.
    description.reserve(m_tile.AlarmText.size() + value.size() + m_tile.Subtitle.Text.size() + m_spokenMinMax.size() + 4);
    // The order is alarm, value, subtitle, minimum, maximum, for instance "Too hot, 91, CPU, min
    // 40, max 95".
    if (!m_tile.AlarmText.isEmpty())
        description.append(m_tile.AlarmText).append(QLatin1String(", "));
    description.append(value);
    if (m_tile.Subtitle.Visible && !m_tile.Subtitle.Text.isEmpty())
        description.append(QLatin1String(", ")).append(m_tile.Subtitle.Text);
    description.append(m_spokenMinMax);

    // the setters announce NameChanged and DescriptionChanged themselves
    if (name != m_accessibleName) {
        m_accessibleName = name;
        setAccessibleName(name);
    }
    if (description != m_accessibleDescription) {
        m_accessibleDescription = description;
        setAccessibleDescription(description);
    }
    if (value != m_accessibleValue) {
        m_accessibleValue = value;
        // told only while an assistive technology listens; the texts above are kept always
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(this, value);
            QAccessible::updateAccessibility(&event);
        }
    }
}

QString TileWidget::AwaitedSensor() const
{
    if (!m_tile.Waiting())
        return {};
    // the title the user gave it, else the sensor's name it showed, with the identifier
    QString name = m_tile.CustomName;
    // A title that is just the tile's number is no name: tile 7 with the title "7" gives the bare
    // identifier.
    if (name.isEmpty() && m_tile.Title.Text != QString::number(m_tile.TileNumber))
        name = m_tile.Title.Text;
    return name.isEmpty() ? m_tile.SensorId : tr("\"%1\" (%2)").arg(name, m_tile.SensorId);
}

// ---- menu

void TileWidget::BuildMenu()
{
    m_menu = new QMenu(this);
    // Actions run after the menu has closed: they may open a box or remove this tile.
    const auto on = [this](QAction* action, auto slot) {
        // With this widget as context, Qt drops a queued call if the widget is deleted first. The
        // tile may still be detached before the call runs, so slots that use it test m_attached.
        connect(action, &QAction::triggered, this, slot, Qt::QueuedConnection);
    };
    // Passes -1 where Insert passes the tile's number; it reads nothing from the tile.
    on(m_menu->addAction(tr("&Add")), [this] { Q_EMIT addTileRequested(-1); });
    on(m_menu->addAction(tr("&Remove...")), [this] { ConfirmRemove(); });
    m_menu->addSeparator();
    QMenu* types = m_menu->addMenu(tr("&Type"));
    m_typeGroup = new QActionGroup(this);
    m_typeGroup->setExclusive(true);
    const QString captions[] = {tr("&Text"), tr("&Progress"), tr("&Min-Max"), tr("&Chart"),
        tr("P&ie"), tr("&Bar")};
    // The tag is an index into the captions and also into the list of enabled types in
    // PrepareMenu, so both must keep the same order.
    for (int tag = 0; tag < 6; ++tag) {
        QAction* action = types->addAction(captions[tag]);
        action->setCheckable(true);
        action->setData(tag);
        m_typeGroup->addAction(action);
        m_typeActions.push_back(action);
        on(action, [this, tag] { ChooseDisplayType(tag); });
    }
    m_menu->addSeparator();
    m_showPeers = m_menu->addAction(tr("&Show Peers"));
    m_showPeers->setCheckable(true);
    m_showPeers->setData(6);
    // Takes the same way as the types, with the next tag after their 0 to 5.
    on(m_showPeers, [this] { ChooseDisplayType(6); });
    m_menu->addSeparator();
    on(m_menu->addAction(tr("I&nsert")), [this] {
        if (m_attached)
            Q_EMIT addTileRequested(m_tile.TileNumber);
    });
    m_replace = m_menu->addAction(tr("R&eplace"));
    on(m_replace, [this] {
        if (!m_attached)
            return;
        m_tiles.Assign(m_tile);
        SyncFromModel();
    });
    m_menu->addSeparator();
    on(m_menu->addAction(tr("&Properties")), [this] {
        if (m_attached)
            Q_EMIT propertiesRequested(&m_tile);
    });
    m_alarm = m_menu->addAction(tr("A&larm..."));
    on(m_alarm, [this] {
        if (m_attached)
            Q_EMIT alarmRequested(&m_tile);
    });
    m_history = m_menu->addAction(tr("&History..."));
    on(m_history, [this] {
        if (m_attached)
            Q_EMIT historyRequested(&m_tile);
    });
    connect(m_menu, &QMenu::aboutToShow, this, &TileWidget::PrepareMenu);
    // the main window un-highlights on close; show it once its handler has run
    connect(m_menu, &QMenu::aboutToHide, this, &TileWidget::SyncFromModel, Qt::QueuedConnection);
}

// Runs from aboutToShow, so the entries are set afresh whenever the menu opens. setChecked does
// not emit triggered, so marking an entry here does not change the display type.
void TileWidget::PrepareMenu()
{
    if (!m_attached)
        return;
    m_tiles.Highlight(m_tile, Palette().HighlightColor);
    const TileMenuState state = m_tile.PopupMenu1Popup();
    const bool enabled[] = {state.TextEnabled, state.ProgressEnabled, state.MinMaxEnabled,
        state.ChartEnabled, state.PieEnabled, state.BarEnabled};
    for (int tag = 0; tag < 6; ++tag) {
        m_typeActions[size_t(tag)]->setEnabled(enabled[tag]);
        // A checked type of 6 counts as 5, so the last type is marked then.
        m_typeActions[size_t(tag)]->setChecked(tag == std::min(state.CheckedType, 5));
    }
    m_showPeers->setEnabled(state.ShowPeersEnabled);
    m_showPeers->setChecked(state.ShowPeersChecked);
    m_replace->setEnabled(state.ReplaceEnabled);
    m_alarm->setEnabled(!m_tile.IsEmpty());
    m_history->setEnabled(!m_tile.IsEmpty());
    SyncFromModel();
}

void TileWidget::PopupMenuAt(const QPoint& globalPosition)
{
    if (!m_attached || m_menu->isVisible())
        return;
    // Returns at once, unlike exec(); PrepareMenu runs through aboutToShow before the menu
    // appears.
    m_menu->popup(globalPosition);
}

void TileWidget::ChooseDisplayType(int tag)
{
    if (!m_attached)
        return;
    // A checkable action has flipped before its slot runs, so for tag 6 this passes the new state.
    m_tile.OnChangeDisplayType(tag, m_showPeers->isChecked());
    SyncFromModel();
}

void TileWidget::ConfirmRemove()
{
    if (!m_attached)
        return;
    m_tiles.Highlight(m_tile, Palette().DropColor);
    // Before the box opens, so that the tile it asks about is already highlighted.
    SyncFromModel();
    QApplication::beep();
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
        tr("This will delete the selected Tile. Continue?"),
        QMessageBox::Ok | QMessageBox::Cancel, this);
    box.move(mapToGlobal(QPoint(100, 100)));
    const QPointer<TileWidget> self(this);
    const int answer = box.exec();
    // exec() runs an event loop in which the tile can be detached or this widget deleted. `self`
    // is tested first, because m_attached cannot be read in a deleted widget.
    if (!self || !m_attached)
        return;
    if (answer == QMessageBox::Ok) {
        Q_EMIT removeTileRequested(&m_tile);  // this widget may be on its way out now
        return;
    }
    // Closing the box without an answer counts as Cancel and also takes the highlight back.
    m_tiles.Unhighlight(m_tile);
    SyncFromModel();
}

void TileWidget::contextMenuEvent(QContextMenuEvent* event)
{
    PopupMenuAt(event->globalPos());
    event->accept();
}

// ---- mouse and keyboard

bool TileWidget::IsClickPart(const QPoint& point) const
{
    // The value's rectangle is empty while the value is hidden and so contains no point. The chart
    // rectangles are set whenever the details have room, so they need their flags tested.
    return m_layout.Value.contains(point)
        || (m_tile.ChartAreaVisible && m_layout.ChartArea.contains(point))
        || (m_tile.ChartVisible && m_layout.Chart.contains(point));
}

void TileWidget::Click()
{
    // only a tile on the empty green takes a click: Replace from the tree
    if (!m_attached || !m_tile.ShowsEmptyGreen())
        return;
    m_tiles.TileClicked(m_tile);
    SyncFromModel();
}

// Press, drag and double-click belong to the value, the chart area and the chart; the title
// and subtitle take none of them.
void TileWidget::mousePressEvent(QMouseEvent* event)
{
    if (!m_attached)
        return;
    if (!IsClickPart(event->position().toPoint())) {
        // A press elsewhere also ends an earlier one, so later moves do not start a drag from it.
        m_pressed = false;
        return;
    }
    m_pressed = true;
    m_dragStarted = false;
    m_doubleClickPress = false;
    m_pressPoint = event->position().toPoint();
    m_pressedOnClickPart = IsClickPart(m_pressPoint);
    m_tiles.TileMousePress(m_tile, m_pressPoint);
}

void TileWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_attached || !IsClickPart(event->position().toPoint()))
        return;
    // Qt sends this event in place of the second press, so the press is handled here and can still
    // lead to a drag. The flag is set afterwards because mousePressEvent clears it.
    mousePressEvent(event);
    m_doubleClickPress = true;  // its release is no click
    m_doubleClickTimer.start();
}

void TileWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_attached || !m_pressed || event->buttons() == Qt::NoButton || m_dragStarted)
        return;
    // m_tiles decides whether the move begins a drag; m_dragStarted then keeps further moves from
    // starting another.
    if (m_tiles.TileMouseMove(m_tile, event->position().toPoint()))
        StartDrag();
}

void TileWidget::StartDrag()
{
    m_dragStarted = true;
    SyncFromModel();  // the source shows the highlight
    auto* mime = new QMimeData;
    mime->setData(kTileMimeType, QByteArray::number(m_tile.TileNumber));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // Taken after the sync, so the picture carries the highlight. The hot spot keeps the pointer
    // at the place where the tile was pressed.
    drag->setPixmap(grab());
    drag->setHotSpot(m_pressPoint);
    m_drag = drag;
    const QPointer<TileWidget> self(this);
    drag->exec(Qt::MoveAction);  // Qt disposes of the drag
    // exec() returns when the drag has ended. Other events run until then, so the widget may be
    // deleted or detached by now.
    if (!self)
        return;
    m_drag = nullptr;
    // The release that ends a drag goes to the drag and not to mouseReleaseEvent, so the press is
    // ended here.
    m_pressed = false;
    if (!m_attached)
        return;
    // The result of exec() is not looked at: this runs after a drop and after a cancelled drag
    // alike.
    m_tiles.TileEndDrag(m_tile);
    SyncFromModel();
}

void TileWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_attached)
        return;
    // Worked out before the flags are reset. A click needs a press and a left-button release, both
    // on a click part, with no drag between them, and the press must not be the second of a
    // double-click.
    const bool click = m_pressed && !m_dragStarted && !m_doubleClickPress
        && event->button() == Qt::LeftButton && m_pressedOnClickPart
        && IsClickPart(event->position().toPoint());
    m_pressed = false;
    m_doubleClickPress = false;
    m_tiles.TileMouseRelease();
    if (click)
        Click();
}

void TileWidget::DoubleClickTimerFired()
{
    m_doubleClickTimer.stop();
    if (!m_attached)
        return;
    // The second press may have turned into a drag during the delay; it is ended before the
    // properties are asked for.
    if (m_drag)
        QDrag::cancel();
    Q_EMIT propertiesRequested(&m_tile);
}

void TileWidget::keyPressEvent(QKeyEvent* event)
{
    if (!m_attached) {
        QWidget::keyPressEvent(event);
        return;
    }
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        // Opens just inside the value, or in the middle of the tile when no value is shown.
        PopupMenuAt(mapToGlobal(m_layout.Value.isEmpty() ? rect().center()
                                                         : m_layout.Value.topLeft() + QPoint(8, 8)));
        return;
    }
    // Does what a mouse click does on an empty green tile; on other tiles the key goes on to
    // QWidget.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && event->modifiers() == Qt::NoModifier && m_tile.ShowsEmptyGreen()) {
        Click();
        return;
    }
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        ConfirmRemove();  // as the menu's "&Remove..."
        return;
    }
    QWidget::keyPressEvent(event);
}

void TileWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // marked only when reached without the mouse; a menu or another window keeps the mark
    const Qt::FocusReason reason = event->reason();
    // With these two reasons the focus is coming back from a menu or another window, so
    // m_showFocus keeps what it was.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
        m_showFocus = reason != Qt::MouseFocusReason;
    update();
}

void TileWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The same two reasons leave the mark set, so it is there again when the focus returns.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        m_showFocus = false;
    update();
}

// ---- drag and drop between tiles

void TileWidget::dragEnterEvent(QDragEnterEvent* event)
{
    DragOver(event);
}

void TileWidget::dragMoveEvent(QDragMoveEvent* event)
{
    DragOver(event);
}

void TileWidget::DragOver(QDragMoveEvent* event)
{
    // m_tiles is asked only when the data comes from a tile, and its answer decides whether a drop
    // is allowed here.
    if (m_attached && event->mimeData()->hasFormat(kTileMimeType) && m_tiles.TileDragOver(m_tile)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    // Also after a refusal, so that a change m_tiles made to the tile while answering is shown.
    SyncFromModel();
}

void TileWidget::dropEvent(QDropEvent* event)
{
    if (!m_attached || !event->mimeData()->hasFormat(kTileMimeType)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Just the target is passed; m_tiles was given the source by TileMousePress in the dragged
    // widget.
    m_tiles.TileDragDrop(m_tile);
    SyncFromModel();
}

} // namespace gaugeloft
