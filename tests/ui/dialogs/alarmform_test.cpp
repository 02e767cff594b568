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

} // namespace
} // namespace gaugeloft
