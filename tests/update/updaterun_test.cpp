/*
 * Runs complete update checks against a local nginx, with a recording view in place of windows.
 * Each test puts an index on the server, sets up the component and calls Execute, which reaches
 * RunUpdate through the component's Run callback. What happened is then read from the view's list
 * of calls, the list of announced steps and the component's results. The server is shared by the
 * whole suite, while the store, component, view and client are new for each test.
 */
#include "platform/settingsstore.h"
#include "update/updaterun.h"
#include "update/updatetexts.h"
#include "recordingview.h"
#include "support/scopedenv.h"
#include "support/webservers.h"

#include <gtest/gtest.h>

namespace gaugeloft::update {
namespace {

using testing::Nginx;
using testing::RecordingView;

class UpdateRunTest : public ::testing::Test {
protected:
    // The server is started once for all tests of the suite, not once for each.
    static void SetUpTestSuite() { s_nginx.Start(); }
    static void TearDownTestSuite() { s_nginx.Stop(); }
    void SetUp() override
    {
        // Skipping here in SetUp also keeps the test's body from running, so the bodies can use
        // s_server without a check.
        if (!s_server)
            GTEST_SKIP() << "nginx is installed by scripts/test";
        ASSERT_TRUE(s_server->Ready()) << s_server->Log().toStdString();
        component.UpdatesRoot = s_server->HttpRoot();
        component.SetIndexName(QStringLiteral("Tallyvane"));
        component.CurrentVersion = QStringLiteral("2.1.0.7");
        component.UseProxy = pmNone;
        component.Loaded({});
        // Execute comes back to this fixture here, so the run uses the test's own view and client.
        component.Run = [this](bool installed) { return RunUpdate(component, view, client, installed); };
        // Records each announced step as text and can refuse to go on. An empty target leaves two
        // blanks in a row, which the expected strings have to repeat.
        component.OnExecuteWork = [this](TMyUpdateStep step, bool& canContinue, const QString& source,
                                         const QString& target, qint64 min, qint64 max) {
            work << QStringLiteral("%1 %2 %3 %4 %5").arg(step).arg(source, target).arg(min).arg(max);
            if (stopAt == step)
                canContinue = false;
        };
    }
    // Publishes an index that offers one setup program, along with a file of the 1000 bytes the
    // index announces. The index name must be the one given to the component in SetUp. The
    // assertions leave only this helper when they fail, not the calling test.
    void Offer(const char* version, const char* created = "45123.5")
    {
        ASSERT_TRUE(s_server->Put("Tallyvane.xml", QByteArray("<update version=1.0 created=") + created
                                                       + "><setup file=setup.sh version=" + version
                                                       + " size=1000><notes>Faster.</notes></update>"));
        ASSERT_TRUE(s_server->Put("setup.sh", QByteArray(1000, 'x')));
    }
    // Describes an installed copy, so the setup element of an index applies. The clock stands
    // still at noon on 10 December 2026, which lets a test compare the last check exactly.
    WebUpdateHost Host()
    {
        WebUpdateHost host;
        host.Store = &store;
        host.ExecutablePath = QStringLiteral("/opt/gaugeloft/gaugeloft");
        host.ApplicationTitle = QStringLiteral("Gaugeloft");
        host.InstalledCopy = [] { return true; };
        host.Now = [] { return QDateTime(QDate(2026, 12, 10), QTime(12, 0)); };
        host.StartDetached = [](const QString&, const QStringList&, const QString&) { return true; };  // nothing runs
        return host;
    }

    QTemporaryDir folder;
    QTemporaryDir temp;  // where confirmed updates are downloaded
    // Takes its value from temp, which therefore has to be declared before it.
    testing::ScopedEnv tmpdir {"TMPDIR", QFile::encodeName(temp.path())};
    // Comes before component, because Host hands out a pointer to this store while component is
    // being constructed.
    platform::SettingsStore store {folder.filePath("registry.reg")};
    TMyWebUpdate component {Host()};
    RecordingView view;
    WebClient client;
    QStringList work;
    // No step has the number -1, so by default nothing is stopped.
    int stopAt = -1;

    static inline testing::SuiteNginx s_nginx;
    // A reference to the pointer inside s_nginx, so it shows whatever Start and Stop leave there.
    static inline std::unique_ptr<Nginx>& s_server = s_nginx.server;
};

TEST_F(UpdateRunTest, NoNewerVersionShowsTheNoUpdatePageInNormalMode)
{
    // The first version equals the current one and the second is older; both must end on the same
    // page.
    for (const char* version : {"2.1.0.7", "2.0.9.99"}) {
        SCOPED_TRACE(version);
        Offer(version);
        view.calls.clear();
        EXPECT_TRUE(component.Execute());
        EXPECT_EQ(view.calls, QStringList({"Show Checking for updates", "Heading No new update found",
                                           "Status Please check again later when a new version of Gaugeloft might be "
                                           "available.",
                                           "Beep info", "Wait", "Hide"}));
        // The result names the version found in the index even though it is not newer.
        EXPECT_EQ(component.Results().NewVersion, version);
    }
}

TEST_F(UpdateRunTest, AMissingIndexIsNoUpdateNotAFailure)
{
    ASSERT_TRUE(s_server->Put("Tallyvane.xml", ""));
    // The server is shared, so this must be a name that no test puts there.
    component.SetIndexName(QStringLiteral("Nowhere"));
    EXPECT_TRUE(component.Execute());
    EXPECT_TRUE(view.calls.contains("Heading No new update found"));
    EXPECT_FALSE(view.calls.join('\n').contains("Failure"));
}

TEST_F(UpdateRunTest, ANewerVersionIsOfferedAndTheStepsAreAnnounced)
{
    Offer("2.1.0.10");
    QStringList events;
    component.OnExecuteStart = [&] { events << "start"; };
    component.OnExecuteEnd = [&] { events << "end"; };
    component.OnUpdateNeeded = [&](const QString& from, const QString& to, const QString& notes, bool& allowUpdate,
                                   bool& allowConfirm) {
        // Both flags arrive as true. The handler leaves them so, and the question is therefore
        // asked.
        events << QStringLiteral("needed %1 %2 %3 %4 %5").arg(from, to, notes).arg(allowUpdate).arg(allowConfirm);
    };
    EXPECT_TRUE(component.Execute());
    EXPECT_EQ(events, QStringList({"start", "needed 2.1.0.7 2.1.0.10 Faster. 1 1", "end"}));
    EXPECT_EQ(view.calls, QStringList({"Show Checking for updates", "Confirm Update Found for Gaugeloft", "Hide"}));
    EXPECT_TRUE(view.asked.Text.startsWith("<b>Gaugeloft</b> has been updated. New version <b>2.1.0.10</b> has been "
                                           "released "))
        << view.asked.Text.toStdString();
    EXPECT_EQ(view.asked.Details, "Faster.");
    EXPECT_FALSE(view.asked.TurnOffOffered) << "tmAuto offers it only outside normal mode";

    const QString index = s_server->HttpRoot() + "Tallyvane.xml";
    // Guards first() and last() below, which need a list that is not empty. How many reports a
    // transfer makes is not fixed, so only the first, the last and the end of the transfer are
    // compared.
    ASSERT_GE(work.size(), 4);
    EXPECT_EQ(work.first(), QStringLiteral("0 %1  0 0").arg(index));
    EXPECT_TRUE(work.contains(QStringLiteral("0 %1  1 0").arg(index))) << "the transfer's end";
    // Step 1 carries the current and the offered version in place of addresses.
    EXPECT_EQ(work.last(), "1 2.1.0.7 2.1.0.10 0 0");
}

TEST_F(UpdateRunTest, TheCheckModesDecideWhatIsShownAndAsked)
{
    Offer("3.0.0.0");
    const struct {
        TMyCheckMode mode;
        bool shown, confirmed, neededRaised;
        bool turnOffOffered;
    } cases[] = {
        {cmNormal, true, true, true, false},
        {cmSilent, false, true, true, true},
        {cmVerySilent, false, false, true, false},
        {cmCheckOnly, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        component.CheckMode = c.mode;
        view.calls.clear();
        // The last two modes ask nothing and so would not overwrite this. Without the reset, the
        // true left by cmSilent would be read again for cmVerySilent.
        view.asked = {};
        bool needed = false;
        component.OnUpdateNeeded = [&](const QString&, const QString&, const QString&, bool&, bool&) { needed = true; };
        EXPECT_TRUE(component.Execute());
        EXPECT_EQ(view.calls.contains("Show Checking for updates"), c.shown);
        EXPECT_EQ(view.calls.contains("Confirm Update Found for Gaugeloft"), c.confirmed);
        EXPECT_EQ(needed, c.neededRaised);
        EXPECT_EQ(view.asked.TurnOffOffered, c.turnOffOffered);
        EXPECT_EQ(component.Results().NewVersion, "3.0.0.0") << "filled in every mode";
    }
}

TEST_F(UpdateRunTest, TheTurnOffBoxIsRememberedOnlyWhenOffered)
{
    Offer("3.0.0.0");
    component.CheckMode = cmSilent;
    // This answer ticks the turn-off box, and it stays in force for all three runs.
    view.answer = {false, true};
    component.Execute();
    EXPECT_TRUE(component.TurnedOff);
    EXPECT_TRUE(component.TurnOffOffered);
    // TurnedOff does not keep Execute from running; the question comes again, with the box already
    // ticked.
    component.Execute();
    EXPECT_TRUE(view.asked.TurnOffChecked) << "presets the box the next time";
    // The view still answers with a tick, but a box that was not offered cannot count, so
    // TurnedOff falls back to false.
    component.TurnOffMode = tmHidden;
    component.Execute();
    EXPECT_FALSE(component.TurnedOff);
    EXPECT_FALSE(component.TurnOffOffered);
}

TEST_F(UpdateRunTest, FailuresAreToldByTheModesRules)
{
    // An index version of 2.0 makes the reader throw. The run turns that into a return value of
    // false and a message.
    ASSERT_TRUE(s_server->Put("Tallyvane.xml", "<update version=2.0 created=1>"));
    const QString failure = QStringLiteral("Downloading new version failed: Invalid or unsupported Index version specified");
    EXPECT_FALSE(component.Execute());
    // The comparison is with the last call in the list, so nothing may follow the failure box.
    EXPECT_TRUE(view.calls.endsWith("Failure " + failure)) << view.calls.join('\n').toStdString();
    EXPECT_TRUE(view.calls.contains("Beep info"));
    // The host's fixed clock gives day 46366.5, the half being noon.
    EXPECT_DOUBLE_EQ(component.LastCheck, ToDayNumber(QDateTime(QDate(2026, 12, 10), QTime(12, 0))))
        << "a failure moves the last check";

    component.CheckMode = cmSilent;
    view.calls.clear();
    // Silence concerns the view only; the caller still learns of the failure from the return
    // value.
    EXPECT_FALSE(component.Execute());
    EXPECT_TRUE(view.calls.isEmpty()) << "silent";

    QString told;
    component.CheckMode = cmNormal;
    component.OnErrorOccured = [&](const QString& message) { told = message; };
    view.calls.clear();
    component.Execute();
    // The handler gets the bare reason, without the words about the download that the box puts
    // before it.
    EXPECT_EQ(told, "Invalid or unsupported Index version specified");
    EXPECT_FALSE(view.calls.join('\n').contains("Failure")) << "the handler replaces the box";
}

TEST_F(UpdateRunTest, StoppingAtAStepOrCancellingTheTransferAborts)
{
    Offer("3.0.0.0");
    // A value far from the host's clock, so that any update of the last check would show.
    component.LastCheck = 100;
    stopAt = usWebCheck;
    EXPECT_FALSE(component.Execute());
    EXPECT_TRUE(component.Results().Aborted);
    EXPECT_DOUBLE_EQ(component.LastCheck, 100) << "an abort keeps the last check";
    EXPECT_FALSE(view.calls.join('\n').contains("Failure"));

    // The step is announced before the question is put, so stopping there means the user is never
    // asked.
    stopAt = usConfirm;
    EXPECT_FALSE(component.Execute());
    EXPECT_TRUE(component.Results().Aborted);
    EXPECT_FALSE(view.calls.contains("Confirm Update Found for Gaugeloft"));

    stopAt = -1;
    // The offer at the start is complete and newer, so a run that missed the cancel would go on to
    // the question. The 3 MiB of blanks after it make the transfer long enough to be interrupted.
    QByteArray big = "<update version=1.0 created=1><setup file=s version=9.0.0.0>";
    big += QByteArray(3 * 1024 * 1024, ' ');
    ASSERT_TRUE(s_server->Put("Tallyvane.xml", big));
    view.cancelAt = 1;
    view.calls.clear();
    EXPECT_FALSE(component.Execute());
    EXPECT_TRUE(component.Results().Aborted) << "the user's cancel";
    EXPECT_FALSE(view.calls.join('\n').contains("Failure"));
}

TEST(CompletedText, Percentages)
{
    EXPECT_EQ(CompletedText(1048576, 2097152), "50% completed");
    EXPECT_EQ(CompletedText(0, 100), "0% completed");
    EXPECT_EQ(CompletedText(99, 100), "99% completed");
    // A total of 0 gives no text, as there is nothing to take a percentage of.
    EXPECT_EQ(CompletedText(5, 0), "") << "no length announced";
    // 3000000000 is above 2147483647, the largest signed 32-bit number.
    EXPECT_EQ(CompletedText(3000000000LL, 3000000000LL), "100% completed") << "past 32 bits";
}

} // namespace
} // namespace gaugeloft::update
