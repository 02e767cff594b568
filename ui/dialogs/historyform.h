#pragma once

// The history window of a sensor: its readings of the last 5 minutes, hour or day as a plot
// (time along the bottom in local time, the value in the unit the window states the sensor in,
// temperatures in 'F when it shows Fahrenheit, the lowest-to-highest band where older readings
// were thinned to 10 seconds, the line broken where readings were missing, the alarm's
// thresholds as dashed lines), and "Export..." to save the shown range as CSV in that unit.

#include "dashboard/sensorhistory.h"
#include "dashboard/tilealarm.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <vector>

class QButtonGroup;
class QLabel;
class QPushButton;

namespace gaugeloft {

class TileWatch;

class HistoryPlot : public QWidget {
    Q_OBJECT

public:
    explicit HistoryPlot(QWidget* parent = nullptr);
    void SetData(std::vector<HistoryPoint> points, qint64 fromMs, qint64 toMs, QString unit, AlarmSettings alarm);
    const std::vector<HistoryPoint>& Points() const { return m_points; }
    // The thresholds as drawn, in the plot's unit.
    const AlarmSettings& Alarm() const { return m_alarm; }
    QSize sizeHint() const override { return {560, 260}; }
    QSize minimumSizeHint() const override { return {320, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<HistoryPoint> m_points;
    qint64 m_fromMs = 0;
    qint64 m_toMs = 1;
    QString m_unit;
    AlarmSettings m_alarm;
};

class THistoryForm : public QDialog {
    Q_OBJECT

public:
    static constexpr qint64 kSpans[] = {5 * 60'000LL, 3'600'000LL, 24 * 3'600'000LL};

    explicit THistoryForm(QWidget* parent = nullptr);
    void SetSensor(TileWatch* watch, const QString& sensorId, const QString& title);
    // Takes the readings again, up to `nowMs`.
    void Refresh(qint64 nowMs);
    void SetSpan(qint64 spanMs);
    qint64 Span() const { return m_spanMs; }
    HistoryPlot* Plot() const { return m_plot; }
    QPushButton* ExportButton() const { return m_export; }
    // The shown range as CSV: time, sensor, identifier, min, max, unit (the plot's unit).
    QByteArray ShownCsv() const;
    // Asks for a file and writes ShownCsv to it; replaceable for tests.
    std::function<QString()> AskFileName;

private:
    void Export();

    TileWatch* m_watch = nullptr;
    QString m_sensorId;
    QString m_title;
    QString m_unit;  // the unit the plot and the export state the readings in
    qint64 m_spanMs = kSpans[1];
    qint64 m_nowMs = 0;
    HistoryPlot* m_plot = nullptr;
    QLabel* m_note = nullptr;
    QButtonGroup* m_zoom = nullptr;
    QPushButton* m_export = nullptr;
};

} // namespace gaugeloft
