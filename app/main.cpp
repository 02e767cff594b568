#include "app/commandline.h"
#include "platform/desktop/x11images.h"
#include "platform/safefile.h"
#include "platform/settingsstore.h"
#include "dashboard/dashboardfile.h"
#include "platform/nativepath.h"
#include "sources/sourcehub.h"
#include "sensors/provider.h"
#include "ui/widgets/appicon.h"
#include "ui/mainwindow/mainform.h"
#include "ui/mainwindow/mainwebupdate.h"
#include "ui/dialogs/optionsform.h"
#include "platform/instance/instancechannel.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

bool HasDisplay()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> exitCode = gaugeloft::HandleCommandLine(argc, argv))
        return *exitCode;
    if (!HasDisplay()) {
        std::fputs("Gaugeloft needs a desktop session: no DISPLAY or WAYLAND_DISPLAY is set.\n"
                    "Run it from a desktop, or without one under xvfb-run.\n",
                    stderr);
        return 2;
    }
    gaugeloft::platform::X11SocketImages socketImages;
    QApplication app(argc, argv);
    socketImages.Release();  // read by now; programs started from here make their own choice
    QApplication::setApplicationName(QStringLiteral("Gaugeloft"));
    // the installed menu entry (resources/), which Wayland desktops match windows with
    QApplication::setDesktopFileName(QStringLiteral("example.marrowind.gaugeloft"));
    QApplication::setWindowIcon(gaugeloft::GaugeloftIcon());

    // what a source finds that the user can put right is told in the window, once it exists
    std::function<void(const QString&)> tellSourceNotice;
    gaugeloft::sources::SourceHubOptions hubOptions = gaugeloft::sources::SourceHubOptions::FromEnvironment();
    hubOptions.notice = [&tellSourceNotice](const QString& text) {
        if (tellSourceNotice)
            tellSourceNotice(text);
        else
            std::fprintf(stderr, "%s\n", qUtf8Printable(text));
    };
    gaugeloft::sources::LinuxSourceHub hub(hubOptions);
    gaugeloft::ProviderState provider(hub);

    gaugeloft::platform::SettingsStore store(gaugeloft::platform::SettingsStore::DefaultPath());
    // what saves cut short by a kill left behind
    gaugeloft::platform::RemoveLeftoverTemporaries(gaugeloft::platform::SettingsStore::DefaultPath());
    // hidden until the first poll has detected
    gaugeloft::SystemDesktop desktop;
    gaugeloft::TMainForm window(provider, desktop);
    tellSourceNotice = [&window](const QString& text) { window.ShowSourceNotice(text); };
    gaugeloft::platform::RemoveLeftoverTemporaries(gaugeloft::DashboardFileName(window.DashboardLocation(), true));
    // the update component loads first: one copy per user (a copy started meanwhile shows this
    // one's window and waits for it to end; a restart after an update only waits), the
    // start-up check armed, the catalog entry written
    auto webUpdate = std::make_unique<gaugeloft::MainWebUpdate>(window, store, gaugeloft::platform::ExecutablePath());
    if (!webUpdate->Load(QCoreApplication::arguments().mid(1))) {
        const QString lockError = webUpdate->Component().LockError();
        if (lockError.isEmpty())
            std::fputs("Gaugeloft is already running.\n", stderr);
        else
            std::fprintf(stderr, "Cannot create the single-instance lock: %s\n", qUtf8Printable(lockError));
        return 1;
    }
    gaugeloft::update::InstanceListener instanceListener(webUpdate->Component().WaitMutex);
    instanceListener.Listen();
    // the options next: they set the provider up
    auto* options = new gaugeloft::TOptionsForm(store, gaugeloft::platform::ExecutablePath(), &window);
    options->LoadSettings();
    webUpdate->Component().SetStartupCheck(options->StartupCheck);  // "Do Web Update"
    window.SetOptionsForm(options);
    window.SetSettingsNotice([&store] {
        const QString setAside = store.TakeSetAsideNotice();
        if (setAside.isEmpty())
            return QString();
        return QStringLiteral("The settings file could not be read. It was kept as %1, "
                              "and new settings were saved.").arg(setAside);
    });

    QObject::connect(&instanceListener, &gaugeloft::update::InstanceListener::ShowRequested, &window,
                     &gaugeloft::TMainForm::Show1Click);

    window.TrayIcon()->show();  // for the whole run
    window.Timers().StartPollTimer();
    return app.exec();
}
