#pragma once

// The alarm of a tile: a high and a low threshold in the unit the window shows the sensor's
// readings in (either may stay empty), a desktop notification or not, and a command to run when
// it is raised.

#include "dashboard/tilealarm.h"

#include <QDialog>
#include <QLocale>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace gaugeloft {

class TAlarmForm : public QDialog {
    Q_OBJECT

public:
    explicit TAlarmForm(QWidget* parent = nullptr);
    // The sensor's title and the unit its readings are stated in ("'F", "V"; empty when the
    // sensor is not there). Before SetSettings.
    void SetSensor(const QString& title, const QString& unit);
    // A temperature's thresholds are shown converted to the unit its readings are shown in (in
    // their own unit while the sensor is not there); what the user types is in that unit.
    void SetSettings(const AlarmSettings& settings);
    // The limits the hardware states, as text ("80.0 'C"; empty: none), already in the shown
    // unit. With no threshold set, the high one (else the critical one) is offered as the high
    // threshold.
    void SetHardwareLimits(const QString& high, const QString& critical, std::optional<double> offeredHigh);
    // The settings as entered, valid once the dialog was accepted: thresholds the user typed are
    // in the shown unit; when neither threshold was changed they are exactly those given.
    AlarmSettings Settings() const;

    QLineEdit* HighBox() const { return m_high; }
    QLineEdit* LowBox() const { return m_low; }
    QLabel* HighLabel() const { return m_highLabel; }
    QLabel* LowLabel() const { return m_lowLabel; }
    QLabel* HighUnitLabel() const { return m_highUnit; }
    QCheckBox* NotifyBox() const { return m_notify; }
    QLineEdit* CommandBox() const { return m_command; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* ErrorLabel() const { return m_error; }
    QLabel* LimitsLabel() const { return m_limits; }

    // A number as people type it in `locale`: its decimal separator or a dot, never a group
    // separator ("1.250" in German is 1.25, "1.250,5" is no number); empty is none.
    static bool ParseThreshold(const QString& text, std::optional<double>* value, const QLocale& locale = QLocale());

protected:
    void done(int result) override;

private:
    bool ThresholdsEdited() const;

    QLineEdit* m_high = nullptr;
    QLineEdit* m_low = nullptr;
    QLabel* m_highLabel = nullptr;
    QLabel* m_lowLabel = nullptr;
    QLabel* m_highUnit = nullptr;
    QLabel* m_lowUnit = nullptr;
    QCheckBox* m_notify = nullptr;
    QLineEdit* m_command = nullptr;
    QLabel* m_limits = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_ok = nullptr;

    QString m_statedUnit;
    ThresholdUnit m_shownUnit = ThresholdUnit::Stated;
    AlarmSettings m_given;
    // The thresholds as the boxes showed them (an unchanged box keeps the given value exactly)
    QString m_givenHighText;
    QString m_givenLowText;
};

} // namespace gaugeloft
