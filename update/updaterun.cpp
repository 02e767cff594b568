/*
 * Carries out one update run: it fetches the index, compares versions, asks the user where the
 * mode calls for it, downloads and verifies the files and starts whatever replaces the program.
 * The run is a short-lived object that hooks itself into the client and the view and unhooks
 * itself at the end. Any step may leave by throwing Abort or Failure; one place catches both,
 * deletes what was downloaded and reports the outcome. Cancelling from an event handler goes
 * through a flag, which the steps look at after each transfer and notification.
 */
#include "update/updaterun.h"

#include "update/packagecheck.h"
#include "update/tempname.h"
#include "update/updateinstall.h"
#include "update/updateindex.h"
#include "update/updatetexts.h"
#include "platform/version/versioncompare.h"
#include "update/net/webproxy.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace gaugeloft::update {

namespace {

const QString kChecking = QStringLiteral("Checking for updates");
const QString kNoUpdate = QStringLiteral("No new update found");
const QString kDownloading = QStringLiteral("Downloading update");
const QString kUpgrading = QStringLiteral("Upgrading current application...");
const QString kFailurePrefix = QStringLiteral("Downloading new version failed: ");

// Leaves the run as cancelled.
struct Abort {};
// Leaves the run as failed, with the reason.
struct Failure {
    QString message;
};

class Run {
public:
    // The mode and the key are copied now, while other settings are read from the component when
    // they are needed, so changes made by a handler during the run reach those but not these.
    Run(TMyWebUpdate& component, ProgressView& view, WebClient& client, bool installedCopy)
        : c(component)
        , m_view(view)
        , m_client(client)
        , m_installed(installedCopy)
        , m_mode(component.CheckMode)
        , m_normal(component.CheckMode == cmNormal)
        , m_key(component.UpdatesKey)
    {
        m_client.OnWorkBegin = [this](qint64 expected) {
            // Kept because OnWork passes just the count, and the handler is told the total each
            // time.
            m_max = expected;
            m_view.TransferBegun(expected);
            Work(0, expected);
        };
        m_client.OnWork = [this](qint64 count) {
            m_view.TransferProgress(count);
            // Without a known total, the handler gets 0 and 0 instead of a count it could not
            // relate to anything.
            Work(m_max != 0 ? count : 0, m_max);
        };
        m_client.OnWorkEnd = [this] {
            m_view.TransferEnded();
            // A minimum above the maximum marks the end of a transfer and differs from the 0 and 0
            // that announces a step.
            Work(1, 0);
        };
        // This does not set m_cancelled, which is why Check and Fetch also test the Cancelled
        // field of what the client returns.
        m_view.CancelTransfer = [this] { m_client.Disconnect(); };
    }
    ~Run()
    {
        // The callbacks hold `this`, while the client and the view live on after the run; left in
        // place, they would call into a destroyed object.
        m_client.OnWorkBegin = nullptr;
        m_client.OnWork = nullptr;
        m_client.OnWorkEnd = nullptr;
        m_view.CancelTransfer = nullptr;
    }

    // Turns each way out of Check into a result. Completed also covers runs that found no update
    // or were declined; after a failure neither Completed nor Aborted is set here.
    RunResult Go()
    {
        RunResult result;
        QString failure;
        bool failed = false;
        if (c.OnExecuteStart)
            c.OnExecuteStart();
        try {
            Check(result);
            result.Completed = true;
        } catch (const Abort&) {
            result.Aborted = true;
            DeleteDownloads();
        } catch (const Failure& error) {
            failed = true;
            failure = error.message;
            DeleteDownloads();
        } catch (const std::exception& error) {
            // IndexError from ReadUpdateIndex arrives here; its text is read as UTF-8.
            failed = true;
            failure = QString::fromUtf8(error.what());
            DeleteDownloads();
        }
        if (m_normal)
            m_view.HideProgressWindow();
        if (c.OnExecuteEnd)
            c.OnExecuteEnd();
        // The host quits after OnExecuteEnd, so that handler still runs in a working program.
        if (result.TerminateAfter && c.Host().Quit)
            c.Host().Quit();
        if (failed) {
            // A handler takes the place of the message window and gets the bare reason, without
            // the prefix. In the other modes a failure without a handler is not shown.
            if (c.OnErrorOccured) {
                c.OnErrorOccured(failure);
            } else if (m_normal) {
                if (c.UseDialogSounds)
                    m_view.Beep(DialogSound::Information);
                m_view.ShowFailure(kFailurePrefix + failure);
            }
        }
        return result;
    }

private:
    void Check(RunResult& result)
    {
        const QString current = c.VersionToCompare();
        if (m_normal)
            m_view.ShowProgressWindow(kChecking);

        const QString url = IndexUrl(c.UpdatesRoot, c.IndexName(), c.ApplicationTitle());
        ApplyProxy(m_client, {c.UseProxy, c.ProxyHost, c.ProxyPort});
        // Throws when the handler says stop, so in that case no request is sent.
        NotifyStep(usWebCheck, url, QString());
        const IndexAnswer answer = FetchIndex(m_client, QUrl(url), [this] { return c.LoadProxyCredentials(); });
        if (m_cancelled || answer.Cancelled)
            throw Abort {};
        if (!answer.Ok) {
            if (answer.Status == 404) {  // no index on the server: no update
                NoUpdatePage();
                return;
            }
            throw Failure {answer.Error};
        }
        const UpdateIndex index = ReadUpdateIndex(answer.Text, c.UpdateMode, m_installed);
        // Filled in before any decision, so the caller learns what the index offers even if
        // nothing is installed.
        result.NewVersion = index.Version;
        result.NewFile = index.File;
        result.NewSize = index.Size;
        result.NewNotes = index.Notes;
        result.NewIsPortable = index.Portable;
        if (!index.Found)
            return;
        // Only -1, the running version being older, goes on; an index that names the same version
        // leads to the page.
        if (CompareVersions(current, index.Version) != -1) {
            NoUpdatePage();
            return;
        }

        const bool checkOnly = m_mode == cmCheckOnly;
        // cmCheckOnly starts with both flags false and returns below with just the result filled.
        // cmNormal and cmSilent ask the user; the remaining modes install without asking unless
        // the handler objects.
        bool allowUpdate = !checkOnly;
        bool allowConfirm = m_mode == cmNormal || m_mode == cmSilent;
        if (!checkOnly && c.OnUpdateNeeded)
            c.OnUpdateNeeded(current, index.Version, index.Notes, allowUpdate, allowConfirm);
        // The user's answer replaces allowUpdate, so a handler that wants to refuse must clear
        // allowConfirm as well.
        if (allowConfirm)
            allowUpdate = Confirm(current, index);
        if (!allowUpdate)
            return;
        CheckInstallable(index);
        Download(index);
        result.DownloadedArchive = m_archive;
        result.DownloadedPackage = m_package;
        result.TerminateAfter = Install(current, index);
    }

    QString ProgramFolder() const { return QFileInfo(c.ExecutablePath()).absolutePath(); }
    bool UpdaterBeside() const
    {
        // A folder can carry the execute bit too, hence the test for a file. CheckInstallable and
        // Install both ask this, so that they expect the same way of replacing the program.
        const QFileInfo updater(ProgramFolder() + u'/' + QLatin1String(kUpdaterName));
        return updater.isExecutable() && updater.isFile();
    }

    // What would stop a portable package from replacing the program is found before anything
    // is downloaded.
    void CheckInstallable(const UpdateIndex& index)
    {
        // A setup program is downloaded to the temporary folder and does its own installing, so
        // these conditions do not concern it.
        if (!index.Portable)
            return;
        if (const QString refused = SharedFolderProblem(ProgramFolder()); !refused.isEmpty())
            throw Failure {refused};
        // Only the shell script calls the unpacking tool; an updater beside the program is handed
        // the archive as it is.
        if (!UpdaterBeside() && !index.Archive.isEmpty()
            && QStandardPaths::findExecutable(QLatin1String(kCabinetTool)).isEmpty())
            throw Failure {QStringLiteral("The update comes with a cabinet archive, and %1 is not installed to "
                                          "unpack it. Install the %1 package and check for updates again.")
                               .arg(QLatin1String(kCabinetTool))};
    }

    // Hands the files over to what replaces the program; true when something was started.
    bool Install(const QString& current, const UpdateIndex& index)
    {
        // Each branch below tests this before it starts or writes anything, and a veto ends the
        // run as aborted, with the downloads deleted.
        bool restartAllowed = true;
        if (c.OnRestartNeeded)
            c.OnRestartNeeded(current, index.Version, restartAllowed);
        m_view.SetStatusText(kUpgrading);
        const QString folder = ProgramFolder();
        const QString updater = folder + u'/' + QLatin1String(kUpdaterName);
        if (!index.Portable) {
            if (!restartAllowed)
                throw Abort {};
            NotifyStep(usInstall, m_package, QString());
            // MakeTempName created the file with mode 0600, so it needs the owner's execute bit
            // before it can be started.
            QFile::setPermissions(m_package, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            Start(m_package, SetupArguments(c.SetupParams), QString());
        } else if (UpdaterBeside()) {
            const int flags = UpdaterFlags(m_mode);
            if (!restartAllowed)
                throw Abort {};
            NotifyStep(usInstall, updater, QString());
            Start(updater, UpdaterArguments(m_package, c.ExecutablePath(), c.WaitMutex, m_archive, flags), QString());
        } else {
            // Gives "_webu.sh" by default. It needs no number: the folder is new, and the
            // downloads in it carry three digits, as in "_webu042.sh".
            const QString script = ChangeExtension(TempBase(m_private, c.TempFile), QStringLiteral(".sh"));
            if (!restartAllowed)
                throw Abort {};
            if (const QString error = WriteNewPrivateFile(script, ReplacementScript(!m_archive.isEmpty()));
                !error.isEmpty())
                throw Failure {error};
            // Listed before the start, so that the script is deleted with the rest if the shell
            // cannot be started.
            m_downloads << script;
            NotifyStep(usInstall, script, QString());
            // The program's folder must be the working folder, because the script copies the
            // archive's content to ".".
            Start(QStringLiteral("/bin/sh"),
                  ScriptArguments(script, m_package, c.ExecutablePath(), m_archive,
                                  m_archive.isEmpty() ? QString() : m_private + QStringLiteral("/unpacked")),
                  folder);
        }
        // what was started owns the downloaded files and their folder now
        m_downloads.clear();
        m_private.clear();
        // Becomes TerminateAfter: Go asks the host to quit only when AutoRestart is on.
        return c.AutoRestart;
    }

    // A program that cannot be started aborts the run.
    void Start(const QString& program, const QStringList& arguments, const QString& folder)
    {
        // A StartDetached set by the host takes the place of QProcess.
        const auto& start = c.Host().StartDetached;
        const bool started = start ? start(program, arguments, folder)
                                   : QProcess::startDetached(program, arguments, folder);
        if (!started)
            throw Abort {};
    }

    // The archive, then the package, each into a new file of its own.
    void Download(const UpdateIndex& index)
    {
        // In cmNormal the window is open since Check and Go closes it; in cmSilent it opens here,
        // so each way out of this method has to close it.
        const bool silent = m_mode == cmSilent;
        if (silent)
            m_view.ShowProgressWindow(kDownloading);
        else
            m_view.SetDescription(kDownloading);
        m_view.ResetProgress();

        // a folder of this run's own: a portable package beside the program it replaces (so that
        // the replacement is a rename), a setup program in the temporary folder
        QString error;
        m_private = MakePrivateFolder(index.Portable ? ProgramFolder() : TempFolder(), &error);
        if (m_private.isEmpty()) {
            if (silent)
                m_view.HideProgressWindow();
            throw Failure {error};
        }
        const QString base = TempBase(m_private, c.TempFile);
        // The proxy settings are read again, so a change made since the index was fetched applies
        // to the files.
        ApplyProxy(m_client, {c.UseProxy, c.ProxyHost, c.ProxyPort});
        try {
            if (!index.Archive.isEmpty())
                m_archive = Fetch(base, index.Archive, index.ArchiveClaim);
            // m_package is set last, after an archive, if there is one, has passed its own checks;
            // a failure of either file stops the run before Install.
            m_package = Fetch(base, index.File, index.FileClaim);
        } catch (...) {
            if (silent)
                m_view.HideProgressWindow();
            throw;
        }
        if (silent)
            m_view.HideProgressWindow();
        m_view.SetIndeterminate();
    }

    // One download into a new temporary file, complete and verified; returns its path.
    QString Fetch(const QString& base, const QString& remoteName, const FileClaims& claims)
    {
        // each search starts at a random number from 1 to 500
        const int start = TempNameStart ? TempNameStart() : QRandomGenerator::global()->bounded(1, 501);
        QFile file;
        QString error;
        const QString local = MakeTempName(base, RemoteExtension(remoteName), start, file, &error);
        if (local.isEmpty())
            throw Failure {error};
        // Listed before the transfer, so that a partial file is deleted after a cancellation or an
        // error.
        m_downloads << local;
        const QString url = c.UpdatesRoot + remoteName;
        NotifyStep(usDownload, url, local);
        const TransferResult got = m_client.Get(QUrl(url), file);
        // Closing writes out what the QFile still buffers; the check below opens the file by its
        // path and could otherwise see it cut short.
        file.close();
        if (m_cancelled || got.Cancelled)
            throw Abort {};
        if (!got.Ok)
            throw Failure {got.Error};
        // The body of an error answer was written to the file as well, so the status must be
        // tested before the content counts as the update.
        if (got.Status != 200)
            throw Failure {QStringLiteral("The update server answered HTTP %1 instead of sending the update.")
                               .arg(got.Status)};
        // A negative length means that the server gave none. With 2457600 announced and 1000000
        // received, the run fails here.
        if (got.ContentLength >= 0 && got.Received != got.ContentLength)
            throw Failure {QStringLiteral("The download of the update was cut off after %1 of %2 bytes.")
                               .arg(got.Received)
                               .arg(got.ContentLength)};
        // The last gate: the path is handed back only if the size, digest and signature claims
        // raise no objection under the run's key.
        if (const QString refused = CheckDownloadedFile(local, claims, m_key); !refused.isEmpty())
            throw Failure {refused};
        return local;
    }

    void DeleteDownloads()
    {
        // The files go first because rmdir removes only an empty folder. After a successful
        // Install both members are empty and nothing is touched.
        for (const QString& path : std::as_const(m_downloads))
            QFile::remove(path);
        m_downloads.clear();
        if (!m_private.isEmpty())
            QDir().rmdir(m_private);
        m_private.clear();
    }

    bool Confirm(const QString& current, const UpdateIndex& index)
    {
        ConfirmationRequest request;
        ConfirmationFacts facts;
        facts.ApplicationTitle = c.ApplicationTitle();
        facts.OfferedVersion = index.Version;
        facts.HomePage = c.HomePage;
        facts.Created = index.Created;
        // Converted to the scale of Created, so that the text can relate the two.
        facts.Now = ToDayNumber(c.Now());
        facts.Size = index.Size;
        facts.AutoRestart = c.AutoRestart;
        request.Text = ConfirmationText(facts);
        // May throw Abort, in which case the dialog does not appear.
        NotifyStep(usConfirm, current, index.Version);
        request.Caption = ConfirmationCaption(c.ApplicationTitle());
        request.TurnOffChecked = c.TurnedOff;
        // tmAuto offers the choice only outside cmNormal; tmVisible offers it in each mode.
        request.TurnOffOffered = c.TurnOffMode == tmVisible || (c.TurnOffMode == tmAuto && !m_normal);
        request.AutoContinue = c.AutoContinue;
        request.AutoDelay = c.AutoDelay;
        request.Details = index.Notes;
        request.Sounds = c.UseDialogSounds;
        const ConfirmationAnswer answer = m_view.Confirm(request);
        // Where the choice was not offered, TurnedOff becomes false, whatever it was before.
        c.TurnedOff = answer.TurnOffChecked && request.TurnOffOffered;
        c.TurnOffOffered = request.TurnOffOffered;
        return answer.Install;
    }

    void NoUpdatePage()
    {
        if (!m_normal)
            return;
        m_view.SetDescription(kNoUpdate);
        m_view.SetStatusText(NoUpdateStatusText(c.ApplicationTitle()));
        if (c.UseDialogSounds)
            m_view.Beep(DialogSound::Information);
        // Keeps the page up until it is closed; without this, Go would hide the window at once.
        m_view.WaitForClose();
    }

    void NotifyStep(TMyUpdateStep step, const QString& source, const QString& target)
    {
        // Stored first, because the client's callbacks report later progress with the same step,
        // source and target.
        m_step = step;
        m_source = source;
        m_target = target;
        Work(0, 0);
        if (m_cancelled)
            throw Abort {};
    }

    // Raises OnExecuteWork; a handler that says stop cancels the transfer in progress.
    void Work(qint64 min, qint64 max)
    {
        // Without a handler nobody can object, and the run simply goes on.
        if (!c.OnExecuteWork)
            return;
        bool canContinue = true;
        c.OnExecuteWork(m_step, canContinue, m_source, m_target, min, max);
        if (!canContinue) {
            // Sets a flag instead of throwing, since this also runs inside the client's callbacks,
            // in the middle of a transfer; NotifyStep, Check and Fetch throw once control is back
            // with them.
            m_cancelled = true;
            m_client.Disconnect();
        }
    }

    TMyWebUpdate& c;
    ProgressView& m_view;
    WebClient& m_client;
    const bool m_installed;
    // the run's mode, its windows and the updater's flags are those it started with
    const TMyCheckMode m_mode;
    const bool m_normal;
    const QByteArray m_key;
    // Once set, it stays set for the rest of the run, so the next NotifyStep throws too.
    bool m_cancelled = false;
    qint64 m_max = 0;
    QStringList m_downloads;  // files this run created
    QString m_private;        // the folder they are in
    QString m_archive;
    QString m_package;
    TMyUpdateStep m_step = usWebCheck;
    QString m_source;
    QString m_target;
};

} // namespace

QString CompletedText(qint64 count, qint64 max)
{
    // Without a total there is no percentage, and the division must not happen.
    if (max == 0)
        return QString();
    // Multiplied before dividing, as whole numbers would otherwise give 0 until the end: 1000000
    // of 2457600 gives 40.
    return QStringLiteral("%1% completed").arg(100 * count / max);
}

// When set, supplies the first number Fetch tries instead of a random one; it should lie within 1
// to 999.
std::function<int()> TempNameStart;

RunResult RunUpdate(TMyWebUpdate& component, ProgressView& view, WebClient& client, bool installedCopy)
{
    // The temporary lives until Go has returned, then its destructor removes the callbacks before
    // the caller continues.
    return Run(component, view, client, installedCopy).Go();
}

} // namespace gaugeloft::update
