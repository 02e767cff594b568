#pragma once

// The alarm of a tile: a high and a low threshold in the unit the sensor is stated in (either
// may stay empty), a desktop notification or not, and a command to run when it is raised.

#include "dashboard/tilealarm.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace gaugeloft {

class TAlarmForm : public QDialog {
    Q_OBJECT

public:
    explicit TAlarmForm(QWidget* parent = nullptr);
    void SetSensor(const QString& title, const QString& unit);
    void SetSettings(const AlarmSettings& settings);
    // The limits the hardware states, as text ("80.0 'C"; empty: none). With no threshold set,
    // the high one (else the critical one) is offered as the high threshold.
    void SetHardwareLimits(const QString& high, const QString& critical, std::optional<double> offeredHigh);
    // The settings as entered; valid once the dialog was accepted.
    AlarmSettings Settings() const;

    QLineEdit* HighBox() const { return m_high; }
    QLineEdit* LowBox() const { return m_low; }
    QCheckBox* NotifyBox() const { return m_notify; }
    QLineEdit* CommandBox() const { return m_command; }
    QPushButton* OkButton() const { return m_ok; }
    QLabel* ErrorLabel() const { return m_error; }
    QLabel* LimitsLabel() const { return m_limits; }

    // A number as the user typed it, in this locale's way or with a dot; empty is none.
    static bool ParseThreshold(const QString& text, std::optional<double>* value);

protected:
    void done(int result) override;

private:
    QLineEdit* m_high = nullptr;
    QLineEdit* m_low = nullptr;
    QLabel* m_highUnit = nullptr;
    QLabel* m_lowUnit = nullptr;
    QCheckBox* m_notify = nullptr;
    QLineEdit* m_command = nullptr;
    QLabel* m_limits = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_ok = nullptr;
};

} // namespace gaugeloft
