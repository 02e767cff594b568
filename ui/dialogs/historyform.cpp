/*
 * Shows one sensor's history as a plot and saves the shown points as CSV. THistoryForm::Refresh is
 * the centre: it takes the points from the TileWatch, converts readings and thresholds to the unit
 * the window states, and hands them to HistoryPlot::SetData. The plot then owns the points, and
 * paintEvent and ShownCsv both read them there, so the export matches the picture. SetSensor only
 * records what to show, so a Refresh has to follow it; SetSpan does its own.
 */
#include "ui/dialogs/historyform.h"

#include "dashboard/readingslog.h"
#include "dashboard/tilewatch.h"
#include "platform/safefile.h"
#include "sensors/sensordata.h"
#include "ui/dialogs/dialogfont.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace gaugeloft {

namespace {

constexpr int kLeftMargin = 64;
constexpr int kRightMargin = 12;
constexpr int kTopMargin = 10;
constexpr int kBottomMargin = 24;
constexpr qint64 kGapMs = 60'000;  // no line across a longer silence
// Divides the value range to get a raw step, which paintEvent then rounds up, so this is the upper
// limit of value lines and not their exact number.
constexpr int kValueTicks = 5;

// Spacing of the time lines for a span: 5 minutes gives 5 lines a minute apart, an hour gives 6
// lines ten minutes apart, and a day gives 8 lines three hours apart.
qint64 TimeStep(qint64 spanMs)
{
    if (spanMs <= 5 * 60'000)
        return 60'000;
    if (spanMs <= 3'600'000)
        return 10 * 60'000;
    return 3 * 3'600'000;
}

// Histories keep temperatures in Celsius, so that one history holds one unit whatever the
// option was while it grew; a sensor the window states in Fahrenheit is shown and exported so.
bool StatedInFahrenheit(const QString& unit)
{
    return unit == QLatin1String("'F");
}

// Works on its own copy, so the kept history stays in Celsius. Points in any unit but 'F come back
// unchanged.
std::vector<HistoryPoint> InStatedUnit(std::vector<HistoryPoint> points, const QString& unit)
{
    if (StatedInFahrenheit(unit)) {
        for (HistoryPoint& p : points) {
            p.Min = float(ToFahrenheit(p.Min));
            p.Max = float(ToFahrenheit(p.Max));
        }
    }
    return points;
}

// A temperature's thresholds are kept in the unit they were given in.
AlarmSettings ThresholdsInStatedUnit(AlarmSettings alarm, const QString& unit)
{
    const bool fahrenheit = StatedInFahrenheit(unit);
    const auto convert = [&](std::optional<double>& t) {
        if (!t)
            return;
        // With High at 80 given in Celsius and the window in 'F, the result is 176; 176 given in
        // Fahrenheit with the window not in 'F gives 80. alarm.Unit keeps its old value, so a
        // converted result must not be passed through here again.
        if (alarm.Unit == ThresholdUnit::Celsius && fahrenheit)
            t = ToFahrenheit(*t);
        else if (alarm.Unit == ThresholdUnit::Fahrenheit && !fahrenheit)
            t = (*t - 32) * 5 / 9;
    };
    convert(alarm.High);
    convert(alarm.Low);
    return alarm;
}

// The number of decimals follows the step, so that neighbouring labels differ: step 20 gives none,
// 2 gives one, 0.5 gives two and 0.01 gives three.
QString ValueLabel(double value, double step, const QString& unit)
{
    const int decimals = step >= 10 ? 0 : step >= 1 ? 1 : step >= 0.1 ? 2 : 3;
    const QString number = QLocale().toString(value, 'f', decimals);
    return unit.isEmpty() ? number : number + u' ' + unit;
}

} // namespace

HistoryPlot::HistoryPlot(QWidget* parent) : QWidget(parent)
{
    setBackgroundRole(QPalette::Base);
    // Without this Qt would not fill the widget with the Base colour, and paintEvent draws no
    // background of its own.
    setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

// Replaces everything the plot shows and schedules a repaint. The thresholds must already be in
// `unit`, since paintEvent draws them on the same scale as the points.
void HistoryPlot::SetData(std::vector<HistoryPoint> points, qint64 fromMs, qint64 toMs, QString unit,
                          AlarmSettings alarm)
{
    m_points = std::move(points);
    m_fromMs = fromMs;
    // Keeps the range at least 1 ms long, because paintEvent divides by it to place times.
    m_toMs = std::max(toMs, fromMs + 1);
    m_unit = std::move(unit);
    m_alarm = std::move(alarm);
    if (m_points.empty()) {
        setAccessibleDescription(tr("No readings in this range."));
    } else {
        // A point may stand for several readings, so the lowest comes from Min and the highest
        // from Max; the latest value is the last point's Max.
        float low = m_points.front().Min, high = m_points.front().Max;
        for (const HistoryPoint& p : m_points) {
            low = std::min(low, p.Min);
            high = std::max(high, p.Max);
        }
        setAccessibleDescription(tr("Latest %1, lowest %2, highest %3")
                                     .arg(ValueLabel(m_points.back().Max, 0.01, m_unit),
                                          ValueLabel(low, 0.01, m_unit), ValueLabel(high, 0.01, m_unit)));
    }
    update();
}

void HistoryPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect area = rect().adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
    const QPalette& pal = palette();
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(area);
    if (m_points.empty()) {
        p.setPen(pal.color(QPalette::PlaceholderText));
        p.drawText(area, Qt::AlignCenter, tr("No readings in this range."));
        return;
    }

    // the value range: the readings and the thresholds, with a little room
    double low = m_points.front().Min, high = m_points.front().Max;
    for (const HistoryPoint& point : m_points) {
        low = std::min<double>(low, point.Min);
        high = std::max<double>(high, point.Max);
    }
    for (const std::optional<double>& t : {m_alarm.High, m_alarm.Low}) {
        if (t) {
            low = std::min(low, *t);
            high = std::max(high, *t);
        }
    }
    // A flat history has no height to scale by, and y() and log10 below need one. Readings all at
    // 50 without thresholds give 49 to 51, then 48.9 to 51.1 with the padding.
    if (high - low < 1e-9) {
        low -= 1;
        high += 1;
    }
    const double pad = (high - low) * 0.05;
    low -= pad;
    high += pad;
    const auto x = [&](qint64 t) { return area.left() + double(t - m_fromMs) * area.width() / double(m_toMs - m_fromMs); };
    // Widget coordinates grow downwards, so the value is subtracted from the bottom edge.
    const auto y = [&](double v) { return area.bottom() - (v - low) * area.height() / (high - low); };

    // grid and labels
    const QColor grid = pal.color(QPalette::Midlight);
    const QColor text = pal.color(QPalette::Text);
    // Rounds the raw step up to 2, 5 or 10 times a power of ten. Readings from 30 to 70 are padded
    // to 28 to 72, so the raw step is 8.8, the magnitude 1 and the step 10, with lines at 30, 40,
    // 50, 60 and 70.
    const double rawStep = (high - low) / kValueTicks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rawStep)));
    const double step = rawStep / magnitude < 2 ? 2 * magnitude : rawStep / magnitude < 5 ? 5 * magnitude : 10 * magnitude;
    for (double v = std::ceil(low / step) * step; v <= high; v += step) {
        p.setPen(grid);
        p.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
        p.setPen(text);
        p.drawText(QRectF(0, y(v) - 8, kLeftMargin - 4, 16), Qt::AlignRight | Qt::AlignVCenter, ValueLabel(v, step, m_unit));
    }
    const qint64 timeStep = TimeStep(m_toMs - m_fromMs);
    // the locale's short time, without seconds where it has them
    QString timeFormat = QLocale().timeFormat(QLocale::ShortFormat);
    timeFormat.remove(QStringLiteral(":ss"));
    // Lines stand at whole multiples of the step since the epoch, not at fixed distances from the
    // left edge, so they move left with the readings as time passes. The first is the next
    // multiple after m_fromMs.
    for (qint64 t = (m_fromMs / timeStep + 1) * timeStep; t <= m_toMs; t += timeStep) {
        p.setPen(grid);
        p.drawLine(QPointF(x(t), area.top()), QPointF(x(t), area.bottom()));
        p.setPen(text);
        const QString label = QLocale().toString(QDateTime::fromMSecsSinceEpoch(t).time(), timeFormat);
        // Centres the 80 pixel label on its line but keeps it inside the widget at both ends.
        // std::clamp needs the widget to be at least 80 pixels wide here.
        const double left = std::clamp(x(t) - 40, 0.0, double(width() - 80));
        p.drawText(QRectF(left, area.bottom() + 3, 80, kBottomMargin - 4), Qt::AlignHCenter | Qt::AlignTop, label);
    }

    // the band of thinned readings and the line through the readings, broken at silences
    p.setClipRect(area);
    const QColor line = pal.color(QPalette::Highlight);
    QColor band = line;
    band.setAlpha(70);
    QPainterPath path;
    // Tells whether point k begins a new line: the first point, one marked AfterGap, or one more
    // than kGapMs after its predecessor. Exactly 60 seconds still joins.
    const auto startsStretch = [&](std::size_t k) {
        return k == 0 || m_points[k].AfterGap || m_points[k].TimeMs - m_points[k - 1].TimeMs > kGapMs;
    };
    for (std::size_t i = 0; i < m_points.size(); ++i) {
        const HistoryPoint& point = m_points[i];
        // Differing Min and Max mark a thinned point, which covers kBucketMs from its TimeMs on.
        // It gets a band of that width, and the line passes through the band's middle in both time
        // and value; a plain reading sits at its own time.
        const qint64 width = point.Min != point.Max ? SensorHistory::kBucketMs : 0;
        if (width)
            p.fillRect(QRectF(QPointF(x(point.TimeMs), y(point.Max)), QPointF(x(point.TimeMs + width), y(point.Min))), band);
        const QPointF at(x(point.TimeMs + width / 2), y((double(point.Min) + point.Max) / 2));
        if (!startsStretch(i)) {
            path.lineTo(at);
        } else if (i + 1 == m_points.size() || startsStretch(i + 1)) {
            path.addEllipse(at, 1.5, 1.5);  // a reading alone between two gaps: a dot
            path.moveTo(at);
        } else {
            path.moveTo(at);
        }
    }
    p.setPen(QPen(line, 1.5));
    p.drawPath(path);

    // thresholds
    p.setPen(QPen(QColor(0xC0, 0x00, 0x00), 1, Qt::DashLine));
    // Both thresholds were counted into the value range, so their lines fall inside the clipped
    // area.
    for (const std::optional<double>& t : {m_alarm.High, m_alarm.Low}) {
        if (t)
            p.drawLine(QPointF(area.left(), y(*t)), QPointF(area.right(), y(*t)));
    }
}

THistoryForm::THistoryForm(QWidget* parent) : QDialog(parent)
{
    setFont(LayoutFont());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_plot = new HistoryPlot(this);
    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_zoom = new QButtonGroup(this);
    auto* buttons = new QHBoxLayout;
    const QString captions[] = {tr("&5 min"), tr("1 &hour"), tr("&24 hours")};
    // The button's id is its index in kSpans, which the click handler relies on, so the captions
    // must stay in the order of kSpans.
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(captions[i], this);
        button->setCheckable(true);
        button->setChecked(kSpans[i] == m_spanMs);
        m_zoom->addButton(button, i);
        buttons->addWidget(button);
    }
    connect(m_zoom, &QButtonGroup::idClicked, this, [this](int id) { SetSpan(kSpans[id]); });
    buttons->addStretch();
    m_export = new QPushButton(tr("&Export..."), this);
    connect(m_export, &QPushButton::clicked, this, &THistoryForm::Export);
    buttons->addWidget(m_export);
    auto* close = new QPushButton(tr("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_plot, 1);
    layout->addWidget(m_note);
    layout->addLayout(buttons);
    AskFileName = [this] {
        return QFileDialog::getSaveFileName(this, tr("Export Readings"), m_title + QStringLiteral(".csv"),
                                            tr("CSV files (*.csv)"));
    };
}

// Leaves the plot as it is until the next Refresh. The watch is not owned and may be null;
// otherwise it must stay alive as long as this window refreshes from it.
void THistoryForm::SetSensor(TileWatch* watch, const QString& sensorId, const QString& title)
{
    m_watch = watch;
    m_sensorId = sensorId;
    m_title = title;
    // Refresh keeps the old unit when the watch states none, so the former sensor's unit has to go
    // here.
    m_unit.clear();
    setWindowTitle(tr("History of %1").arg(title));
    m_plot->setAccessibleName(windowTitle());
}

// Reads again up to the time of the last Refresh, not the current time, so switching the span
// keeps the right edge where it was.
void THistoryForm::SetSpan(qint64 spanMs)
{
    m_spanMs = spanMs;
    // setChecked does not emit idClicked, so this does not call SetSpan again. It brings the
    // buttons in line when the span is set from code.
    for (int i = 0; i < 3; ++i)
        m_zoom->button(i)->setChecked(kSpans[i] == spanMs);
    Refresh(m_nowMs);
}

// Brings note, export button and plot up to date together. Without a history the plot is empty and
// the note shows; with a history but no points in the span, only the plot's own message appears.
void THistoryForm::Refresh(qint64 nowMs)
{
    m_nowMs = nowMs;
    // as the window states it now (the option may have changed); a sensor gone keeps its last
    if (const QString unit = m_watch ? m_watch->UnitOf(m_sensorId) : QString(); !unit.isEmpty())
        m_unit = unit;
    const SensorHistory* history = m_watch ? m_watch->Histories().Find(m_sensorId) : nullptr;
    std::vector<HistoryPoint> points;
    if (history)
        points = InStatedUnit(history->Range(nowMs - m_spanMs, nowMs), m_unit);
    m_note->setText(history ? QString()
                            : tr("Readings are kept for the sensors on tiles: put this sensor on a tile to keep its history."));
    m_note->setVisible(!history);
    // Must come before SetData, which takes the points by move.
    m_export->setEnabled(!points.empty());
    m_plot->SetData(std::move(points), nowMs - m_spanMs, nowMs, m_unit,
                    ThresholdsInStatedUnit(m_watch ? m_watch->AlarmOf(m_sensorId) : AlarmSettings(), m_unit));
}

QByteArray THistoryForm::ShownCsv() const
{
    QByteArray csv = CsvLine({QStringLiteral("time"), QStringLiteral("sensor"), QStringLiteral("identifier"),
                              QStringLiteral("min"), QStringLiteral("max"), QStringLiteral("unit")});
    for (const HistoryPoint& point : m_plot->Points()) {
        // QString::number ignores the locale, so the decimal sign is a point everywhere. Seven
        // digits suit a float: 45.3 is written as 45.3 and not with the digits of its binary
        // rounding.
        csv += CsvLine({IsoLocalTime(QDateTime::fromMSecsSinceEpoch(point.TimeMs)), m_title, m_sensorId,
                        QString::number(point.Min, 'g', 7), QString::number(point.Max, 'g', 7), m_unit});
    }
    return csv;
}

void THistoryForm::Export()
{
    // An empty path means the user cancelled. The CSV is built only after the choice, so it holds
    // what the plot shows by then, including a Refresh made while the file dialog was open.
    const QString path = AskFileName ? AskFileName() : QString();
    if (path.isEmpty())
        return;
    QString reason;
    if (!platform::WriteFileSafely(path, ShownCsv(), &reason))
        QMessageBox::warning(this, windowTitle(), tr("Unable to write to %1\n%2").arg(path, reason));
}

} // namespace gaugeloft
