/*
 * Builds a main window on a snapshot file and gives tests the handles to drive it. MainFormFixture
 * chains a source hub, a provider, a replaceable desktop and the window, and points the dashboard
 * at a temporary folder. The window is not shown by this; a test calls Timer1Timer() for the first
 * poll. TestDesktop lets a test answer dialogs or make writes fail, and the Part() helpers reach
 * widgets by object name.
 */
#pragma once

// The main window on a snapshot file from examples/, as the program sets it up.

#include "sources/sourcehub.h"
#include "ui/tiles/dashboardarea.h"
#include "ui/widgets/desktopservices.h"
#include "ui/mainwindow/launcherpanel.h"
#include "ui/mainwindow/mainform.h"
#include "ui/mainwindow/titlestrip.h"

#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>
#include <QTemporaryDir>

namespace gaugeloft {

// The source directory is a string literal joined to the path at compile time, so the examples are
// found whatever the working directory.
inline QString Example(const char* name)
{
    return QStringLiteral(GAUGELOFT_SOURCE_DIR "/examples/") + QString::fromUtf8(name);
}

// The first sensor in tree order without a tile.
inline TreeNode* FirstFreeSensor(HardwareTree& tree)
{
    // A sensor is recognised by having data and the plain sensor icon. The result is null when no
    // node has both.
    for (int i = 0; i < tree.NodeCount(); ++i) {
        TreeNode* node = tree.NodeAt(i);
        if (node->Data() && node->ImageIndex() == kSensorIcon)
            return node;
    }
    return nullptr;
}

// The real desktop, except where a test answers for the user or records what was shown.
struct TestDesktop : SystemDesktop {
    // An empty function leaves the call to the real desktop. Tests may set or clear these between
    // steps, since they are looked up at each call.
    std::function<bool()> trayAvailable;
    std::function<std::optional<QColor>(const QColor& initial)> pickColor;
    std::function<bool(bool hide)> setTaskbarHidden;
    std::function<void(const QString& text)> showError;
    std::function<int(QDialog& dialog)> execDialog;
    platform::FileWriter writeFile;

    bool TrayAvailable() const override
    {
        return trayAvailable ? trayAvailable() : SystemDesktop::TrayAvailable();
    }
    std::optional<QColor> PickColor(QWidget* parent, const QColor& initial) override
    {
        return pickColor ? pickColor(initial) : SystemDesktop::PickColor(parent, initial);
    }
    bool SetTaskbarHidden(QWindow* window, bool hide) override
    {
        return setTaskbarHidden ? setTaskbarHidden(hide) : SystemDesktop::SetTaskbarHidden(window, hide);
    }
    void ShowError(QWidget* parent, const QString& text) override
    {
        showError ? showError(text) : SystemDesktop::ShowError(parent, text);
    }
    // The returned number is taken as the dialog's result, so a test can accept or reject without
    // a modal loop.
    int ExecDialog(QDialog& dialog) override
    {
        return execDialog ? execDialog(dialog) : SystemDesktop::ExecDialog(dialog);
    }
    bool WriteFile(const QString& path, const QByteArray& data, QString* reason) override
    {
        return writeFile ? writeFile(path, data, reason) : SystemDesktop::WriteFile(path, data, reason);
    }
};

// The window's parts, found by their object names.
template <typename T>
T* Part(const QObject& window, const char* name)
{
    // findChild() searches the whole object tree, so a part may move to another parent as long as
    // its name stays.
    T* part = window.findChild<T*>(QString::fromLatin1(name));
    // A missing part is recorded as a failure and null is returned: ASSERT cannot be used in a
    // function that returns a value.
    EXPECT_TRUE(part) << "no " << name;
    return part;
}
inline QTreeView* TreeView(const TMainForm& w) { return Part<QTreeView>(w, "TreeView1"); }
inline DashboardArea* SensorsPanel(const TMainForm& w) { return Part<DashboardArea>(w, "SensorsPanel"); }
inline LauncherPanel* Launcher(const TMainForm& w) { return Part<LauncherPanel>(w, "LauncherPanel"); }
inline TitleStrip* TopPanel(const TMainForm& w) { return Part<TitleStrip>(w, "TopPanel"); }
inline QLabel* Panel3(const TMainForm& w) { return Part<QLabel>(w, "Panel3"); }
inline QSplitter* Splitter(const TMainForm& w) { return Part<QSplitter>(w, "Splitter1"); }
inline QMenu* DashboardMenu(const TMainForm& w) { return Part<QMenu>(w, "PopupMenu1"); }
inline QMenu* TreeMenu(const TMainForm& w) { return Part<QMenu>(w, "PopupMenu2"); }
inline QMenu* SidePanelMenu(const TMainForm& w) { return Part<QMenu>(w, "PopupMenu3"); }
inline QMenu* TrayMenu(const TMainForm& w) { return Part<QMenu>(w, "PopupMenu4"); }
// The timers are returned by reference, so these names have to exist in the window.
inline QTimer& Timer1(const TMainForm& w) { return *Part<QTimer>(w, "Timer1"); }
inline QTimer& Timer3(const TMainForm& w) { return *Part<QTimer>(w, "Timer3"); }

// As a user does: opens the node's parents, scrolls to it and clicks its icon.
inline void ClickIcon(TMainForm& window, TreeNode* node)
{
    // A row under a collapsed parent has no place on screen, so the ancestors are opened first.
    for (const TreeNode* up = node->Parent(); up; up = up->Parent())
        TreeView(window)->expand(window.TreeIndexOf(up));
    TreeView(window)->scrollTo(window.TreeIndexOf(node));
    // Taken after scrolling, because the click below needs the icon's final place in the viewport.
    const QRect icon = window.TreeIconRect(node);
    // On failure this leaves ClickIcon() alone; the calling test goes on.
    ASSERT_FALSE(icon.isEmpty());
    QTest::mouseClick(TreeView(window)->viewport(), Qt::LeftButton, {}, icon.center());
}

// The order of the members matters. Each of hub, provider and window is built from members
// declared above it, and destruction runs backwards: the window goes first and the folder with its
// files last.
struct MainFormFixture {
    virtual ~MainFormFixture() = default;
    explicit MainFormFixture(const QString& file)
        : hub([&] {
            sources::SourceHubOptions options;
            options.snapshotFile = file;
            return options;
        }())
        , provider(hub)
        , window(provider, desktop)
    {
        // a dashboard file of its own, none at first
        window.SetDashboardLocation({folder.filePath(QStringLiteral("gaugeloft")), QStringLiteral("TEST"),
                                     folder.filePath(QStringLiteral("config")), true});
        provider.SetupProvider(0);
    }
    QTemporaryDir folder;
    sources::LinuxSourceHub hub;
    ProviderState provider;
    TestDesktop desktop;
    TMainForm window;
};

} // namespace gaugeloft
