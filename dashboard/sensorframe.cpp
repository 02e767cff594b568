/*
 * Holds the state of one dashboard tile: texts, progress bar, history ring, chart image and chart
 * series, derived from a sensor's record in the host's tree. BindSensor picks the record, and
 * RefreshTile takes its reading through formatting, bar range, animation and history, then updates
 * the picture of the current display type. AnimationTick later moves the bar towards the target in
 * small steps. Changed and Moved report changes, and ChangeBatch folds those of nested operations
 * into one OnChanged call. Bar bounds and positions are integers of reading times ScaleFactor, so
 * code that reads them back has to divide.
 */
#include "dashboard/sensorframe.h"

#include "platform/numberformat.h"
#include "sensors/typetables.h"
#include "sources/sensorsource.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>

namespace gaugeloft {

namespace {

constexpr int kValueTextLimit = 124;  // the value label's width
constexpr int kMinValuePoints = 6;    // the fitting stops here, however wide the text

// Half to even; false when the result is no 32-bit integer (or x is NaN).
bool RoundToInt(double x, int& out)
{
    const double r = std::nearbyint(x);
    // The comparison is written as a negation because NaN fails both tests and must be refused
    // before the cast, which is undefined outside the int range.
    if (!(r >= double(INT_MIN) && r <= double(INT_MAX)))
        return false;
    out = int(r);
    return true;
}

// Unlike RoundToInt this gives a usable number for any input: values past either end become the
// limit on that side, and NaN becomes -limit.
int RoundClamped(double x, int limit)
{
    const double r = std::nearbyint(x);
    if (!(r > -limit))  // NaN too
        return r > 0 ? limit : -limit;
    return r < limit ? int(r) : limit;
}

} // namespace

// Holds OnChanged back until the outermost operation on the tile ends.
class TSensorFrame::ChangeBatch {
public:
    explicit ChangeBatch(TSensorFrame& tile)
        : m_tile(tile)
    {
        ++m_tile.m_batchDepth;
    }
    ~ChangeBatch()
    {
        // DrawChart opens its own batch inside RefreshTile's: the depth goes 1, 2, 1, 0, and the
        // notification goes out at 0, when the tile's fields agree again.
        if (--m_tile.m_batchDepth == 0 && m_tile.m_changePending)
            m_tile.Notify();
    }
    ChangeBatch(const ChangeBatch&) = delete;
    ChangeBatch& operator=(const ChangeBatch&) = delete;

private:
    TSensorFrame& m_tile;
};

TSensorFrame::TSensorFrame(TileHost& host, int tileNumber)
    : TileNumber(tileNumber)
    , m_host(host)
{
    Title.Text = QString::number(tileNumber);
    ArrowsVisible = MinText.Visible;
    Series1.reserve(2);
    Series2.reserve(8);
    Series3.reserve(8);
}

// Marks a change that is more than bar or series movement. One such call in a batch makes
// m_onlyMoved false for the whole notification, however many Moved calls surround it.
void TSensorFrame::Changed()
{
    m_facePending = true;
    Moved();
}

void TSensorFrame::Moved()
{
    m_changePending = true;
    if (m_batchDepth == 0)
        Notify();
}

void TSensorFrame::Notify()
{
    // The pending flags are cleared before the callback, so a change made inside it is recorded as
    // new instead of being wiped afterwards. m_onlyMoved is meaningful only while OnChanged runs.
    m_changePending = false;
    m_onlyMoved = !m_facePending;
    m_facePending = false;
    if (OnChanged)
        OnChanged();
    m_onlyMoved = false;
}

QSize TSensorFrame::ChartAreaSize() const
{
    // the details area spans the body's 124 pixels; 3-pixel margins all round
    const int height = DetailsHeight > 6 ? DetailsHeight - 6 : kChartHeight;
    return {kChartWidth, height};
}

// ---- binding and refresh

void TSensorFrame::BindSensor(const QString& identifier)
{
    ChangeBatch batch(*this);
    if (identifier.compare(SensorId, Qt::CaseInsensitive) != 0) {
        HardwareTree& tree = m_host.Tree();
        // The old sensor is released first, while SensorId still names it: its tree icon goes back
        // to the free one, which makes it available to ReplaceFromTree again.
        if (TreeNode* old = tree.NodeByIdentifier(SensorId)) {
            if (old->ImageIndex() == kSensorOnDashboardIcon)
                tree.SetImageIndex(old, kSensorIcon);
            ResetToEmptyLook();
        }
        SensorId = identifier;
        Alarm.SetSettings({});  // thresholds of another sensor mean nothing for this one
        AlarmText.clear();
        if (TreeNode* node = tree.NodeByIdentifier(SensorId)) {
            if (node->ImageIndex() == kSensorIcon)
                tree.SetImageIndex(node, kSensorOnDashboardIcon);
            RefreshTile();
        }
    }
    // nothing to release for an empty identifier: the host measures the value text
}

void TSensorFrame::SetAlarmText(const QString& text)
{
    if (text == AlarmText)
        return;
    AlarmText = text;
    Changed();
}

void TSensorFrame::ResetToEmptyLook()
{
    Value.Text = QStringLiteral("+");
    Title.Text = QString::number(TileNumber);
    Subtitle.Text = QStringLiteral("(empty)");
    Subtitle.Visible = true;
    Value.Background = kEmptyTileGreen;
    SetDisplayType(dtText);
    ClearHistory();
    ScaleFactor = 1;
    Changed();
}

QString TSensorFrame::HardwareSubtitle(HardwareTree& tree, const TreeNode& parent) const
{
    // on a provider of several machines, the machine too: two machines' CPUs read alike
    if (!SensorId.startsWith(sources::kFleetIdPrefix))
        return parent.Text();
    const qsizetype end = SensorId.indexOf(u'/', sources::kFleetIdPrefix.size());
    const TreeNode* machine = end < 0 ? nullptr : tree.NodeByIdentifier(QStringView(SensorId).left(end));
    // the machines are the items of their type's group
    if (!machine || machine == &parent || !machine->Parent() || machine->Parent()->ChildCount() < 2)
        return parent.Text();
    return machine->Text() + QStringLiteral(": ") + parent.Text();
}

void TSensorFrame::RefreshTile()
{
    ChangeBatch batch(*this);
    HardwareTree& tree = m_host.Tree();
    TreeNode* node = tree.NodeByIdentifier(SensorId);
    if (!node) {
        // A bound sensor that is missing from the tree keeps its bar, range and history; only the
        // texts and background show the wait.
        if (!IsEmpty())
            ShowWaiting();
        Value.Background = kEmptyTileGreen;
        Changed();
        return;
    }
    TSensorData* r = node->Data();
    if (!r)
        return;
    const double v = r->Value;
    if (!r->HasReading()) {
        ShowNoReading(*r);
        return;
    }

    // the record's unit, set with its reading by the readings pass
    const bool showedFahrenheit = ShowsFahrenheit;
    // Taken before ScaleFactor and the unit change below; afterwards the old position could not be
    // turned back into a reading.
    const double barReading = ProgressBar1.Position() / double(ScaleFactor == 0 ? 1 : ScaleFactor);
    ShowsFahrenheit = r->Fahrenheit && r->TypeIndex == stTemperature;
    const ReadingTexts& texts = FormatReadingTexts(*r);
    if (!texts.knownType)
        m_host.SetCaption(QStringLiteral("Unknown sensor type: ") + r->TypeName);
    const QString& valueText = texts.valueText;
    // A switch of unit therefore leaves the chart's older readings valid; 212 °F is stored as 100.
    const double h = ShowsFahrenheit ? (v - 32) * 5 / 9 : v;  // the history is in Celsius
    ValueFontPoints = texts.valuePoints;

    // PeerMark is the 1-based position of " #", or 0 without one. "CPU Core #1" gives 9, and
    // Multi-Bars, which stands for all the peers, titles the tile "CPU Cores".
    PeerMark = int(r->Name.indexOf(QLatin1String(" #"))) + 1;
    if (DisplayType == dtMultiBars && PeerMark > 0)
        Title.Text = r->Name.left(PeerMark - 1) + QLatin1Char('s');
    else
        Title.Text = r->Name;

    Value.Background = m_host.Palette().ValueBackColor;
    Value.Text = valueText;

    MinText.Text = texts.minText;
    MaxText.Text = texts.maxText;

    if (TreeNode* parent = tree.NodeByIdentifier(r->Parent)) {
        DefaultSubtitle = HardwareSubtitle(tree, *parent);
        Subtitle.Text = CustomName.isEmpty() ? DefaultSubtitle : CustomName;
        Subtitle.Visible = true;
    } else {
        DefaultSubtitle.clear();
        Subtitle.Visible = false;
    }

    double d = r->Max - r->Min;
    if (!std::isfinite(d))
        d = 0;
    // The narrower the span, the finer the bar's integer steps. With a minimum of 30 and a maximum
    // of 75 the factor is 100, so a reading of 62.5 becomes position 6250. A span that isn't
    // finite counts as 0 and gets 1000.
    ScaleFactor = d <= 10 ? 1000 : d <= 100 ? 100 : d <= 1000 ? 10 : 1;

    double top = r->Max;
    double bottom = r->Min;
    // Temperature and load use a fixed 0 to 100 scale (32 to 212 in Fahrenheit) that only widens
    // when the recorded extremes leave it; other types span just their recorded minimum and
    // maximum.
    if (r->TypeIndex == stTemperature || r->TypeIndex == stLoad) {
        const double a = ShowsFahrenheit ? 32 : 0;
        const double b = ShowsFahrenheit ? 212 : 100;
        top = std::max(b, r->Max);
        bottom = std::min(a, r->Min);
    }
    int barMax = 0;
    int barMin = 0;
    // The comma operator lets each setter run only after its bound has rounded to an int. If the
    // top fails, neither bound is touched; if the bottom fails, the new top stays and the caption
    // reports the error.
    const bool rangeSet = RoundToInt(top * ScaleFactor, barMax) && (ProgressBar1.SetMax(barMax), true)
        && RoundToInt(bottom * ScaleFactor, barMin) && (ProgressBar1.SetMin(barMin), true);
    // Done after the new range is in place and before StartAnimation, which takes the bar's
    // position as its starting point. If the factor stays 100, a bar at 50 °C goes from 5000 to
    // 12200.
    if (ShowsFahrenheit != showedFahrenheit) {
        // the unit switched: the bar stands where its reading stands in the other unit
        int position = 0;
        if (RoundToInt((ShowsFahrenheit ? ToFahrenheit(barReading) : ToCelsius(barReading)) * ScaleFactor, position))
            ProgressBar1.SetPosition(position);
    }
    if (!rangeSet) {
        QString caption;
        AppendPattern(caption, u"Error: V=%.2n", v);
        AppendPattern(caption, u" [%.2n", r->Min);
        AppendPattern(caption, u"-%.2n]", r->Max);
        m_host.SetCaption(caption);
    }

    int target = 0;
    // StartAnimation refuses when the host gives zero steps, so the caption also appears then, not
    // only for a value too large for an int.
    if (!RoundToInt(ScaleFactor * v, target) || !StartAnimation(target))
        m_host.SetCaption(FormatPattern(u"Error: V=%.2n", v));

    PushHistory(h);

    if (DisplayType == dtChart)
        DrawChart();
    else if (DisplayType >= dtPie && DisplayType <= dtMultiBars)
        UpdateChartSeries(true);
    Changed();
}

void TSensorFrame::ShowWaiting()
{
    // a title of the user's own stays: it says which sensor the tile waits for
    Subtitle.Text = CustomName.isEmpty() ? QStringLiteral("(waiting)") : CustomName;
    Subtitle.Visible = true;
    Value.Text = QStringLiteral("...");
}

void TSensorFrame::ShowNoReading(const TSensorData& r)
{
    // as a tile whose sensor is missing: no value, the minimum and maximum as they were, the
    // bar where it stands, a gap in the chart
    ShowWaiting();
    PeerMark = int(r.Name.indexOf(QLatin1String(" #"))) + 1;
    Title.Text = DisplayType == dtMultiBars && PeerMark > 0 ? r.Name.left(PeerMark - 1) + QLatin1Char('s') : r.Name;
    Value.Background = kEmptyTileGreen;
    AnimStep = 0;
    PushHistory(qQNaN());
    if (DisplayType == dtChart)
        DrawChart();
    else if (DisplayType == dtPie || DisplayType == dtBar)
        SetChartTitle(Value.Text);
    else if (DisplayType == dtMultiBars)
        UpdateChartSeries(true);
    Changed();
}

namespace {

bool SameNumber(double a, double b)  // -0 and 0 print differently; NaN equals NaN
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}

} // namespace

// Compares everything besides the numbers that shapes the texts. The display type counts because
// the value's font size depends on it, and the locale generation because number formatting does.
bool TSensorFrame::ReadingTexts::SameLook(const ReadingTexts& other) const
{
    return formatted && other.formatted && typeIndex == other.typeIndex && fahrenheit == other.fahrenheit
        && displayType == other.displayType && numberLocale == other.numberLocale
        && typeName == other.typeName;
}

// Caches the formatted texts between polls. A changed look redoes all of them, while the same look
// redoes only those whose number changed. The record is passed as non-const because its formatting
// flags are set here before the Format calls. The returned reference points into the tile and is
// overwritten by the next call.
const TSensorFrame::ReadingTexts& TSensorFrame::FormatReadingTexts(TSensorData& r)
{
    ReadingTexts source;
    source.formatted = true;
    source.value = r.Value;
    source.min = r.Min;
    source.max = r.Max;
    source.typeName = r.TypeName;
    source.typeIndex = r.TypeIndex;
    source.fahrenheit = r.Fahrenheit;
    source.displayType = DisplayType;
    source.numberLocale = NumberLocale::Generation();
    const bool bareMinMax = r.TypeIndex == stClock || r.TypeIndex == stFan;
    // a poll mostly moves the value alone: the minimum and maximum keep their texts
    const bool sameLook = source.SameLook(m_readingTexts);
    if (!sameLook || !SameNumber(source.value, m_readingTexts.value)) {
        if (sameLook)
            source.knownType = m_readingTexts.knownType;
        else
            UnitFormat(r.TypeName, &source.knownType);
        // The value is formatted with both flags off, the minimum and maximum with one of them on,
        // so the flags have to be set again between the two steps.
        r.SingleLine = false;
        r.BareNumber = false;
        m_readingTexts.valueText = r.FormatValue();
        m_readingTexts.valuePoints = FitValueFont(m_readingTexts.valueText);
        m_readingTexts.knownType = source.knownType;
    }
    r.BareNumber = bareMinMax;
    r.SingleLine = !bareMinMax;
    if (!sameLook || !SameNumber(source.min, m_readingTexts.min))
        m_readingTexts.minText = QLatin1Char(' ') + r.FormatMin();
    if (!sameLook || !SameNumber(source.max, m_readingTexts.max))
        m_readingTexts.maxText = r.FormatMax() + QLatin1Char(' ');
    m_readingTexts.formatted = true;
    m_readingTexts.value = source.value;
    m_readingTexts.min = source.min;
    m_readingTexts.max = source.max;
    m_readingTexts.typeName = std::move(source.typeName);
    m_readingTexts.typeIndex = source.typeIndex;
    m_readingTexts.fahrenheit = source.fahrenheit;
    m_readingTexts.displayType = source.displayType;
    m_readingTexts.numberLocale = source.numberLocale;
    // the record keeps the flags its minimum and maximum were formatted with
    r.BareNumber = bareMinMax;
    r.SingleLine = !bareMinMax;
    return m_readingTexts;
}

// Shrinks in steps of two until the text is narrower than 124 pixels or the size reaches 6. From
// dtPie on the value label is hidden, so measuring is skipped.
int TSensorFrame::FitValueFont(const QString& valueText)
{
    if (DisplayType >= dtPie)
        return 22;
    int points = DisplayType == dtChart ? 18 : 22;
    while (points > kMinValuePoints && m_host.MeasureValueText(valueText, points) >= kValueTextLimit)
        points -= 2;
    return points;
}

void TSensorFrame::SetDisplayType(std::uint8_t type)
{
    if (type == DisplayType)
        return;
    ChangeBatch batch(*this);
    DisplayType = type;
    switch (type & 0x7F) {
    case dtText:
        DetailsVisible = false;
        ChartVisible = false;
        break;
    case dtProgress:
        MinText.Visible = MaxText.Visible = false;
        ChartAreaVisible = ChartVisible = false;
        ProgressVisible = true;
        DetailsHeight = 19;
        DetailsVisible = true;
        break;
    case dtMinMax:
        ChartAreaVisible = ProgressVisible = ChartVisible = false;
        MinText.Visible = MaxText.Visible = true;
        DetailsHeight = 19;
        DetailsVisible = true;
        break;
    case dtChart:
        MinText.Visible = MaxText.Visible = false;
        ProgressVisible = ChartVisible = false;
        ChartAreaVisible = true;
        DetailsHeight = 52;
        DetailsVisible = true;
        break;
    case dtPie:
    case dtBar:
    case dtMultiBars:
        MinText.Visible = MaxText.Visible = false;
        ProgressVisible = ChartAreaVisible = false;
        PieActive = (type & 0x7F) == dtPie;
        BarsActive = !PieActive;
        ChartVisible = true;
        DetailsHeight = 89;
        DetailsVisible = true;
        break;
    default:
        break;  // unknown numbers keep the parts as they are
    }
    Value.Visible = type < dtPie;
    ArrowsVisible = MinText.Visible;
    if (type == dtMultiBars)
        UpdateChartSeries(true);
    if (type == dtChart)
        DrawChart();
    else
        FreeChartBitmap();
    if (Animating())  // a bar that stood still while the type took no ticks
        m_host.AnimationStarted();
    Changed();
}

// A text with both a percent sign and "/s" ends as a chart, since the second test isn't an else. A
// type already chosen is left alone.
void TSensorFrame::AutoSelectDisplayType()
{
    if (DisplayType != dtText)
        return;
    if (Value.Text.contains(QLatin1Char('%')))
        SetDisplayType(dtProgress);
    if (Value.Text.contains(QLatin1String("/s")))
        SetDisplayType(dtChart);
}

// The old sensor is released before the node is tested, so its icon is free again and the tile may
// take the same sensor once more. The explicit ClearHistory covers an old sensor absent from the
// tree, for which BindSensor skips the reset.
void TSensorFrame::ReplaceFromTree()
{
    ChangeBatch batch(*this);
    BindSensor(QString());
    ClearHistory();
    TreeNode* node = m_host.CurrentNode();
    if (node && node->Data() && node->ImageIndex() == kSensorIcon)
        BindSensor(node->Data()->Identifier);
}

void TSensorFrame::SetCustomName(const QString& text)
{
    CustomName = text;
    Subtitle.Text = text.isEmpty() ? DefaultSubtitle : text;
    Changed();
}

// ---- history and chart picture

void TSensorFrame::ClearHistory()
{
    // Zeros, not NaN: slots not written yet are plotted as readings of 0, not as gaps.
    History.fill(0.0);
    HistoryNext = 0;
    FreeChartBitmap();
}

void TSensorFrame::PushHistory(double reading)
{
    History[size_t(HistoryNext)] = reading;
    HistoryNext = (HistoryNext + 1) % kHistorySize;
}

void TSensorFrame::FrameResize()
{
    const QSize size = ChartAreaSize();
    if (!ChartBitmap || ChartBitmap->size() != size)
        ChartBitmap = std::make_unique<QImage>(size, QImage::Format_RGB32);
    ChartBitmap->fill(ToQColor(DetailsColor));
    Changed();
}

void TSensorFrame::SyncChartBitmap()
{
    if (!ChartBitmap || ChartBitmap->size() != ChartAreaSize())
        FrameResize();
}

void TSensorFrame::FreeChartBitmap()
{
    m_chart.Forget();
    if (!ChartBitmap)
        return;
    ChartBitmap.reset();
    Changed();
}

void TSensorFrame::DrawChart()
{
    ChangeBatch batch(*this);
    SyncChartBitmap();
    if (ScaleFactor == 0)
        ScaleFactor = 1;
    const ChartLook look = ChartColumns(m_chart.Columns(), ChartBitmap->size());
    if (m_chart.Draw(*ChartBitmap, look))
        Changed();
}

QImage TSensorFrame::WholeChartPicture() const
{
    std::vector<int> columns;
    const ChartLook look = ChartColumns(columns, ChartAreaSize());
    QImage picture(look.Size, QImage::Format_RGB32);
    ChartPicture::DrawWhole(picture, look, columns);
    return picture;
}

ChartLook TSensorFrame::ChartColumns(std::vector<int>& columns, QSize size) const
{
    const int scale = ScaleFactor == 0 ? 1 : ScaleFactor;
    double lo = double(ProgressBar1.Min()) / scale;
    double hi = double(ProgressBar1.Max()) / scale;
    // Bar bounds are in the shown unit while the history is in Celsius; 32 and 212 come back as 0
    // and 100 so both share one scale.
    if (ShowsFahrenheit) {
        lo = (lo - 32) * 5 / 9;
        hi = (hi - 32) * 5 / 9;
    }
    const int width = size.width();
    const int h = size.height() - 2;
    // With bounds 0 and 100 the range is 101. At a picture height of 46, h is 44, and a reading of
    // 50 lands at 44 - 22 = row 22, counted from the top.
    int range = RoundClamped(hi - lo + 1, 1 << 30);
    if (range == 0)
        range = 1;
    // the oldest reading at the left; a 2-pixel pen from column width + 2 on leaves no pixel
    // in the picture
    int k = HistoryNext - width + 126;
    columns.resize(size_t(std::min(kSize - 1, width + 2)));
    for (int& y : columns) {
        // In C++ the remainder of a negative number is never positive, so k climbs towards 0
        // without wrapping, and k < 0 marks columns older than the history. From 0 on it wraps
        // around the ring.
        k = (k + 1) % kHistorySize;
        // only a picture wider than the tile has columns before the oldest reading
        if (k < 0)
            y = ChartPicture::kNoReading;
        else if (std::isnan(History[size_t(k)]))
            y = ChartPicture::kGap;  // a poll without a reading
        else
            y = h - RoundClamped((History[size_t(k)] - lo) * h / range, 1 << 20);
    }
    return {size, DetailsColor, Subtitle.Background, ProgressBar1.BackColor, ProgressBar1.BarColor};
}

// ---- animation and charts

bool TSensorFrame::StartAnimation(int target)
{
    AnimPosition = ProgressBar1.Position();
    const int steps = m_host.AnimationSteps();
    if (steps == 0)
        return false;
    AnimStep = (target - AnimPosition) / steps;
    if (Animating())
        m_host.AnimationStarted();
    return true;
}

void TSensorFrame::AnimationTick()
{
    // Multi-Bars: the peers move by their own readings, not only while the tile's own bar moves
    const bool peersMove = DisplayType == dtMultiBars && PeerTicksLeft > 0;
    if (AnimStep == 0 && !peersMove)
        return;
    ChangeBatch batch(*this);
    if (peersMove) {
        --PeerTicksLeft;
        UpdateChartSeries(false);
    }
    if (AnimStep == 0)
        return;
    // AnimPosition keeps the fraction that the bar can't show: with a step of 0.25 from 100, the
    // first two ticks round back to 100 and change nothing, and the third gives 101.
    AnimPosition += AnimStep;
    int p = 0;
    if (!RoundToInt(AnimPosition, p)) {
        if (std::isnan(AnimPosition))
            return;
        p = AnimPosition > 0 ? INT_MAX : INT_MIN;
    }
    if (p == ProgressBar1.Position())
        return;
    const int before = ProgressBar1.Position();
    ProgressBar1.SetPosition(p);
    if (ProgressBar1.Position() != before)
        Moved();
    // Multi-Bars is served by the PeerTicksLeft branch above; a second update here would repeat
    // it.
    if (DisplayType != dtMultiBars)
        UpdateChartSeries(false);
}

// A rebuild replaces the entries with the current colours and counts as a full change; without it,
// existing entries only have differing numbers updated, which counts as a move.
void TSensorFrame::UpdateChartSeries(bool rebuild)
{
    ChangeBatch batch(*this);
    // The casts come before the subtraction because the bounds may lie anywhere in the int range,
    // and their difference could overflow an int.
    const double filled = double(ProgressBar1.Position()) - ProgressBar1.Min();
    const double remaining = double(ProgressBar1.Max()) - ProgressBar1.Position();
    const TColor back = ProgressBar1.BackColor;
    const TColor bar = ProgressBar1.BarColor;
    switch (DisplayType) {
    case dtPie:
        // Series1 holds the remaining part first and the filled part second; Recolor relies on
        // that order.
        if (Series1.size() < 2 || rebuild) {
            Series1.clear();
            Series1.push_back({remaining, back});
            Series1.push_back({filled, bar});
            ChartTitle = Value.Text;
            Changed();
        } else if (Series1[0].Value != remaining || Series1[1].Value != filled) {
            Series1[0].Value = remaining;
            Series1[1].Value = filled;
            Moved();
        }
        break;
    case dtBar:
        if (Series2.empty() || Series3.empty() || rebuild) {
            Series2.clear();
            Series3.clear();
            Series2.push_back({filled, bar});
            Series3.push_back({remaining, back});
            ChartTitle = Value.Text;
            Changed();
        } else if (Series3[0].Value != remaining || Series2[0].Value != filled) {
            Series2[0].Value = filled;
            Series3[0].Value = remaining;
            Moved();
        }
        break;
    case dtMultiBars:
        if (Series2.empty() || rebuild) {
            Series2.clear();
            Series3.clear();
            Changed();
            UpdatePeerBars(true);
        } else {
            UpdatePeerBars(false);
        }
        break;
    default:
        break;
    }
}

// Takes unscaled amounts and applies this tile's ScaleFactor itself. kAppend adds a bar to both
// series; other positions update a pair in place, and one out of range is ignored.
void TSensorFrame::SetPeerBar(int position, double remaining, double filled)
{
    const double f = filled * ScaleFactor;
    const double g = remaining * ScaleFactor;
    if (position == kAppend) {
        Series2.push_back({f, ProgressBar1.BarColor});
        Series3.push_back({g, ProgressBar1.BackColor});
        Changed();
        return;
    }
    if (position < 0 || size_t(position) >= Series2.size() || size_t(position) >= Series3.size())
        return;
    SeriesValue& a = Series2[size_t(position)];
    SeriesValue& b = Series3[size_t(position)];
    if (a.Value != f || b.Value != g) {
        a.Value = f;
        b.Value = g;
        Moved();
    }
}

void TSensorFrame::SetChartTitle(const QString& text)
{
    if (ChartTitle == text)
        return;
    ChartTitle = text;
    Changed();
}

void TSensorFrame::Recolor(const ThemePalette& palette)
{
    ChangeBatch batch(*this);
    // Green doubles as the marker for a tile without a reading, so a theme change must leave it.
    if (Value.Background != kEmptyTileGreen)
        Value.Background = palette.ValueBackColor;
    Title.Background = palette.TileColor;
    BodyColor = palette.TileColor;
    Subtitle.Background = palette.TileBandColor;
    StripColor = palette.BackColor;
    DetailsColor = palette.BackColor;
    MinText.Background = MaxText.Background = palette.BackColor;

    Value.Color = palette.TextColor;
    Title.Color = palette.TextColor;
    Subtitle.Color = MinText.Color = MaxText.Color = palette.DimTextColor;

    ProgressBar1.BackColor = palette.PenBackColor;
    ProgressBar1.BarColor = palette.PenColor;

    ChartBackColor = palette.BackColor;
    ChartFrameColor = palette.TileBandColor;
    ChartTitleColor = palette.TextColor;
    ChartFootColor = palette.DimTextColor;

    if (Series1.size() == 2) {
        Series1[0].Color = palette.PenBackColor;
        Series1[1].Color = palette.PenColor;
    }
    if (DisplayType == dtChart)
        DrawChart();
    Changed();
}

// ---- menu

TileMenuState TSensorFrame::PopupMenu1Popup()
{
    TileMenuState state;
    state.ShowPeersEnabled = PeerMark != 0;
    state.ShowPeersChecked = DisplayType == dtMultiBars;
    // Multi-Bars is reported as Bar, with ShowPeersChecked telling the two apart; -1 stands for a
    // type past these.
    state.CheckedType = DisplayType == dtMultiBars ? int(dtBar) : DisplayType <= dtBar ? int(DisplayType) : -1;
    const TreeNode* selected = m_host.SelectedNode();
    state.ReplaceEnabled = selected && selected->Data() && selected->ImageIndex() == kSensorIcon;
    m_replaceEnabled = state.ReplaceEnabled;
    const bool showsReading = !IsEmpty();
    state.TextEnabled = state.ProgressEnabled = state.MinMaxEnabled = state.ChartEnabled = showsReading;
    return state;
}

// With peers available, the tag and the peers tick decide together: dtBar with the tick becomes
// dtMultiBars, and dtMultiBars without it becomes dtBar. Without peers the tag is used unchanged.
// The result is the type in effect, which can differ from the tag.
int TSensorFrame::OnChangeDisplayType(int tag, bool showPeersChecked)
{
    int type = tag;
    if (PeerMark != 0) {
        if (type == dtBar && showPeersChecked)
            type = dtMultiBars;
        else if (type == dtMultiBars && !showPeersChecked)
            type = dtBar;
    }
    SetDisplayType(std::uint8_t(type));
    return DisplayType;
}

} // namespace gaugeloft
