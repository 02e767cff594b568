#include "ui/dialogs/alarmform.h"

#include "ui/dialogs/dialogfont.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>

namespace gaugeloft {

namespace {

constexpr double kLargestThreshold = 1e15;

QString ThresholdText(const std::optional<double>& value)
{
    return value ? QLocale().toString(*value, 'g', QLocale::FloatingPointShortest) : QString();
}

} // namespace

bool TAlarmForm::ParseThreshold(const QString& text, std::optional<double>* value)
{
    const QString trimmed = text.trimmed();
    *value = std::nullopt;
    if (trimmed.isEmpty())
        return true;
    bool ok = false;
    double number = QLocale().toDouble(trimmed, &ok);
    if (!ok)
        number = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(number) || std::abs(number) > kLargestThreshold)
        return false;
    *value = number;
    return true;
}

TAlarmForm::TAlarmForm(QWidget* parent) : QDialog(parent)
{
    setFont(LayoutFont());
    setWindowTitle(tr("Alarm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    const auto withUnit = [this](QLineEdit*& box, QLabel*& unit) {
        box = new QLineEdit(this);
        box->setMaxLength(32);
        unit = new QLabel(this);
        auto* row = new QHBoxLayout;
        row->addWidget(box, 1);
        row->addWidget(unit);
        return row;
    };
    auto* form = new QFormLayout;
    form->addRow(tr("&High:"), withUnit(m_high, m_highUnit));
    form->addRow(tr("&Low:"), withUnit(m_low, m_lowUnit));
    m_notify = new QCheckBox(tr("Show a desktop &notification"), this);
    form->addRow(QString(), m_notify);
    m_command = new QLineEdit(this);
    m_command->setPlaceholderText(tr("none"));
    m_command->setToolTip(tr("A program and its arguments, run without a shell when the alarm is raised. "
                             "It finds the reading in GAUGELOFT_SENSOR, GAUGELOFT_VALUE, GAUGELOFT_UNIT, "
                             "GAUGELOFT_TEXT and GAUGELOFT_THRESHOLD."));
    form->addRow(tr("&Command:"), m_command);
    m_high->setAccessibleName(tr("High threshold"));
    m_low->setAccessibleName(tr("Low threshold"));
    m_command->setAccessibleName(tr("Command"));

    m_limits = new QLabel(this);
    m_limits->setWordWrap(true);
    m_limits->hide();
    m_error = new QLabel(this);
    m_error->setWordWrap(true);
    m_error->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_limits);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    m_high->setMinimumWidth(fontMetrics().averageCharWidth() * 14);
    m_command->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
}

void TAlarmForm::SetSensor(const QString& title, const QString& unit)
{
    setWindowTitle(tr("Alarm of %1").arg(title));
    m_highUnit->setText(unit);
    m_lowUnit->setText(unit);
}

void TAlarmForm::SetSettings(const AlarmSettings& settings)
{
    m_high->setText(ThresholdText(settings.High));
    m_low->setText(ThresholdText(settings.Low));
    m_notify->setChecked(settings.Notify);
    m_command->setText(settings.Command);
}

void TAlarmForm::SetHardwareLimits(const QString& high, const QString& critical, std::optional<double> offeredHigh)
{
    QStringList parts;
    if (!high.isEmpty())
        parts << tr("high %1").arg(high);
    if (!critical.isEmpty())
        parts << tr("critical %1").arg(critical);
    m_limits->setText(parts.isEmpty() ? QString() : tr("The hardware's limits: %1.").arg(parts.join(QStringLiteral(", "))));
    m_limits->setVisible(!parts.isEmpty());
    if (offeredHigh && m_high->text().trimmed().isEmpty() && m_low->text().trimmed().isEmpty())
        m_high->setText(ThresholdText(offeredHigh));
}

AlarmSettings TAlarmForm::Settings() const
{
    AlarmSettings settings;
    ParseThreshold(m_high->text(), &settings.High);
    ParseThreshold(m_low->text(), &settings.Low);
    settings.Notify = m_notify->isChecked();
    settings.Command = m_command->text().trimmed();
    return settings;
}

void TAlarmForm::done(int result)
{
    if (result == QDialog::Accepted) {
        std::optional<double> high, low;
        QString error;
        if (!ParseThreshold(m_high->text(), &high))
            error = tr("The high threshold is not a number: %1").arg(m_high->text().trimmed());
        else if (!ParseThreshold(m_low->text(), &low))
            error = tr("The low threshold is not a number: %1").arg(m_low->text().trimmed());
        else if (high && low && *high <= *low)
            error = tr("The high threshold must be above the low one.");
        if (!error.isEmpty()) {
            m_error->setText(error);
            m_error->show();
            (error.contains(tr("low threshold is")) ? m_low : m_high)->setFocus();
            return;
        }
    }
    QDialog::done(result);
}

} // namespace gaugeloft
