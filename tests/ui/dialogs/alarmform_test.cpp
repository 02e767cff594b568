// The alarm dialog: thresholds in the locale's way or with a dot, in the unit the window shows,
// either may stay empty, and what cannot be a threshold keeps the dialog open with the reason.

#include "ui/dialogs/alarmform.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

// The locale's decimal separator or a dot, never a group separator: "1.250" typed in German
// meant 1.25 V, not 1250.
TEST(AlarmForm, ReadsNumbersAsPeopleTypeThemInTheirLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale french(QLocale::French, QLocale::France);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        QLocale locale;
        QString text;
        bool ok;
        std::optional<double> value;
    };
    const Case cases[] = {
        {german, "", true, std::nullopt},
        {german, "  ", true, std::nullopt},
        {german, "85,5", true, 85.5},
        {german, "85.5", true, 85.5},
        {german, "1,25", true, 1.25},
        {german, "1.250", true, 1.25},
        {german, "1.250,5", false, std::nullopt},
        {german, "1 250", false, std::nullopt},
        {german, "-12", true, -12.0},
        {german, "abc", false, std::nullopt},
        {german, "1e99", false, std::nullopt},
        {german, "nan", false, std::nullopt},
        {french, "1,25", true, 1.25},
        {french, "1.25", true, 1.25},
        {french, "1" + french.groupSeparator() + "250", false, std::nullopt},
        {french, "1\u00A0250", false, std::nullopt},
        {french, "1 250", false, std::nullopt},
        {english, "1.25", true, 1.25},
        {english, "1,250", false, std::nullopt},
        {english, "1,25", false, std::nullopt},
        {english, " 85 ", true, 85.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.locale.name() + " '" + c.text + "'").toStdString());
        std::optional<double> value = -1.0;
        EXPECT_EQ(TAlarmForm::ParseThreshold(c.text, &value, c.locale), c.ok);
        EXPECT_EQ(value, c.value);
    }

    // the dialog reads in the user's locale and shows numbers it reads back
    const QLocale before;
    QLocale::setDefault(german);
    std::optional<double> value;
    EXPECT_TRUE(TAlarmForm::ParseThreshold(QStringLiteral("1.250"), &value));
    EXPECT_EQ(value, 1.25);
    TAlarmForm form;
    form.SetSensor(QStringLiteral("Fan"), QStringLiteral("RPM"));
    form.SetSettings({1250.5, 300.0, ThresholdUnit::Stated, false, {}});
    EXPECT_EQ(form.HighBox()->text(), QStringLiteral("1250,5")) << "no group separator";
    form.LowBox()->setText(QStringLiteral("300,5"));  // both boxes are read again
    const AlarmSettings settings = form.Settings();
    QLocale::setDefault(before);
    EXPECT_EQ(settings.High, 1250.5);
    EXPECT_EQ(settings.Low, 300.5);
}

TEST(AlarmForm, KeepsTheSettingsAndRefusesWhatCannotBeAThreshold)
{
    TAlarmForm form;
    form.SetSensor(QStringLiteral("CPU Package"), QStringLiteral("'C"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Alarm of CPU Package"));
    const AlarmSettings settings {85.0, 20.0, ThresholdUnit::Celsius, true, QStringLiteral("notify-send \"hot\"")};
    form.SetSettings(settings);
    EXPECT_EQ(form.Settings(), settings);

    form.show();
    form.HighBox()->setText(QStringLiteral("10"));
    form.OkButton()->click();
    EXPECT_TRUE(form.isVisible()) << "high below low";
    EXPECT_EQ(form.ErrorLabel()->text(), QStringLiteral("The high threshold must be above the low one."));
    form.LowBox()->setText(QStringLiteral("warm"));
    form.OkButton()->click();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.ErrorLabel()->text(), QStringLiteral("The low threshold is not a number: warm"));
    form.LowBox()->clear();
    form.NotifyBox()->setChecked(false);
    form.OkButton()->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.Settings(), (AlarmSettings {10.0, {}, ThresholdUnit::Celsius, false, QStringLiteral("notify-send \"hot\"")}));
}

// The hardware's limits are named; with no threshold set the high limit (else the critical one)
// is offered as the high threshold, and a threshold the user set stays as it is.
TEST(AlarmForm, NamesTheHardwaresLimitsAndOffersOneAsTheHighThreshold)
{
    struct Case {
        const char* what;
        AlarmSettings settings;
        const char* high;
        const char* critical;
        std::optional<double> offered;
        const char* highBox;
        const char* limits; // nullptr: the line is hidden
    };
    const Case cases[] = {
        {"both limits", {}, "80.0 'C", "100.0 'C", 80.0, "80", "The hardware's limits: high 80.0 'C, critical 100.0 'C."},
        {"critical only", {}, "", "105.0 'C", 105.0, "105", "The hardware's limits: critical 105.0 'C."},
        {"a threshold set", {90.0, {}, ThresholdUnit::Celsius, false, {}}, "80.0 'C", "100.0 'C", 80.0, "90",
         "The hardware's limits: high 80.0 'C, critical 100.0 'C."},
        {"only a low threshold set", {{}, 10.0, ThresholdUnit::Celsius, false, {}}, "80.0 'C", "", 80.0, "",
         "The hardware's limits: high 80.0 'C."},
        {"no limits", {}, "", "", std::nullopt, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAlarmForm form;
        form.SetSensor(QStringLiteral("CPU Package"), QStringLiteral("'C"));
        form.SetSettings(c.settings);
        form.SetHardwareLimits(QString::fromUtf8(c.high), QString::fromUtf8(c.critical), c.offered);
        EXPECT_EQ(form.HighBox()->text(), QString::fromUtf8(c.highBox));
        EXPECT_EQ(form.LimitsLabel()->isVisibleTo(&form), c.limits != nullptr);
        if (c.limits) {
            EXPECT_EQ(form.LimitsLabel()->text(), QString::fromUtf8(c.limits));
        }
    }
}

// A temperature's thresholds are shown and entered in the unit the window shows it in, and kept
// with that unit; thresholds the user left alone come back exactly as they were given.
TEST(AlarmForm, ThresholdsInTheUnitTheWindowShows)
{
    const QString celsius = QStringLiteral("'C"), fahrenheit = QStringLiteral("'F");
    struct Case {
        const char* what;
        QString statedUnit;  // of the sensor's readings; empty: the sensor is not there
        AlarmSettings given;
        const char* highShown;
        const char* lowShown;
        QString unitShown;
        const char* highTyped;  // nullptr: left alone
        AlarmSettings expected;
    };
    const Case cases[] = {
        {"Celsius in a window in Fahrenheit", fahrenheit, {85.0, {}, ThresholdUnit::Celsius, true, {}}, "185", "",
         fahrenheit, nullptr, {85.0, {}, ThresholdUnit::Celsius, true, {}}},
        {"typed in Fahrenheit", fahrenheit, {85.0, {}, ThresholdUnit::Celsius, true, {}}, "185", "", fahrenheit, "190",
         {190.0, {}, ThresholdUnit::Fahrenheit, true, {}}},
        {"Fahrenheit in a window in Celsius", celsius, {185.0, 14.0, ThresholdUnit::Fahrenheit, false, {}}, "85",
         "-10", celsius, nullptr, {185.0, 14.0, ThresholdUnit::Fahrenheit, false, {}}},
        {"one typed, the other converted", celsius, {185.0, 14.0, ThresholdUnit::Fahrenheit, false, {}}, "85", "-10",
         celsius, "90", {90.0, -10.0, ThresholdUnit::Celsius, false, {}}},
        {"shown to the hundredth", fahrenheit, {85.3, {}, ThresholdUnit::Celsius, false, {}}, "185.54", "",
         fahrenheit, nullptr, {85.3, {}, ThresholdUnit::Celsius, false, {}}},
        {"a voltage", QStringLiteral("V"), {1.25, 1.0, ThresholdUnit::Stated, false, {}}, "1.25", "1",
         QStringLiteral("V"), "1.3", {1.3, 1.0, ThresholdUnit::Stated, false, {}}},
        {"a new threshold of a temperature", fahrenheit, {}, "", "", fahrenheit, "200",
         {200.0, {}, ThresholdUnit::Fahrenheit, false, {}}},
        {"the sensor not there: in their own unit", QString(), {85.0, {}, ThresholdUnit::Celsius, false, {}}, "85",
         "", celsius, "86", {86.0, {}, ThresholdUnit::Celsius, false, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAlarmForm form;
        form.SetSensor(QStringLiteral("CPU Package"), c.statedUnit);
        form.SetSettings(c.given);
        EXPECT_EQ(form.HighBox()->text().toStdString(), c.highShown);
        EXPECT_EQ(form.LowBox()->text().toStdString(), c.lowShown);
        EXPECT_EQ(form.HighUnitLabel()->text(), c.unitShown);
        if (c.highTyped)
            form.HighBox()->setText(QString::fromUtf8(c.highTyped));
        form.show();
        form.OkButton()->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        const AlarmSettings settings = form.Settings();
        EXPECT_EQ(settings.High, c.expected.High);
        EXPECT_EQ(settings.Low, c.expected.Low);
        EXPECT_EQ(int(settings.Unit), int(c.expected.Unit));
        EXPECT_EQ(settings, c.expected);
    }
}

// The labels carry their mnemonics: each has its box as buddy, so Alt+H and Alt+L go there.
TEST(AlarmForm, AltHAndAltLReachTheThresholdBoxes)
{
    TAlarmForm form;
    EXPECT_EQ(form.HighLabel()->text(), QStringLiteral("&High:"));
    EXPECT_EQ(form.HighLabel()->buddy(), form.HighBox());
    EXPECT_EQ(form.LowLabel()->text(), QStringLiteral("&Low:"));
    EXPECT_EQ(form.LowLabel()->buddy(), form.LowBox());
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.CommandBox()->setFocus();
    QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(form.LowBox()->hasFocus());
    QTest::keyClick(&form, Qt::Key_H, Qt::AltModifier);
    EXPECT_TRUE(form.HighBox()->hasFocus());
    // with a buddy the ampersand is a mnemonic, not drawn: the label is as wide as "High:"
    QLabel plain(QStringLiteral("High:"));
    plain.setFont(form.HighLabel()->font());
    EXPECT_EQ(form.HighLabel()->sizeHint().width(), plain.sizeHint().width());
}

} // namespace
} // namespace gaugeloft
