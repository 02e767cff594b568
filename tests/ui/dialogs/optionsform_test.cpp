/*
 * Exercises the options dialog against a settings store and an autostart entry that both live in a
 * temporary config directory. Most tests build a Sandbox, seed the store or the entry, fill the
 * controls with show() or LoadSettings(), work the widgets, press a button, and then compare
 * dialog, store and entry. The Sandbox hooks record questions, opened pages and error texts, so no
 * message window holds up a test. Seeding has to come before the load, and CurrentProvider has to
 * be set before OK, because choosing a provider that differs from it raises a question.
 */
#include "ui/dialogs/optionsform.h"

#include "platform/autostart.h"
#include "platform/nativepath.h"
#include "support/fullfilesystem.h"
#include "support/scopedenv.h"
#include "sensors/providertable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace gaugeloft {
namespace {

const QString kExe = QStringLiteral("/opt/gaugeloft/bin/gaugeloft");
const QString kKey = TOptionsForm::kSettingsKey;
constexpr char kConfigVar[] = "XDG_CONFIG_HOME";


// The store file and the autostart entry in a temporary config directory, and a dialog whose
// hooks record instead of opening windows.
struct Sandbox {
    // Names just the dialog, while the other members use the initialisers at their declarations.
    // C++ initialises members in declaration order, so the store is already built when the dialog
    // receives it here.
    explicit Sandbox(QWidget* parent = nullptr) : dialog(store, kExe, parent)
    {
        // The three hooks capture this, so a Sandbox has to stay where it was built; in a copy
        // they would still write to the first object. The answer is read when the question is
        // asked, which lets a test change it between two clicks on OK.
        dialog.ConfirmProviderChange = [this](const QString& text, const QPoint& topLeft) {
            questions.push_back(text);
            questionAt = topLeft;
            return answer;
        };
        dialog.OpenUrl = [this](const QUrl& url) { urls.push_back(url); };
        dialog.ShowError = [this](const QString& text) { errors.push_back(text); };
    }

    // Writes a minimal desktop entry with the given Exec value where the program looks for its
    // own, replacing one that is there. Call it before the dialog is shown, since showing is when
    // the autostart box is read. The ASSERT macros return from this helper alone: on failure the
    // calling test is marked failed but runs on.
    void WriteEntry(const QString& exec) const
    {
        const QString path = platform::AutostartPath();
        // Stops before anything is written if the config override did not take effect; otherwise
        // the test could overwrite the autostart entry of the user who runs it.
        ASSERT_TRUE(path.startsWith(dir.path()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Desktop Entry]\nType=Application\nName=Gaugeloft\nExec=" + exec.toUtf8() + "\n");
    }

    // Reads a number straight from the store, past the dialog, so a test sees what was saved and
    // not what a control shows. A missing value and one of another type both give nullopt, which
    // compares unequal to any number, 0 included.
    std::optional<std::uint32_t> Stored(const QString& name) const
    {
        const std::optional<platform::SettingsValue> value = store.Read(kKey, name);
        if (!value || value->Type != platform::SettingsType::DWord)
            return std::nullopt;
        return value->Number;
    }

    // The order of these members matters. The directory must exist before the environment variable
    // can name it, the variable must be set before DefaultPath() is evaluated, and the dialog
    // needs the store. Destruction runs backwards, so the dialog goes first and the directory is
    // removed last.
    QTemporaryDir dir;
    testing::ScopedEnv home{kConfigVar, dir.path().toUtf8()};
    platform::SettingsStore store{platform::SettingsStore::DefaultPath()};
    TOptionsForm dialog;
    // What the confirmation hook returns: true lets a provider change go on, false refuses it.
    bool answer = true;
    std::vector<QString> questions;
    QPoint questionAt;
    std::vector<QUrl> urls;
    std::vector<QString> errors;
};

// The check boxes expected to be off on a first run. The autostart box is not among them, because
// its state follows the desktop entry and not the store.
std::vector<QCheckBox*> OptionBoxes(const TOptionsForm& d)
{
    return {d.TaskbarBox(), d.ReminderBox(), d.KeepInTrayBox(), d.FahrenheitBox(),
            d.WebUpdateBox(), d.RefresherBox()};
}

TEST(OptionsForm, ControlsAndAccessibility)
{
    Sandbox s;
    TOptionsForm& d = s.dialog;
    EXPECT_EQ(d.windowTitle(), "Options");
    ASSERT_EQ(d.Tabs()->count(), 2);
    EXPECT_EQ(d.Tabs()->tabText(0), "General");
    EXPECT_EQ(d.Tabs()->tabText(1), "Advanced");
    EXPECT_EQ(d.ColorThemeGroup()->title(), "Color Theme");
    EXPECT_TRUE(d.DarkRadio()->isChecked());
    // The comparison includes the ampersand, so moving a mnemonic to another letter fails here
    // just as a changed wording does.
    EXPECT_EQ(d.AutostartBox()->text(), "Load Dashboard application at log&in");
    EXPECT_EQ(d.RefresherBox()->text(), "Use the &refresher interface for data caching");
    EXPECT_EQ(d.ReminderBox()->text(), "Show a reminder &Balloon Tip when minimized");
    // Fatal on purpose: the loop below uses the same count to index the provider table and the
    // list.
    ASSERT_EQ(d.ProviderList()->count(), kProviderCount);
    for (int i = 0; i < kProviderCount; ++i)
        EXPECT_EQ(d.ProviderList()->itemText(i), kProviders[i].listText);
    ASSERT_EQ(d.RateList()->count(), 3);
    EXPECT_EQ(d.RateList()->itemText(1), "10 - Balanced mode");
    EXPECT_TRUE(d.OkButton()->isDefault());
    EXPECT_EQ(d.CancelButton()->text(), "&Cancel");

    // Every button has a mnemonic or a name; every list a buddy label.
    for (QAbstractButton* button : d.findChildren<QAbstractButton*>()) {
        if (qobject_cast<QTabBar*>(button->parentWidget()))
            continue;  // the tab bar's scroll arrows
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_TRUE(button->text().contains('&') || !button->accessibleName().isEmpty());
    }
    for (QComboBox* list : {d.ProviderList(), d.RateList()}) {
        // One label is enough, but it has to do both: carry a mnemonic and have this list as its
        // buddy. Qt moves the focus to the buddy when the mnemonic is pressed.
        bool labelled = false;
        for (QLabel* label : d.findChildren<QLabel*>())
            labelled = labelled || (label->buddy() == list && label->text().contains('&'));
        EXPECT_TRUE(labelled);
    }

    d.show();
    EXPECT_EQ(d.minimumSize(), d.maximumSize());  // fixed size
    // QWidget::focusWidget() gives the child that would take the focus within this window, so the
    // check holds even when the window manager has not activated the dialog.
    EXPECT_EQ(d.focusWidget(), d.AutoThemeBox());
    EXPECT_TRUE(d.ColorThemeGroup()->isAncestorOf(d.focusWidget()));
    // Tab order follows the layout.
    const std::vector<QWidget*> order = {d.AutoThemeBox(), d.DarkRadio(), d.GrayRadio(),
                                         d.LightRadio(), d.AutostartBox(), d.TaskbarBox()};
    // Each widget must directly follow the one before it. The chain also holds widgets that Tab
    // skips, so even a new label created between two of these breaks the test.
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_EQ(order[i - 1]->nextInFocusChain(), order[i]) << i;
}

TEST(OptionsForm, FirstRunWithoutSettingsKey)
{
    // The store stays empty in both rounds and only the desktop entry differs, which shows that
    // the autostart box follows the entry while the other controls do not.
    for (const bool entry : {false, true}) {
        SCOPED_TRACE(entry);
        Sandbox s;
        if (entry)
            s.WriteEntry(kExe);
        // Leaves the second tab selected, so that index 0 after show() proves the dialog returns
        // to its first tab.
        s.dialog.Tabs()->setCurrentIndex(1);
        s.dialog.show();
        EXPECT_EQ(s.dialog.Tabs()->currentIndex(), 0);
        EXPECT_EQ(s.dialog.AutostartBox()->isChecked(), entry);
        // Without the settings key these boxes are all off. That differs from a key that exists
        // but lacks values, where the reminder, web update and tray boxes come up on;
        // MissingValuesTakeTheirDefaults covers that case.
        for (QCheckBox* box : OptionBoxes(s.dialog))
            EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
        EXPECT_EQ(s.dialog.ProviderList()->currentIndex(), 0);
        EXPECT_EQ(s.dialog.RateList()->currentIndex(), 2);
        // The interval belongs to the rate list: index 0 gives 200, index 1 gives 100 and index 2,
        // the default, gives 40.
        EXPECT_EQ(s.dialog.AnimationInterval(), 40);
        EXPECT_FALSE(s.dialog.StartupCheck);
        EXPECT_FALSE(s.dialog.HideInTaskbar());
        EXPECT_FALSE(s.dialog.ShowReminder());
        EXPECT_TRUE(s.dialog.DarkRadio()->isChecked());
        EXPECT_FALSE(s.store.KeyExists(kKey));  // showing writes nothing
    }
}

TEST(OptionsForm, MissingValuesTakeTheirDefaults)
{
    Sandbox s;
    // Writing any value creates the key, and from then on each absent value takes its own default
    // instead of the first-run state.
    s.store.WriteDWord(kKey, "Hide in Taskbar", 1);
    s.store.WriteDWord(kKey, "Show Fahrenheit", 7);  // any non-zero is true
    s.dialog.LoadSettings();
    EXPECT_TRUE(s.dialog.TaskbarBox()->isChecked());
    EXPECT_TRUE(s.dialog.ReminderBox()->isChecked());
    EXPECT_TRUE(s.dialog.WebUpdateBox()->isChecked());
    EXPECT_TRUE(s.dialog.KeepInTrayBox()->isChecked());
    EXPECT_TRUE(s.dialog.FahrenheitBox()->isChecked());
    EXPECT_FALSE(s.dialog.RefresherBox()->isChecked());
    EXPECT_TRUE(s.dialog.HideInTaskbar());
    EXPECT_TRUE(s.dialog.ShowReminder());
    EXPECT_TRUE(s.dialog.StartupCheck);

    // StartupCheck comes from the first load only.
    s.store.WriteDWord(kKey, "Do Web Update", 0);
    // Despite its name the value holds whether the reminder is shown: 0 turns ShowReminder() off,
    // and 1 turns it on.
    s.store.WriteDWord(kKey, "Hide Reminder", 0);
    s.dialog.LoadSettings();
    EXPECT_FALSE(s.dialog.WebUpdateBox()->isChecked());
    EXPECT_FALSE(s.dialog.ShowReminder());
    EXPECT_TRUE(s.dialog.StartupCheck);
}

TEST(OptionsForm, ListIndicesOutsideTheListsAreIgnored)
{
    struct Case {
        std::uint32_t provider, rate;
        int expectedProvider, expectedInterval;
    };
    // Both lists have three entries, so 2 is the last valid index and 3 the first one outside.
    // 0xFFFFFFFF would turn into -1 as a signed int, which in a QComboBox means no selection; it
    // has to be ignored as well.
    const Case cases[] = {
        {0, 1, 0, 100},
        {1, 2, 1, 40},
        {2, 2, 2, 40},
        {3, 3, 1, 200},  // kept: provider 1, rate 0
        {0xFFFFFFFF, 0xFFFFFFFF, 1, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.provider << ' ' << c.rate);
        Sandbox s;
        s.store.WriteDWord(kKey, "WMI Provider", c.provider);
        s.store.WriteDWord(kKey, "Performance FPS", c.rate);
        // Start both lists away from their defaults, provider 0 and rate 2. A rejected index then
        // shows up as 1 and 200, which tells keeping the selection apart from falling back to the
        // default.
        s.dialog.ProviderList()->setCurrentIndex(1);
        s.dialog.RateList()->setCurrentIndex(0);
        s.dialog.LoadSettings();
        EXPECT_EQ(s.dialog.ProviderList()->currentIndex(), c.expectedProvider);
        EXPECT_EQ(s.dialog.AnimationInterval(), c.expectedInterval);
    }
}

// With the key present, a missing list value shows its default, not what an earlier opening left.
TEST(OptionsForm, MissingListValuesShowTheirDefaults)
{
    Sandbox s;
    s.store.WriteDWord(kKey, "Show Fahrenheit", 0);  // the key exists
    // Stands in for the selection of an earlier opening. Unlike an index out of range, which keeps
    // these, an absent value must replace them with 0 and 2.
    s.dialog.ProviderList()->setCurrentIndex(1);
    s.dialog.RateList()->setCurrentIndex(0);
    s.dialog.LoadSettings();
    EXPECT_EQ(s.dialog.ProviderList()->currentIndex(), 0);
    EXPECT_EQ(s.dialog.RateList()->currentIndex(), 2);
    EXPECT_EQ(s.dialog.AnimationInterval(), 40);
}

TEST(OptionsForm, ValueOfTheWrongTypeCountsAsMissing)
{
    Sandbox s;
    // The texts hold the opposite of the defaults: read as numbers they would clear the tray box
    // and select rate 1. The box staying on and the rate being 2 prove that the texts were not
    // converted.
    s.store.WriteString(kKey, "Keep in SysTray", "0");
    s.store.WriteString(kKey, "Performance FPS", "1");
    s.store.WriteDWord(kKey, "Show Fahrenheit", 1);  // read after the bad ones
    EXPECT_NO_THROW(s.dialog.LoadSettings());
    EXPECT_TRUE(s.dialog.KeepInTrayBox()->isChecked());
    EXPECT_EQ(s.dialog.RateList()->currentIndex(), 2);
    EXPECT_TRUE(s.dialog.FahrenheitBox()->isChecked());
    EXPECT_NO_THROW(s.dialog.show());
    EXPECT_TRUE(s.dialog.isVisible());
}

TEST(OptionsForm, OkWritesOrRemovesTheAutostartEntry)
{
    for (const bool enable : {false, true}) {
        SCOPED_TRACE(enable);
        Sandbox s;
        // An entry exists but starts another program. The box must show it as off, and OK still
        // acts on the file: unchecked removes it, checked replaces it with one that starts kExe.
        s.WriteEntry("/usr/local/bin/elsewhere");
        s.dialog.show();
        EXPECT_FALSE(s.dialog.AutostartBox()->isChecked());  // another program's path
        s.dialog.AutostartBox()->setChecked(enable);
        s.dialog.OkButton()->click();
        EXPECT_EQ(s.dialog.result(), QDialog::Accepted);
        EXPECT_EQ(QFileInfo::exists(platform::AutostartPath()), enable);
        // Existence alone would not do for the checked round, since the foreign entry was already
        // there. AutostartEnabled() also has to recognise this program's own path.
        EXPECT_EQ(platform::AutostartEnabled(kExe), enable);
    }
}

TEST(OptionsForm, ClosingRestoresTheLiveBoxes)
{
    // The two ways out without saving, the Cancel button and closing the window, must leave the
    // same state behind.
    const std::vector<std::function<void(TOptionsForm&)>> closers = {
        [](TOptionsForm& d) { d.CancelButton()->click(); },
        [](TOptionsForm& d) { d.close(); },
    };
    for (std::size_t i = 0; i < closers.size(); ++i) {
        SCOPED_TRACE(i);
        Sandbox s;
        // Opposite start values, so one click on each box turns one on and the other off, and the
        // restore is tested in both directions.
        s.store.WriteDWord(kKey, "Hide in Taskbar", 0);
        s.store.WriteDWord(kKey, "Hide Reminder", 1);
        s.dialog.show();
        s.dialog.TaskbarBox()->click();
        s.dialog.ReminderBox()->click();
        // The accessors give the loaded options and not the state of the boxes, so code that asks
        // while the dialog is open does not see an edit that may still be cancelled.
        EXPECT_FALSE(s.dialog.HideInTaskbar());  // not the clicked boxes
        EXPECT_TRUE(s.dialog.ShowReminder());
        closers[i](s.dialog);
        EXPECT_FALSE(s.dialog.isVisible());
        EXPECT_EQ(s.dialog.result(), QDialog::Rejected);
        // The boxes are back before the dialog is opened again. The second show() below then
        // checks that a fresh load agrees.
        EXPECT_FALSE(s.dialog.TaskbarBox()->isChecked());
        EXPECT_TRUE(s.dialog.ReminderBox()->isChecked());
        EXPECT_EQ(s.Stored("Hide in Taskbar"), 0u);
        s.dialog.show();
        EXPECT_FALSE(s.dialog.TaskbarBox()->isChecked());
        EXPECT_TRUE(s.dialog.ReminderBox()->isChecked());
    }
}

TEST(OptionsForm, ProviderChangeNeedsConfirmation)
{
    Sandbox s;
    // The provider in use. Selecting index 1 below makes the choice differ from it, and that is
    // what triggers the question on OK.
    s.dialog.CurrentProvider = 0;
    s.dialog.show();
    // A second change, which proves that a refused question holds back the autostart entry as well
    // as the store.
    s.dialog.AutostartBox()->setChecked(true);
    s.dialog.ProviderList()->setCurrentIndex(1);
    s.answer = false;
    s.dialog.OkButton()->click();
    ASSERT_EQ(s.questions.size(), 1u);
    EXPECT_EQ(s.questions[0], "Changing Monitoring Provider requires full reload.\n"
                              "Unsaved Dashboard changes will be lost. Continue?");
    // The question is placed relative to the dialog, 10 pixels left of its client area and 100
    // below its top, converted to screen coordinates.
    EXPECT_EQ(s.questionAt, s.dialog.mapToGlobal(QPoint(-10, 100)));
    EXPECT_TRUE(s.dialog.isVisible());
    EXPECT_NE(s.dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(s.store.KeyExists(kKey));
    EXPECT_FALSE(QFileInfo::exists(platform::AutostartPath()));

    // The edits outlived the refusal, so a second OK asks again and this time saves provider 1.
    s.answer = true;
    s.dialog.OkButton()->click();
    EXPECT_EQ(s.questions.size(), 2u);
    EXPECT_FALSE(s.dialog.isVisible());
    EXPECT_EQ(s.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(s.Stored("WMI Provider"), 1u);
}

TEST(OptionsForm, OkSavesEveryValue)
{
    struct Case {
        bool taskbar, reminder, webUpdate, refresher, keepInTray, fahrenheit;
        int provider, rate, interval;
        bool logReadings;
    };
    // The rows are opposites in every flag, so each box is saved once as 1 and once as 0. A box
    // that was ignored, or a value stuck at its default, fails in one of the two.
    const Case cases[] = {
        {true, false, true, false, true, false, 1, 0, 200, true},
        {false, true, false, true, false, true, 0, 1, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.provider);
        Sandbox s;
        // Matches the provider chosen below, so OK goes straight to saving; with another number
        // here the hook would record a question.
        s.dialog.CurrentProvider = c.provider;  // unchanged: no question
        s.dialog.show();
        s.dialog.TaskbarBox()->setChecked(c.taskbar);
        s.dialog.ReminderBox()->setChecked(c.reminder);
        s.dialog.WebUpdateBox()->setChecked(c.webUpdate);
        s.dialog.RefresherBox()->setChecked(c.refresher);
        s.dialog.KeepInTrayBox()->setChecked(c.keepInTray);
        s.dialog.FahrenheitBox()->setChecked(c.fahrenheit);
        s.dialog.LogReadingsBox()->setChecked(c.logReadings);
        s.dialog.ProviderList()->setCurrentIndex(c.provider);
        s.dialog.RateList()->setCurrentIndex(c.rate);
        s.dialog.OkButton()->click();
        EXPECT_TRUE(s.questions.empty());
        EXPECT_EQ(s.dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(s.dialog.isVisible());

        const std::pair<const char*, std::uint32_t> expected[] = {
            {"Hide in Taskbar", c.taskbar},   {"Hide Reminder", c.reminder},
            {"Do Web Update", c.webUpdate},   {"WMI refresher", c.refresher},
            {"Keep in SysTray", c.keepInTray}, {"Show Fahrenheit", c.fahrenheit},
            {"WMI Provider", std::uint32_t(c.provider)},
            {"Performance FPS", std::uint32_t(c.rate)}, {"Log Readings", c.logReadings},
        };
        // Stored() gives nullopt for a value that was never written, so an expected 0 is met by a
        // stored 0 and not by an absent value.
        for (const auto& [name, value] : expected)
            EXPECT_EQ(s.Stored(name), value) << name;
        // After OK the accessors must give the new options at once, without another load.
        EXPECT_EQ(s.dialog.HideInTaskbar(), c.taskbar);
        EXPECT_EQ(s.dialog.ShowReminder(), c.reminder);
        EXPECT_EQ(s.dialog.AnimationInterval(), c.interval);
    }
}

TEST(OptionsForm, FailedSaveShowsErrorAndStaysOpen)
{
    struct Case {
        bool storeFails;  // else the autostart directory cannot be made
        const char* message;
        const char* reason;
    };
    // The rows fail at different steps. In the first the autostart entry succeeds and the store
    // refuses its first value; in the second the entry itself fails and the store is left alone.
    const Case cases[] = {
        {true, "Failed to set data for 'Hide in Taskbar'", "disk full"},
        {false, "Failed to set data for 'Gaugeloft'", "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Sandbox s;
        if (c.storeFails) {
            // Replaces the store's write step, so the failure and its reason are the same on every
            // machine and no real disk has to be filled.
            s.store.Writer = [](const QString&, const QByteArray&, QString* error) {
                if (error)
                    *error = QStringLiteral("disk full");
                return false;
            };
        } else {
            // An ordinary file takes the place of the autostart folder, so creating the folder
            // fails with the system's own reason.
            QFile blocker(QFileInfo(platform::AutostartPath()).path());  // a file, not a folder
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        s.dialog.show();
        s.dialog.AutostartBox()->setChecked(true);
        s.dialog.TaskbarBox()->setChecked(true);
        s.dialog.OkButton()->click();
        ASSERT_EQ(s.errors.size(), 1u);
        // The message has two parts: its first line names the value that failed, and the text
        // after the line break ends with the reason.
        EXPECT_EQ(s.errors[0].section(u'\n', 0, 0), c.message);
        EXPECT_TRUE(s.errors[0].section(u'\n', 1).endsWith(c.reason)) << s.errors[0].toStdString();
        // When the store fails the entry has already been written, so the box stays checked; when
        // the entry fails the box goes back to off. Either way it matches what is on disk.
        EXPECT_EQ(s.dialog.AutostartBox()->isChecked(), c.storeFails);  // shown as it really is
        EXPECT_TRUE(s.dialog.isVisible());
        EXPECT_NE(s.dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(s.store.KeyExists(kKey));
        // A failed save must not change the options in use, although the taskbar box was checked.
        EXPECT_FALSE(s.dialog.HideInTaskbar());
    }
}

TEST(OptionsForm, AutomaticSwitchDisablesTheThemeRadios)
{
    Sandbox s;
    TOptionsForm& d = s.dialog;
    // Returns the state the three radios share, and records a failure when they differ, so each
    // call below checks all of them.
    const auto radiosEnabled = [&d] {
        const bool dark = d.DarkRadio()->isEnabled();
        EXPECT_EQ(d.GrayRadio()->isEnabled(), dark);
        EXPECT_EQ(d.LightRadio()->isEnabled(), dark);
        return dark;
    };
    {
        // With its signals blocked the box changes without telling the dialog, so the radios are
        // still enabled at first. That leaves show() as the one step that can disable them.
        const QSignalBlocker quiet(d.AutoThemeBox());
        d.AutoThemeBox()->setChecked(true);
    }
    EXPECT_TRUE(radiosEnabled());
    d.show();  // the rule is applied on showing
    EXPECT_FALSE(radiosEnabled());
    d.AutoThemeBox()->click();
    EXPECT_TRUE(radiosEnabled());
    d.AutoThemeBox()->click();
    EXPECT_FALSE(radiosEnabled());
}

TEST(OptionsForm, ShownCentredBelowTheParentTop)
{
    struct Case {
        int left, top, widthOverDialog, expectedOffset;
    };
    // The dialog's left edge is the parent's plus half the difference in width: 101 / 2 gives 50
    // and -3 / 2 gives -1, because integer division drops the fraction. Rounding down would give
    // -2 for a dialog wider than its parent.
    const Case cases[] = {
        {100, 200, 101, 50},
        {300, 40, -3, -1},  // halved toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.widthOverDialog);
        // Declared before the Sandbox so that it is destroyed after it. A QWidget deletes its
        // children, and the dialog is a member of the Sandbox; the other order would destroy it
        // twice.
        QWidget parent;
        Sandbox s(&parent);
        // Shown once so that its frame width is known; the parent's width is then derived from it.
        s.dialog.show();
        const int dialogWidth = s.dialog.frameGeometry().width();
        s.dialog.hide();
        parent.setGeometry(c.left, c.top, 400, 300);
        parent.show();
        // resize() sets the client width while the test reckons in outer widths, so the parent's
        // borders are measured here and taken off below.
        const int frameExtra = parent.frameGeometry().width() - parent.width();
        parent.resize(dialogWidth + c.widthOverDialog - frameExtra, 300);
        const QRect frame = parent.frameGeometry();
        ASSERT_EQ(frame.width(), dialogWidth + c.widthOverDialog);
        s.dialog.show();
        EXPECT_EQ(s.dialog.frameGeometry().topLeft(),
                  QPoint(frame.left() + c.expectedOffset, frame.top() + 50));
    }
}

TEST(OptionsForm, WebPageOpensTheProviderSite)
{
    const char* const pages[] = {
        "https://docs.kernel.org/hwmon/",
        "https://github.com/LibreHardwareMonitor/LibreHardwareMonitor",
        "https://prometheus.io/docs/guides/node-exporter/",
    };
    // Ties the table to the provider list: a provider added without a page here fails at once,
    // before the loop could read past the end of the array.
    ASSERT_EQ(std::size(pages), std::size_t(kProviderCount));
    Sandbox s;
    for (int i = 0; i < kProviderCount; ++i) {
        s.dialog.ProviderList()->setCurrentIndex(i);
        s.dialog.WebPageButton()->click();
        ASSERT_EQ(s.urls.size(), std::size_t(i + 1));
        EXPECT_EQ(s.urls.back(), QUrl(pages[i]));
    }
}

// Two copies of the program (or another program sharing the store) with their dialogs open at
// once: each OK writes what its user changed, and neither undoes the other.
TEST(OptionsForm, TwoWritersDoNotUndoEachOther)
{
    Sandbox a;
    for (const char* name : {"Hide in Taskbar", "Hide Reminder", "Do Web Update", "Use Refresher", "Keep in SysTray",
                             "Show Fahrenheit", "Provider", "Performance FPS"})
        a.store.WriteDWord(kKey, name, 0);
    // A second store object on the same file, standing in for another copy of the program. The two
    // share nothing in memory, so what one has saved reaches the other through the file alone.
    platform::SettingsStore sameFile(a.store.Path());
    TOptionsForm b(sameFile, kExe);
    b.ShowError = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
    // Both dialogs load before either saves. When b presses OK, its Fahrenheit box still shows the
    // old 0 while the file holds the 1 from a, and writing back everything it shows would undo
    // that change.
    a.dialog.show();
    b.show();

    a.dialog.FahrenheitBox()->setChecked(true);
    a.dialog.OkButton()->click();
    b.KeepInTrayBox()->setChecked(true);
    b.OkButton()->click();
    ASSERT_EQ(a.dialog.result(), QDialog::Accepted);
    ASSERT_EQ(b.result(), QDialog::Accepted);
    EXPECT_EQ(a.Stored("Show Fahrenheit"), 1u);
    EXPECT_EQ(a.Stored("Keep in SysTray"), 1u);

    // a value missing from the store is written even when its control was not touched
    ASSERT_TRUE(a.store.DeleteValue(kKey, "Performance FPS"));
    // Reopening shows rate 2 because the value is gone. OK writes it although nobody touched the
    // list; the stored 0 from above would have shown index 0.
    a.dialog.show();
    a.dialog.OkButton()->click();
    EXPECT_EQ(a.Stored("Performance FPS"), 2u);  // the default it showed
    EXPECT_EQ(a.Stored("Keep in SysTray"), 1u);
}

TEST(OptionsForm, FullDiskShowsTheReasonAndKeepsTheOptions)
{
    testing::FullFileSystem disk;
    ASSERT_TRUE(disk.Ready());
    SCOPED_TRACE(disk.Kind());
    // Puts the config directory on the small file system, and must precede the store, whose
    // default path is worked out from it.
    const testing::ScopedEnv config(kConfigVar, disk.Folder().toUtf8());
    platform::SettingsStore store(platform::SettingsStore::DefaultPath());
    TOptionsForm dialog(store, kExe);
    QStringList errors;
    dialog.ShowError = [&](const QString& text) { errors << text; };
    dialog.show();
    // With everything stored now, the second OK has a single change to write, so the error must
    // name Show Fahrenheit.
    dialog.OkButton()->click();  // the first OK writes every value
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'|').toStdString();
    QFile file(store.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();

    disk.Fill();
    dialog.show();
    dialog.FahrenheitBox()->setChecked(true);
    dialog.OkButton()->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], "Failed to set data for 'Show Fahrenheit'\n" + disk.ExpectedReason());
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared byte for byte: a save that fails for lack of space must leave the earlier file
    // whole, neither cut short nor emptied.
    EXPECT_EQ(file.readAll(), saved);
}

TEST(OptionsForm, AutostartForAPathTheDesktopCannotStartIsRefused)
{
    // Two paths are refused: one with a percent sign, which introduces a field code in an Exec
    // line, and one with the bytes FC DF, which are not valid UTF-8. The literal is split before
    // the e because a hex escape takes in every hex digit that follows, and would read it as part
    // of the number.
    for (const QString& exe : {QStringLiteral("/opt/50%/gaugeloft"), platform::PathFromNative("/opt/Gr\xfc\xdf" "e/gaugeloft")}) {
        Sandbox s;
        // Needs its own dialog because the Sandbox's is bound to kExe. The Sandbox still supplies
        // the store and the config directory.
        TOptionsForm dialog(s.store, exe);
        QStringList errors;
        dialog.ShowError = [&](const QString& text) { errors << text; };
        dialog.show();
        dialog.AutostartBox()->setChecked(true);
        dialog.OkButton()->click();
        ASSERT_EQ(errors.size(), 1);
        EXPECT_EQ(errors[0], "Failed to set data for 'Gaugeloft'\n" + platform::AutostartRefusal(exe)) << errors[0].toStdString();
        EXPECT_FALSE(dialog.AutostartBox()->isChecked());
        EXPECT_FALSE(QFileInfo::exists(platform::AutostartPath()));
        dialog.OkButton()->click();  // the box now says what is true: OK goes through
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// Without a browser the user is told, not only standard error.
TEST(OptionsForm, WebPageWithoutABrowserIsReported)
{
    Sandbox s;
    // A fresh dialog keeps its built-in way of opening a page; the Sandbox's own dialog has a hook
    // that just records the address, so nothing would fail there.
    TOptionsForm dialog(s.store, kExe);
    QStringList errors;
    dialog.ShowError = [&](const QString& text) { errors << text; };
    dialog.ProviderList()->setCurrentIndex(0);
    dialog.WebPageButton()->click();  // the offscreen platform opens nothing
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("https://docs.kernel.org/hwmon/")) << errors[0].toStdString();
    EXPECT_TRUE(errors[0].contains("could not be opened"));
}

} // namespace
} // namespace gaugeloft

namespace gaugeloft {
namespace {

// The counterpart of Sandbox::Stored() for text values: absent and wrongly typed values give
// nullopt, and an empty stored text is still a value.
std::optional<QString> StoredText(const Sandbox& s, const QString& name)
{
    const std::optional<platform::SettingsValue> value = s.store.Read(kKey, name);
    if (!value || value->Type != platform::SettingsType::String)
        return std::nullopt;
    return value->Text;
}

// Replaces the text with key presses, so the box reports it as a user's edit; setText() would not
// emit textEdited. An empty text leaves the box empty. The box must be enabled, as Qt does not
// pass keys to a disabled widget.
void Type(QLineEdit* box, const QString& text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Each remote provider keeps an address of its own; the box shows the selected one's and is
// off for this computer's provider.
TEST(OptionsForm, EachRemoteProviderHasItsAddress)
{
    Sandbox s;
    // Provider 1 is selected when OK is pressed, so with this no question comes up.
    s.dialog.CurrentProvider = 1;
    s.dialog.show();
    QLineEdit* box = s.dialog.AddressBox();
    EXPECT_EQ(box->accessibleName(), "Provider Address");
    s.dialog.ProviderList()->setCurrentIndex(0);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->text().isEmpty());
    s.dialog.ProviderList()->setCurrentIndex(2);
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(box->text(), "http://localhost:9090/");
    // Never confirmed while provider 2 is selected: the edit has to survive switching away and
    // back, and OK must save it although provider 1 is the one shown by then.
    Type(box, "http://fleet.lan:9090/");
    s.dialog.ProviderList()->setCurrentIndex(1);
    EXPECT_EQ(box->text(), "http://localhost:8085/");
    // The blanks around the address are typed on purpose; the stored text below has none.
    Type(box, "  http://gaming-pc:8085/ ");
    s.dialog.ProviderList()->setCurrentIndex(2);
    EXPECT_EQ(box->text(), "http://fleet.lan:9090/");
    s.dialog.ProviderList()->setCurrentIndex(1);
    s.dialog.OkButton()->click();
    ASSERT_EQ(s.dialog.result(), QDialog::Accepted);
    EXPECT_EQ(StoredText(s, "Provider Address #1"), "http://gaming-pc:8085/");
    EXPECT_EQ(StoredText(s, "Provider Address #2"), "http://fleet.lan:9090/");
    EXPECT_EQ(s.dialog.ProviderAddress(1), "http://gaming-pc:8085/");
    EXPECT_EQ(s.dialog.ProviderAddress(0), "");

    // read back by the next opening; a value of the wrong type is the default
    s.store.WriteDWord(kKey, "Provider Address #2", 7);
    s.dialog.show();
    EXPECT_EQ(box->text(), "http://gaming-pc:8085/");
    EXPECT_EQ(s.dialog.ProviderAddress(2), "http://localhost:9090/");
}

TEST(OptionsForm, AMalformedAddressIsRefusedAndNothingSaved)
{
    // In turn: no http scheme, a different scheme, no host, a user name and password inside the
    // address, and nothing at all.
    const char* const refused[] = {"gaming-pc:8085", "ftp://gaming-pc/", "http://", "http://me:pw@pc:8085/", ""};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        Sandbox s;
        s.dialog.CurrentProvider = 1;
        s.dialog.show();
        s.dialog.ProviderList()->setCurrentIndex(1);
        // A valid change alongside the bad address. That the key does not exist afterwards shows
        // the address is checked before anything is saved.
        s.dialog.FahrenheitBox()->setChecked(true);
        Type(s.dialog.AddressBox(), text);
        s.dialog.OkButton()->click();
        ASSERT_EQ(s.errors.size(), 1u);
        EXPECT_TRUE(s.errors[0].startsWith("The address of Libre Hardware Monitor (remote) cannot be used.\n"))
            << s.errors[0].toStdString();
        EXPECT_TRUE(s.dialog.isVisible());
        // The dialog brings up the second tab after the refusal; it was opened on the first.
        EXPECT_EQ(s.dialog.Tabs()->currentIndex(), 1);
        EXPECT_FALSE(s.store.KeyExists(kKey)) << "nothing saved";

        // Cancel forgets the edit
        s.dialog.CancelButton()->click();
        EXPECT_EQ(s.dialog.ProviderAddress(1), "http://localhost:8085/");
    }
}

// The refusal suggests the provider's own default address, not another provider's.
TEST(OptionsForm, TheRefusalSuggestsTheProvidersOwnAddress)
{
    // Both remote providers are tried because their defaults differ in the port, so a fixed
    // example in the message would fail for one of them.
    for (const auto& [provider, example] : {std::pair {1, "http://localhost:8085/"}, std::pair {2, "http://localhost:9090/"}}) {
        SCOPED_TRACE(provider);
        Sandbox s;
        s.dialog.CurrentProvider = provider;
        s.dialog.show();
        s.dialog.ProviderList()->setCurrentIndex(provider);
        Type(s.dialog.AddressBox(), "");
        s.dialog.OkButton()->click();
        ASSERT_EQ(s.errors.size(), 1u);
        EXPECT_TRUE(s.errors[0].endsWith(QStringLiteral("such as %1.").arg(QLatin1String(example)))) << s.errors[0].toStdString();
    }
}

} // namespace
} // namespace gaugeloft
