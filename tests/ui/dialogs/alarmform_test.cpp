// The alarm dialog: thresholds in the locale's way or with a dot, either may stay empty, and
// what cannot be a threshold keeps the dialog open with the reason.

#include "ui/dialogs/alarmform.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

TEST(AlarmForm, ReadsThresholdsInTheLocalesWayOrWithADot)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        const char* text;
        bool ok;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"", true, std::nullopt},       {"  ", true, std::nullopt}, {"85,5", true, 85.5}, {"85.5", true, 85.5},
        {"-12", true, -12.0},           {"abc", false, std::nullopt}, {"1e99", false, std::nullopt},
        {"nan", false, std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<double> value;
        EXPECT_EQ(TAlarmForm::ParseThreshold(QString::fromUtf8(c.text), &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    QLocale::setDefault(before);
}

TEST(AlarmForm, KeepsTheSettingsAndRefusesWhatCannotBeAThreshold)
{
    TAlarmForm form;
    form.SetSensor(QStringLiteral("CPU Package"), QStringLiteral("'C"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Alarm of CPU Package"));
    const AlarmSettings settings {85.0, 20.0, true, QStringLiteral("notify-send \"hot\"")};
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
    EXPECT_EQ(form.Settings(), (AlarmSettings {10.0, {}, false, QStringLiteral("notify-send \"hot\"")}));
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
        {"a threshold set", {90.0, {}, false, {}}, "80.0 'C", "100.0 'C", 80.0, "90",
         "The hardware's limits: high 80.0 'C, critical 100.0 'C."},
        {"only a low threshold set", {{}, 10.0, false, {}}, "80.0 'C", "", 80.0, "", "The hardware's limits: high 80.0 'C."},
        {"no limits", {}, "", "", std::nullopt, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAlarmForm form;
        form.SetSettings(c.settings);
        form.SetHardwareLimits(QString::fromUtf8(c.high), QString::fromUtf8(c.critical), c.offered);
        EXPECT_EQ(form.HighBox()->text(), QString::fromUtf8(c.highBox));
        EXPECT_EQ(form.LimitsLabel()->isVisibleTo(&form), c.limits != nullptr);
        if (c.limits) {
            EXPECT_EQ(form.LimitsLabel()->text(), QString::fromUtf8(c.limits));
        }
    }
}

} // namespace
} // namespace gaugeloft
