/*
 * Checks what the update component does around a run: its catalog entry, the guard against
 * overlapping runs, the stored last check, the start-up timer and the work after a restart. The
 * fixture's WebUpdateHost supplies a store in a temporary file, a clock the tests can move and a
 * Terminate that only notes the exit code. Tests that call Execute put a lambda in Run, so
 * Execute's own bookkeeping is tested without a download. Properties are set first, then Loaded
 * registers the entry, arms the timer and handles the arguments; later changes to the catalog,
 * GUID and start-up settings act at once.
 */
#include "platform/settingsstore.h"
#include "update/mywebupdate.h"
#include "platform/instance/namedmutex.h"
#include "update/updatetexts.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace gaugeloft::update {
namespace {

const QString kGuid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
const QString kOtherGuid = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

class WebUpdateTest : public testing::Test {
protected:
    // The host points at the fixture's store, and two of its functions capture the fixture, so a
    // component must not outlive the test. Components held as locals of a test body meet this.
    WebUpdateHost Host()
    {
        WebUpdateHost host;
        host.Store = &store;
        host.ExecutablePath = QStringLiteral("/opt/gaugeloft/gaugeloft");
        host.ApplicationTitle = QStringLiteral("Gaugeloft");
        // This number becomes the PID of the catalog entry while the component lives; 0 there
        // marks a program that has ended.
        host.WindowId = [] { return 77u; };
        host.FileInfo = [](const QString&, const QString&) { return QStringLiteral("0.1.0.12"); };
        host.Now = [this] { return now; };
        host.Terminate = [this](int code) { terminated = code; };
        return host;
    }
    // A component as the main window sets it up, loaded.
    std::unique_ptr<TMyWebUpdate> Loaded(const QStringList& arguments = {})
    {
        auto component = std::make_unique<TMyWebUpdate>(Host());
        // The catalog switch, GUID and index name are set before Loaded so that the entry is
        // registered with them.
        component->SetUseGlobalCatalog(true);
        component->SetCheckGUID(kGuid);
        component->SetIndexName(QStringLiteral("Tallyvane"));
        component->Loaded(arguments);
        return component;
    }
    QString EntryKey(const QString& guid = kGuid) const { return UpdateCatalog::EntryKey(guid); }

    // Members are initialised in the order of declaration, and the store's path comes from the
    // folder, so the folder has to stay first.
    QTemporaryDir folder;
    platform::SettingsStore store {folder.filePath("registry.reg")};
    QDateTime now {QDate(2026, 12, 10), QTime(12, 0)};
    // Stays at -1 until Terminate is called, so an exit code of 0 would show as well.
    int terminated = -1;
};

TEST_F(WebUpdateTest, LoadingRegistersTheProgramAndEndingWritesPidZero)
{
    {
        // The inner block destroys the component while the store lives on, so what its destruction
        // writes can be read below.
        auto component = Loaded();
        EXPECT_TRUE(component->IsRegisteredInCatalog());
        EXPECT_EQ(store.ReadString(EntryKey(), "WebIndex"), "Tallyvane");
        EXPECT_EQ(store.ReadString(EntryKey(), "Version"), "0.1.0.12");
        EXPECT_EQ(store.ReadDWord(EntryKey(), "PID"), 77u);
    }
    EXPECT_EQ(store.ReadDWord(EntryKey(), "PID"), 0u) << "the program has ended";
}

TEST_F(WebUpdateTest, ASecondExecuteDuringARunDoesNothing)
{
    auto component = Loaded();
    // Starts as true so that only a refusal by the inner Execute can make it false.
    bool inner = true;
    int runs = 0;
    component->Run = [&](bool) {
        ++runs;
        // The outer Execute is still waiting for Run to return, so the component is busy at this
        // point.
        inner = component->Execute();
        return RunResult {true, false, "2.0.0.0", "setup.sh", 10, "notes", false};
    };
    EXPECT_TRUE(component->Execute());
    EXPECT_FALSE(inner);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(component->Results().NewVersion, "2.0.0.0") << "the inner call changed no result";
    EXPECT_FALSE(component->IsBusy());
}

TEST_F(WebUpdateTest, ARunWhileAnotherComponentRunsDoesNothing)
{
    auto first = Loaded();
    TMyWebUpdate second(Host());
    second.Loaded({});
    bool inner = true;
    first->Run = [&](bool) {
        // This component is idle itself; it refuses because the busy state is shared between
        // components, as the free function UpdateBusy shows.
        inner = second.Execute();
        return RunResult {true};
    };
    EXPECT_TRUE(first->Execute());
    EXPECT_FALSE(inner);
    EXPECT_FALSE(UpdateBusy());
}

TEST_F(WebUpdateTest, GuidsThatAreNoGuidsGetAFreshOne)
{
    auto component = Loaded();
    for (const char* text : {"", "{00000000-0000-0000-0000-000000000000}", "abc"}) {
        SCOPED_TRACE(text);
        // Read anew in each pass, so every unusable text must bring yet another GUID, not just the
        // first one.
        const QString before = component->CheckGUID();
        component->SetCheckGUID(QString::fromUtf8(text));
        EXPECT_NE(component->CheckGUID(), before);
        // Passing through CatalogGuidText unchanged shows that the new GUID already has the form
        // the catalog uses.
        EXPECT_EQ(CatalogGuidText(component->CheckGUID()), component->CheckGUID());
        EXPECT_FALSE(IsCheckGUIDEmpty(component->CheckGUID()));
        EXPECT_TRUE(component->IsRegisteredInCatalog()) << "the new entry is written";
    }
}

TEST_F(WebUpdateTest, AnotherGuidMovesTheEntry)
{
    auto component = Loaded();
    ASSERT_TRUE(store.KeyExists(EntryKey()));
    // The component is already loaded, so the new GUID takes effect at once: the old key goes and
    // the new one is written, leaving no stale entry.
    component->SetCheckGUID(kOtherGuid.toLower());
    EXPECT_EQ(component->CheckGUID(), kOtherGuid);
    EXPECT_FALSE(store.KeyExists(EntryKey()));
    EXPECT_TRUE(store.KeyExists(EntryKey(kOtherGuid)));
}

TEST_F(WebUpdateTest, TheIndexNameLosesItsExtension)
{
    TMyWebUpdate component(Host());
    // Only an extension after the last dot of the name itself is cut: "a.b.xml" gives "a.b", while
    // the dot in "dir.d/name" belongs to the folder. A name that is all extension becomes empty.
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {{"Tallyvane.xml", "Tallyvane"}, {"Tallyvane", "Tallyvane"}, {"a.b.xml", "a.b"},
                 {"dir.d/name", "dir.d/name"}, {".xml", ""}};
    for (const auto& c : cases) {
        component.SetIndexName(QString::fromUtf8(c.given));
        EXPECT_EQ(component.IndexName(), c.stored) << c.given;
    }
}

TEST_F(WebUpdateTest, AReadOnlyCatalogIsNeverWrittenNorDeleted)
{
    { auto writer = Loaded(); }

    // This component uses a GUID that is not in the store, so any write would show as a new key.
    // The one further down uses the GUID registered by the writer, so any deletion would show as a
    // missing key.
    TMyWebUpdate component(Host());
    component.ReadOnlyCatalog = true;
    component.SetUseGlobalCatalog(true);
    component.SetCheckGUID(kOtherGuid);
    component.Loaded({});
    EXPECT_FALSE(store.KeyExists(EntryKey(kOtherGuid))) << "never written";
    // Ending a run normally stores the last check, which must not create the entry either.
    component.Run = [](bool) { return RunResult {true}; };
    component.Execute();
    EXPECT_FALSE(store.KeyExists(EntryKey(kOtherGuid)));

    TMyWebUpdate old(Host());
    old.ReadOnlyCatalog = true;
    old.SetUseGlobalCatalog(true);
    old.SetCheckGUID(kGuid);
    old.Loaded({});
    old.SetUseGlobalCatalog(false);
    EXPECT_TRUE(store.KeyExists(EntryKey())) << "turning the catalog off deletes nothing";
}

TEST_F(WebUpdateTest, TurningTheCatalogOffDeletesTheEntry)
{
    auto component = Loaded();
    component->SetUseGlobalCatalog(false);
    EXPECT_FALSE(store.KeyExists(EntryKey()));
    component->SetUseGlobalCatalog(true);
    EXPECT_TRUE(store.KeyExists(EntryKey()));
}

TEST_F(WebUpdateTest, ALaterStoredCheckIsAdoptedAtStart)
{
    { auto first = Loaded(); }
    // Replaces the entry left by the first component, keeping its GUID but giving it a last check
    // of 46500.5 for the next Loaded to pick up.
    UpdateCatalog(store).Register(kGuid, {"/opt/gaugeloft/gaugeloft", "Gaugeloft", "", "", "", "", "", "", 46500.5, 1});
    auto component = Loaded();
    EXPECT_DOUBLE_EQ(component->LastCheck, 46500.5);
}

TEST_F(WebUpdateTest, AnAbortKeepsTheLastCheckAndOtherEndsMoveItToNow)
{
    auto component = Loaded();
    // An abort and a failure both make Execute return false; they differ only in whether the last
    // check moves. An abort leaves it at 100, a failure sets it to the current time.
    const struct {
        const char* name;
        RunResult result;
        bool returns;
        bool moves;
    } cases[] = {
        {"aborted", RunResult {false, true}, false, false},
        {"no update found", RunResult {true}, true, true},
        {"failed", RunResult {false, false}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        component->LastCheck = 100;
        // Moving the clock an hour in each pass makes any value stored by an earlier pass older
        // than now, so it cannot pass for a new one.
        now = now.addSecs(3600);
        component->Run = [&](bool) { return c.result; };
        EXPECT_EQ(component->Execute(), c.returns);
        EXPECT_DOUBLE_EQ(component->LastCheck, c.moves ? ToDayNumber(now) : 100);
        // An entry without a stored check counts as 0, which is older than now.
        EXPECT_EQ(UpdateCatalog(store).StoredLastCheck(kGuid).value_or(0) >= ToDayNumber(now), c.moves);
    }
}

TEST_F(WebUpdateTest, TheStartupCheckIsArmedAndCancelled)
{
    TMyWebUpdate component(Host());
    component.StartupDelay = 3000;
    component.SetStartupCheck(true);
    // Turning the check on before Loaded only records the wish; Loaded arms the timer.
    EXPECT_FALSE(component.StartupTimer().isActive()) << "not before loading";
    component.Loaded({});
    EXPECT_TRUE(component.StartupTimer().isActive());
    EXPECT_EQ(component.StartupTimer().interval(), 3000);
    component.SetStartupCheck(false);
    EXPECT_FALSE(component.StartupTimer().isActive()) << "turned off: cancelled";
    component.SetStartupCheck(true);
    EXPECT_TRUE(component.StartupTimer().isActive()) << "turned on at run time: scheduled";

    // The timer is pending again here, and nothing in this test waits out its 3000 ms, so the one
    // counted run is the direct Execute.
    int runs = 0;
    component.Run = [&](bool) {
        ++runs;
        return RunResult {true};
    };
    component.Execute();  // the user's check
    EXPECT_FALSE(component.StartupTimer().isActive()) << "stands for the start-up check";
    EXPECT_EQ(runs, 1);
}

TEST_F(WebUpdateTest, TheStartupTimerRunsOneCheck)
{
    TMyWebUpdate component(Host());
    component.StartupDelay = 10;
    component.SetStartupCheck(true);
    int runs = 0;
    component.Run = [&](bool) {
        ++runs;
        return RunResult {true};
    };
    component.Loaded({});
    // qWait runs the event loop that the timer needs. At 10 ms a repeating timer could fire many
    // times in 200 ms, so a count of one also shows that it fires once.
    QTest::qWait(200);
    EXPECT_EQ(runs, 1);
}

TEST_F(WebUpdateTest, TheInstalledCopyAnswerReachesTheRun)
{
    WebUpdateHost host = Host();
    host.InstalledCopy = [] { return true; };
    TMyWebUpdate component(host);
    component.Loaded({});
    bool installed = false;
    // The host's InstalledCopy answer arrives as the argument of Run. `installed` starts as false,
    // so only a true that was passed on satisfies the check.
    component.Run = [&](bool copy) {
        installed = copy;
        return RunResult {true};
    };
    component.Execute();
    EXPECT_TRUE(installed);
}

TEST_F(WebUpdateTest, TheReplacementScriptGoesTwoSecondsAfterARestart)
{
    const QString script = folder.filePath("_webu042.SH");
    const QString other = folder.filePath("_webu043.txt");
    for (const QString& path : {script, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TMyWebUpdate first(Host());
    // The word and the extension are in upper case here and in lower case for the other component,
    // because case is ignored in both. What decides is the extension.
    first.Loaded({QStringLiteral("/CLEANU;") + script});
    TMyWebUpdate second(Host());
    second.Loaded({QStringLiteral("/cleanu;") + other});
    // Waiting with the event loop running gives a timer set too short the chance to fire and be
    // noticed.
    QTest::qWait(TMyWebUpdate::kCleanupDelayMs / 2);
    EXPECT_TRUE(QFile::exists(script)) << "not before 2 s";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(script); }, 3000));
    EXPECT_TRUE(QFile::exists(other)) << "only a shell script is removed";
}

TEST_F(WebUpdateTest, WithoutTheMutexTheProgramEndsWithExitCodeOne)
{
    // The process id keeps test runs going on at the same time from sharing one mutex.
    const QString name = QStringLiteral("GAUGELOFT_WEBUPDATE_TEST_%1").arg(QCoreApplication::applicationPid());
    QProcess holder;
    holder.start(QStringLiteral(GAUGELOFT_MUTEX_HOLDER), {name, "1000", "5000"});
    // The holder reports "taken" once it has the mutex, so the component below is sure to find it
    // held.
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    ASSERT_TRUE(holder.readAll().startsWith("taken"));

    TMyWebUpdate component(Host());
    component.WaitMutex = name;
    // Loaded gives up after 200 ms. Terminate only notes the code here, so Loaded returns and the
    // test can see that the timer was not armed although the start-up check is on.
    component.MutexWaitMs = 200;
    component.SetStartupCheck(true);
    component.Loaded({QStringLiteral("/cleanu;/nowhere.sh")});  // a restart: it only waits
    EXPECT_EQ(terminated, 1);
    EXPECT_FALSE(component.StartupTimer().isActive());
    holder.kill();
    // The holder must be gone before the mutex's file is removed, and a killed process does not
    // tidy up after itself.
    holder.waitForFinished();
    QFile::remove(NamedMutexPath(name));
}

} // namespace
} // namespace gaugeloft::update
