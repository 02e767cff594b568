/*
 * Drives the main window through its Options dialog and checks what takes effect at OK and that
 * Cancel leaves things as they were. WithOptions joins an options form and a settings store to the
 * window, and OkWith() stands in for the modal run with a callback that edits the form and clicks
 * OK. The tests then read the window, its theme and the provider state, and count the detected
 * signal to see whether a choice led to a new detection. The last two tests follow notices that
 * reach the user later, through the event loop.
 */
#include "ui/mainwindow/mainform.h"

#include "ui/mainwindow/mainformfixture.h"
#include "ui/dialogs/optionsform.h"
#include "support/scopedenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

namespace gaugeloft {
namespace {

constexpr char kConfigVar[] = "XDG_CONFIG_HOME";

// The window with its Options dialog over a settings store in a temporary config folder.
struct WithOptions : MainFormFixture {
    WithOptions()
        : MainFormFixture(Example("desktop.json"))
        , config(kConfigVar, folder.filePath(QStringLiteral("xdg")).toUtf8())
    {
        // Members are initialized before the constructor body, so the variable is already set
        // here. Asked for earlier, the default path could point into the real user's config
        // folder.
        store = std::make_unique<platform::SettingsStore>(platform::SettingsStore::DefaultPath());
        options = new TOptionsForm(*store, QStringLiteral("/opt/gaugeloft/bin/gaugeloft"), &window);
        // Answers yes to a provider change at once, so no prompt holds up a test.
        options->ConfirmProviderChange = [](const QString&, const QPoint&) { return true; };
        options->LoadSettings();
        window.SetOptionsForm(options);
        QObject::connect(&window, &TMainForm::detected, [this] { ++detections; });
        window.Timer1Timer();
        // The first tick detects on its own. Zeroing the counter after it leaves each test
        // counting just what its own steps cause.
        detections = 0;
    }
    // Opens the Options dialog, lets `change` set it, and presses OK.
    void OkWith(const std::function<void(TOptionsForm&)>& change)
    {
        // `change` is held by reference, which works because SpeedButton8Click() runs the callback
        // before OkWith() returns. The callback stays installed afterwards, so a later opening
        // needs a new one first, as each OkWith() call and the Cancel test provide.
        desktop.execDialog = [&](QDialog&) {
            options->show();
            change(*options);
            options->OkButton()->click();
            return options->result();
        };
        window.SpeedButton8Click();
    }
    QStringList Ids()
    {
        // Ids are listed in tile order, so comparing two lists checks the arrangement as well as
        // the set.
        QStringList ids;
        for (int i = 0; i < window.Tiles().Count(); ++i)
            ids << window.Tiles().At(i).SensorId;
        return ids;
    }

    testing::ScopedEnv config;
    std::unique_ptr<platform::SettingsStore> store;
    TOptionsForm* options = nullptr;
    int detections = 0;
};

TEST(MainFormOptions, StartupTakesTheStoredOptionsAndTheFirstOkAlwaysDetects)
{
    WithOptions f;
    EXPECT_EQ(Timer3(f.window).interval(), 40);
    EXPECT_FALSE(f.window.KeepInTray);
    EXPECT_EQ(f.provider.CurrentProvider, 0);

    f.OkWith([](TOptionsForm&) {});
    EXPECT_EQ(f.detections, 1);  // the first OK of a run
    f.OkWith([](TOptionsForm&) {});
    EXPECT_EQ(f.detections, 1);  // nothing changed: nothing reloaded

    // A new rate costs one detection, taking the count from 1 to 2, and moves the interval from 40
    // to 100.
    f.OkWith([](TOptionsForm& o) { o.RateList()->setCurrentIndex(1); });
    EXPECT_EQ(f.detections, 2);
    EXPECT_EQ(Timer3(f.window).interval(), 100);

    // These two boxes reach the window and the poll without a detection, so the count is still 2.
    f.OkWith([](TOptionsForm& o) {
        o.KeepInTrayBox()->setChecked(true);
        o.FahrenheitBox()->setChecked(true);
    });
    EXPECT_TRUE(f.window.KeepInTray);
    EXPECT_TRUE(f.window.Poll().ShowFahrenheit);
    EXPECT_EQ(f.detections, 2);
}

TEST(MainFormOptions, ThemeChoicesApplyInOrder)
{
    WithOptions f;
    ASSERT_TRUE(f.window.Theme().AutoSwitch());
    // Turning switching off by its button falls back to Light, as the theme tests show. Gray must
    // therefore be applied after that step, or the fallback could replace it.
    f.OkWith([](TOptionsForm& o) {
        o.AutoThemeBox()->setChecked(false);
        o.GrayRadio()->setChecked(true);
    });
    EXPECT_FALSE(f.window.Theme().AutoSwitch());
    EXPECT_EQ(f.window.Theme().CurrentTheme, thGray);
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Gaugeloft"));

    f.OkWith([](TOptionsForm& o) { o.AutoThemeBox()->setChecked(true); });
    EXPECT_TRUE(f.window.Theme().AutoSwitch());
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("Gaugeloft - [Time Sync Theme]"));
}

TEST(MainFormOptions, SwitchingTheProviderAndBackBringsItsTilesBack)
{
    WithOptions f;
    f.window.FillDemoTiles(3);
    const QStringList first = f.Ids();
    // Saved before the switch, so provider 0 has a stored set of tiles to return to.
    ASSERT_TRUE(f.window.SaveDashboard());

    f.OkWith([](TOptionsForm& o) { o.ProviderList()->setCurrentIndex(1); });
    EXPECT_EQ(f.provider.CurrentProvider, 1);
    ASSERT_EQ(f.window.Tiles().Count(), 1);  // no tiles of its own: one empty tile
    EXPECT_TRUE(f.window.Tiles().At(0).IsEmpty());

    f.OkWith([](TOptionsForm& o) { o.ProviderList()->setCurrentIndex(0); });
    EXPECT_EQ(f.provider.CurrentProvider, 0);
    EXPECT_EQ(f.Ids(), first);
}

// A remote provider's new address reaches the provider state at OK, whichever provider is in use.
TEST(MainFormOptions, AnAddressChangeReachesTheProvider)
{
    WithOptions f;
    EXPECT_EQ(f.provider.ProviderAddress(1), "http://localhost:8085/");
    EXPECT_EQ(f.provider.ProviderAddress(2), "http://localhost:9090/");
    f.OkWith([](TOptionsForm& o) {
        o.ProviderList()->setCurrentIndex(2);
        o.AddressBox()->setText("http://fleet.lan:9090/prometheus/");
        // setText() does not emit textEdited, which Qt keeps for typing, so the signal is sent by
        // hand to make the form see a user's edit.
        Q_EMIT o.AddressBox()->textEdited(o.AddressBox()->text());
    });
    EXPECT_EQ(f.provider.CurrentProvider, 2);
    EXPECT_EQ(f.provider.ProviderAddress(2), "http://fleet.lan:9090/prometheus/");
    // The edit belongs to the provider selected in the list, so the other remote address keeps its
    // value.
    EXPECT_EQ(f.provider.ProviderAddress(1), "http://localhost:8085/");
}

TEST(MainFormOptions, CancelChangesNothing)
{
    WithOptions f;
    f.desktop.execDialog = [&](QDialog&) {
        f.options->show();
        f.options->ProviderList()->setCurrentIndex(1);
        f.options->KeepInTrayBox()->setChecked(true);
        f.options->reject();
        return f.options->result();
    };
    f.window.SpeedButton8Click();
    EXPECT_EQ(f.provider.CurrentProvider, 0);
    EXPECT_FALSE(f.window.KeepInTray);
    // The first OK of a run detects even with nothing changed. Cancel must not, so the count stays
    // at 0.
    EXPECT_EQ(f.detections, 0);
}

// A settings file found unreadable at start is told of once the window is up, not only when
// the Options dialog closes, and once.
TEST(MainFormOptions, UnreadableSettingsAreToldOfOnceTheWindowIsUp)
{
    MainFormFixture f(Example("desktop.json"));
    QStringList shown;
    f.desktop.showError = [&](const QString& text) { shown << text; };
    QString notice = QStringLiteral("The settings file could not be read.");
    // The exchange hands the text over on the first call and leaves nothing behind for a later
    // one.
    f.window.SetSettingsNotice([&] { return std::exchange(notice, QString()); });
    EXPECT_TRUE(shown.isEmpty()) << "not before the window is up";
    f.window.Timer1Timer();  // detects and shows the window
    ASSERT_TRUE(f.window.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
    EXPECT_EQ(shown, QStringList{QStringLiteral("The settings file could not be read.")});
    // Showing the window a second time must not repeat the notice. processEvents() lets anything
    // queued by show() come out before the count is checked.
    f.window.hide();
    f.window.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(shown.size(), 1) << "once";
}

// What a source finds that the user can put right is told after the poll, once per text.
TEST(MainFormOptions, ASourcesNoticeIsToldOnceAfterThePoll)
{
    MainFormFixture f(Example("desktop.json"));
    QStringList shown;
    f.desktop.showError = [&](const QString& text) { shown << text; };
    const QString broken = QStringLiteral("The lm-sensors configuration file /etc/sensors.d/board.conf, line 3, "
                                          "could not be read (syntax error). The sensors are shown without it.");
    f.window.ShowSourceNotice(broken);
    EXPECT_TRUE(shown.isEmpty()) << "not from inside the poll that found it";
    // The same text arrives again while the first is still waiting to be shown, and the two must
    // end as one message.
    f.window.ShowSourceNotice(broken);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QStringList{broken}) << "once";
}

} // namespace
} // namespace gaugeloft
