/*
 * Fills the alarm dialog from stored settings, checks the typed thresholds when the dialog is
 * accepted, and hands the settings back. The sensor's unit has to be set before the settings,
 * because it decides what the thresholds are converted to; the hardware limits come last, because
 * their offer depends on the boxes being empty. The texts first put into the two threshold boxes
 * are remembered, so thresholds left alone return exactly as given, not as rounded for display.
 * The same parser runs twice: to refuse bad input while the dialog is open, and again to read the
 * result.
 */
#include "ui/dialogs/alarmform.h"

#include "dashboard/thresholdunit.h"
#include "ui/dialogs/dialogfont.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <cmath>

namespace gaugeloft {

namespace {

// Bounds the magnitude in both directions; -1e15 and 1e15 themselves are still accepted.
constexpr double kLargestThreshold = 1e15;
// A threshold converted to another unit is shown to the hundredth: 85.3 'C is 185.54 'F, not
// 185.54000000000002.
constexpr double kConvertedSteps = 100;

QString ThresholdText(const std::optional<double>& value)
{
    if (!value)
        return QString();
    // no group separators: they would not be read back ("1.250" is 1.25)
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // The shortest form that reads back as the same double, so the box itself loses no precision.
    return locale.toString(*value, 'g', QLocale::FloatingPointShortest);
}

// Equal units skip the rounding, so 1.2345 V keeps its digits. A converted value is rounded:
// 20.123 'C is 68.2214 'F, times 100 gives 6822.14, which rounds to 6822 and shows as 68.22.
std::optional<double> Shown(const std::optional<double>& value, ThresholdUnit from, ThresholdUnit to)
{
    if (!value || from == to)
        return value;
    return std::round(ConvertThreshold(*value, from, to) * kConvertedSteps) / kConvertedSteps;
}

} // namespace

// Blank and refused text both leave the value empty; the return value tells them apart. The
// locale's reading goes first and the dot reading is the fallback, both refusing group separators:
// English "1,250" fails twice and is rejected instead of becoming 1250.
bool TAlarmForm::ParseThreshold(const QString& text, std::optional<double>* value, const QLocale& locale)
{
    const QString trimmed = text.trimmed();
    *value = std::nullopt;
    if (trimmed.isEmpty())
        return true;
    QLocale local = locale;
    local.setNumberOptions(local.numberOptions() | QLocale::RejectGroupSeparator);
    QLocale withDot = QLocale::c();
    withDot.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double number = local.toDouble(trimmed, &ok);
    if (!ok)
        number = withDot.toDouble(trimmed, &ok);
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

    // The boxes stand in a row with their unit, so their labels are given them as buddies here
    // (QFormLayout does that only for a field that is a widget).
    const auto withUnit = [this](QLabel*& label, const QString& text, QLineEdit*& box, QLabel*& unit) {
        // The references store the new widgets in the caller's members; the row has no owner until
        // addRow takes it.
        box = new QLineEdit(this);
        box->setMaxLength(32);
        label = new QLabel(text, this);
        label->setBuddy(box);
        unit = new QLabel(this);
        auto* row = new QHBoxLayout;
        row->addWidget(box, 1);
        row->addWidget(unit);
        return row;
    };
    auto* form = new QFormLayout;
    QHBoxLayout* highRow = withUnit(m_highLabel, tr("&High:"), m_high, m_highUnit);
    form->addRow(m_highLabel, highRow);
    QHBoxLayout* lowRow = withUnit(m_lowLabel, tr("&Low:"), m_low, m_lowUnit);
    form->addRow(m_lowLabel, lowRow);
    m_notify = new QCheckBox(tr("Show a desktop &notification"), this);
    form->addRow(QString(), m_notify);
    m_command = new QLineEdit(this);
    m_command->setPlaceholderText(tr("none"));
    m_command->setToolTip(tr("A program and its arguments, run without a shell when the alarm is raised. "
                             "It finds the alarm in GAUGELOFT_ALARM (high, low or no-reading), the tile in "
                             "GAUGELOFT_TILE, the computer in GAUGELOFT_MACHINE (empty for this one), the reading "
                             "in GAUGELOFT_SENSOR, GAUGELOFT_IDENTIFIER, GAUGELOFT_VALUE, GAUGELOFT_UNIT and "
                             "GAUGELOFT_TEXT, and the threshold in GAUGELOFT_THRESHOLD."));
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
    // accept() ends in the overridden done(), which checks the thresholds before the dialog may
    // close.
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
    m_statedUnit = unit;
}

void TAlarmForm::SetSettings(const AlarmSettings& settings)
{
    m_given = settings;
    const bool sensorKnown = !m_statedUnit.isEmpty();
    m_shownUnit = sensorKnown ? ThresholdUnitOfStated(m_statedUnit) : settings.Unit;
    const QString unit = sensorKnown ? m_statedUnit : ThresholdUnitText(settings.Unit);
    m_highUnit->setText(unit);
    m_lowUnit->setText(unit);
    // These texts are the baseline for ThresholdsEdited. A stored 20.123 'C shown as 68.22 'F
    // would come back slightly changed if it were parsed again, so untouched thresholds are taken
    // from m_given.
    m_givenHighText = ThresholdText(Shown(settings.High, settings.Unit, m_shownUnit));
    m_givenLowText = ThresholdText(Shown(settings.Low, settings.Unit, m_shownUnit));
    m_high->setText(m_givenHighText);
    m_low->setText(m_givenLowText);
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
    // m_givenHighText is not updated, so the offered value counts as an edit and is saved on OK
    // even if the user types nothing. A low threshold alone is enough to stop the offer.
    if (offeredHigh && m_high->text().trimmed().isEmpty() && m_low->text().trimmed().isEmpty())
        m_high->setText(ThresholdText(offeredHigh));
}

// Compares texts, not numbers: "80" retyped as "80.0" is an edit. One changed box makes Settings()
// read both, so the pair shares the shown unit.
bool TAlarmForm::ThresholdsEdited() const
{
    return m_high->text() != m_givenHighText || m_low->text() != m_givenLowText;
}

AlarmSettings TAlarmForm::Settings() const
{
    AlarmSettings settings;
    if (ThresholdsEdited()) {
        ParseThreshold(m_high->text(), &settings.High);
        ParseThreshold(m_low->text(), &settings.Low);
        // A unit means something only with a threshold, so inactive settings fall back to Stated.
        settings.Unit = settings.Active() ? m_shownUnit : ThresholdUnit::Stated;
    } else {
        settings.High = m_given.High;
        settings.Low = m_given.Low;
        settings.Unit = m_given.Unit;
    }
    settings.Notify = m_notify->isChecked();
    settings.Command = m_command->text().trimmed();
    return settings;
}

// Cancel skips the checks, so bad text does not keep the user in the dialog.
void TAlarmForm::done(int result)
{
    if (result == QDialog::Accepted) {
        std::optional<double> high, low;
        QString error;
        QLineEdit* wrong = m_high;
        if (!ParseThreshold(m_high->text(), &high)) {
            error = tr("The high threshold is not a number: %1").arg(m_high->text().trimmed());
        } else if (!ParseThreshold(m_low->text(), &low)) {
            error = tr("The low threshold is not a number: %1").arg(m_low->text().trimmed());
            wrong = m_low;
        } else if (high && low && *high <= *low) {
            // Equal values are refused too: 80 over 80 fails, 80 over 79.9 passes.
            error = tr("The high threshold must be above the low one.");
        }
        if (!error.isEmpty()) {
            m_error->setText(error);
            m_error->show();
            wrong->setFocus();
            // Returning without QDialog::done keeps the dialog open, with the focus in the box to
            // correct.
            return;
        }
    }
    QDialog::done(result);
}

} // namespace gaugeloft
