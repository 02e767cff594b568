/*
 * Exercises the About window alone, then opened from the main window, then as the start of an
 * update check. The simpler tests call Fill and read the child widgets by name. The two update
 * tests run a real check against a local HTTP server, while a repeating timer plays the user,
 * reading the progress window and pressing its button. Settings go to a store in a temporary
 * folder, so runs share no state. The last test covers the catalog entry that carries the main
 * window's id.
 */
#include "ui/mainwindow/mainformfixture.h"
#include "platform/settingsstore.h"
#include "support/scopedenv.h"
#include "ui/dialogs/aboutform.h"
#include "ui/widgets/linklabel.h"
#include "ui/mainwindow/mainwebupdate.h"
#include "ui/dialogs/simplewebupdateform.h"
#include "support/scriptedhttp.h"
#include "support/webservers.h"
#include "update/updatecatalog.h"

#include <QFontMetrics>
#include <QImage>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace gaugeloft {
namespace {

TEST(AboutForm, LayoutAndTexts)
{
    TAboutForm about(nullptr);
    about.Fill("Gaugeloft", "1.2.0.48", "Copyright (C) 2026 Marrowind.");
    EXPECT_EQ(about.size(), QSize(293, 210));
    EXPECT_EQ(about.windowTitle(), "About");
    EXPECT_EQ(Part<QLabel>(about, "Label1")->text(), "Gaugeloft");
    EXPECT_EQ(Part<QLabel>(about, "Label1")->font().pointSize(), 12);
    EXPECT_EQ(Part<QLabel>(about, "Label2")->text(), "Build 1.2.0.48");
    EXPECT_EQ(Part<QLabel>(about, "Label2")->pos(), QPoint(50, 32));
    EXPECT_EQ(Part<QWidget>(about, "Image1")->geometry(), QRect(8, 12, 32, 32));
    EXPECT_EQ(Part<QWidget>(about, "Button1")->geometry(), QRect(208, 180, 77, 25));
    auto* legal = Part<TLinkLabel>(about, "LinkLabel1");
    EXPECT_EQ(legal->pos(), QPoint(10, 68));
    EXPECT_EQ(legal->width(), 275);
    EXPECT_TRUE(legal->PlainText().startsWith("Copyright (C) 2026 Marrowind.\nSome rights reserved"))
        << legal->PlainText().toStdString();
    // QRect::bottom() is top + height - 1, so with the label at y = 68 its height may be 106 at
    // most.
    EXPECT_LE(legal->geometry().bottom(), 173) << "the text stays on its panel";
    EXPECT_EQ(Part<TLinkLabel>(about, "LinkLabel2")->pos(), QPoint(28, 184));
}

// Which lines of a rendered label hold ink, one entry per line of the label's font; the
// middle of each line is looked at (an underline may reach the next line's first row).
std::vector<bool> InkedLines(QWidget* label)
{
    QImage image(label->size(), QImage::Format_ARGB32);
    // White stands for "no ink" below, and the render call draws no window background, so the fill
    // has to come first.
    image.fill(Qt::white);
    label->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // the text alone
    const int line = QFontMetrics(label->font()).height();
    // Rounds up so that a partial last line gets an entry: 100 rows at 15 a line give (100 + 14) /
    // 15 = 7.
    std::vector<bool> inked(static_cast<size_t>((image.height() + line - 1) / line), false);
    for (int y = 0; y < image.height(); ++y) {
        // Leaves out the first two and last two rows of each line; at 15 rows a line, rows 2 to 12
        // count.
        if (y % line < 2 || y % line >= line - 2)
            continue;
        for (int x = 0; x < image.width(); ++x) {
            // Both sides are opaque ARGB values, so even a faint antialiased pixel counts as ink.
            if (image.pixel(x, y) != QColor(Qt::white).rgb())
                inked[static_cast<size_t>(y / line)] = true;
        }
    }
    return inked;
}

TEST(AboutForm, LegalParagraphsStandApartByABlankLine)
{
    TAboutForm about(nullptr);
    about.Fill("Gaugeloft", "1.2.0.48", "Copyright (C) 2026 Marrowind.");
    auto* legal = Part<TLinkLabel>(about, "LinkLabel1");
    const std::vector<bool> inked = InkedLines(legal);
    // Must stop the test when it fails: front(), back() and the substr at size() - 2 below need
    // these entries.
    ASSERT_GE(inked.size(), 3u);
    EXPECT_TRUE(inked.front());
    EXPECT_TRUE(inked.back()) << "the label is as high as its text";
    std::string pattern;
    for (const bool line : inked)
        pattern += line ? '#' : '.';
    // the copyright with the rights (and the maker's link), the licence, the closing line
    const auto blank = static_cast<size_t>(std::count(pattern.begin(), pattern.end(), '.'));
    // Two blank lines that do not touch split the text into three paragraphs; "##.###.#" would
    // pass, "##..##.#" would not.
    EXPECT_EQ(blank, 2u) << pattern;
    EXPECT_EQ(pattern.find(".."), std::string::npos) << pattern;
    EXPECT_EQ(pattern.substr(pattern.size() - 2), ".#") << "the closing line stands alone: " << pattern;
}

TEST(AboutForm, WithoutVersionInformation)
{
    TAboutForm about(nullptr);
    about.Fill("Gaugeloft", QString(), QString());
    // An empty version leaves the caption's fixed part, trailing space included.
    EXPECT_EQ(Part<QLabel>(about, "Label2")->text(), "Build ");
    EXPECT_TRUE(TAboutForm::LegalText(QString()).startsWith("<br>Some rights reserved"));
    EXPECT_TRUE(TAboutForm::LegalText("A <b> & C").startsWith("A &lt;b&gt; &amp; C<br>")) << "the copyright is text";
}

TEST(AboutForm, LinksOpenInTheBrowserAndTheCheckLinkAsksForAnUpdate)
{
    TAboutForm about(nullptr);
    about.Fill("Gaugeloft", "1", "c");
    QStringList opened;
    // Replaces the opener, so the test records the address and starts no browser.
    about.OpenLink = [&](const QString& uri) { opened << uri; };
    auto* legal = Part<TLinkLabel>(about, "LinkLabel1");
    Q_EMIT legal->OnLinkClick("https://www.gnu.org/licenses/gpl-3.0.html", "x", "");
    EXPECT_EQ(opened, QStringList({"https://www.gnu.org/licenses/gpl-3.0.html"}));

    QSignalSpy asked(&about, &TAboutForm::checkForUpdatesRequested);
    about.show();
    // Qt matches shortcuts only in the active window, so Alt+U would be lost before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    QTest::keyClick(&about, Qt::Key_U, Qt::AltModifier);
    // QSignalSpy::wait counts only signals that arrive after it starts, so the request has to come
    // from the event loop; one emitted inside keyClick would make this time out.
    EXPECT_TRUE(asked.wait(1000)) << "Alt+U";
}

TEST(AboutForm, TheSideButtonShowsOneWindowAtATime)
{
    MainFormFixture f(Example("desktop.json"));
    int checks = 0;
    f.window.CheckForUpdates = [&] { ++checks; };
    f.window.ShowAbout("Gaugeloft", "1.0.0.1", "c");
    // A QPointer turns null when its dialog is deleted, which is how the test sees the first
    // window go.
    QPointer<QDialog> first = f.window.AboutWindow();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    Launcher(f.window)->SpeedButton(9)->click();
    // Objects given to deleteLater() stay alive until this event is delivered; sending it by hand
    // avoids running an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first) << "the first one went";
    ASSERT_TRUE(f.window.AboutWindow());
    EXPECT_EQ(f.window.findChildren<TAboutForm*>().size(), 1);

    // Emits the signal by name, because AboutWindow() is held as a plain dialog here.
    QMetaObject::invokeMethod(f.window.AboutWindow(), "checkForUpdatesRequested");
    EXPECT_EQ(checks, 1);
    QTest::keyClick(f.window.AboutWindow(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(f.window.AboutWindow()) << "closing forgets it";
}

// About, "Check For Updates...", the progress window, "No new update found", Close.
TEST(AboutForm, CheckForUpdatesEndsOnTheNoUpdatePage)
{
    if (testing::Nginx::Program().isEmpty())
        GTEST_SKIP() << "nginx is installed by scripts/test";
    // Declared before the server so that it is destroyed after it: nginx's configuration points at
    // the certificate files in this object's temporary folder.
    testing::TestCertificates tls;
    testing::Nginx server(tls);
    ASSERT_TRUE(server.Ready()) << server.Log().toStdString();
    ASSERT_TRUE(server.Put("Tallyvane.xml", "<update version=1.0 created=45000><setup file=setup.sh version=0.0.0.1>"));
    testing::ScopedEnv root("GAUGELOFT_UPDATES_ROOT", server.HttpRoot().toUtf8());
    QTemporaryDir folder;
    platform::SettingsStore store(folder.filePath("registry.reg"));
    MainFormFixture f(Example("desktop.json"));
    MainWebUpdate web(f.window, store, folder.filePath("gaugeloft"));
    web.Component().UseDialogSounds = false;
    web.Component().CurrentVersion = QStringLiteral("1.0.0.1");  // the index offers 0.0.0.1
    TSimpleWebUpdateForm& progress = web.ProgressWindow();

    QStringList headings;
    QString button;
    QTimer watch;
    watch.setInterval(20);
    // The check waits in event loops of its own, so the window is watched from a timer, which
    // keeps firing inside them.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // a message box would wait for a user: record it and close it
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != &progress) {
            headings << "modal: " + modal->windowTitle();
            modal->close();
            return;
        }
        const QString heading = Part<QLabel>(progress, "lblDesc")->text();
        // Notes a heading only when it changes, so the list shows the sequence of pages and not
        // one entry per 20 ms tick.
        if (progress.isVisible() && (headings.isEmpty() || headings.last() != heading))
            headings << heading;
        if (progress.isVisible() && heading == "No new update found") {
            // Read before the click, which closes the window; a filled text also tells the wait
            // below that the last page was reached.
            button = Part<QPushButton>(progress, "Button1")->text();
            Part<QPushButton>(progress, "Button1")->click();
        }
    });
    // Has to run before the check is asked for, since that call may not return until the window is
    // closed.
    watch.start();
    f.window.ShowAbout("Gaugeloft", "1.0.0.1", "c");
    ASSERT_TRUE(f.window.AboutWindow());
    QMetaObject::invokeMethod(f.window.AboutWindow(), "checkForUpdatesRequested");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button.isEmpty() && !progress.isVisible(); }, 10000));
    ASSERT_FALSE(headings.isEmpty());
    EXPECT_EQ(headings.last(), "No new update found");
    // Boxes were recorded with this prefix, so one that popped up fails the test by its title
    // instead of hanging it.
    EXPECT_TRUE(headings.filter("modal:").isEmpty()) << headings.join(", ").toStdString();
    EXPECT_EQ(button, "&Close");
    EXPECT_EQ(web.Component().CheckMode, update::cmNormal) << "interactive from then on";
}

// "Check For Updates..." while the silent start-up check waits on a server that does not
// answer: the silent transfer ends, and the user's check follows with its window.
TEST(AboutForm, TheUsersCheckDuringASilentOneFollowsIt)
{
    testing::ScriptedHttpServer server;
    // A single silent entry for the first request; the test relies on the second one getting the
    // body.
    server.script = {testing::ScriptedHttpServer::Mode::Silent};
    server.body = "<update version=1.0 created=45000><setup file=setup.sh version=0.0.0.1>";
    testing::ScopedEnv root("GAUGELOFT_UPDATES_ROOT", server.Root().toUtf8());
    QTemporaryDir folder;
    platform::SettingsStore store(folder.filePath("registry.reg"));
    MainFormFixture f(Example("desktop.json"));
    MainWebUpdate web(f.window, store, folder.filePath("gaugeloft"));
    web.Component().UseDialogSounds = false;
    web.Component().CurrentVersion = QStringLiteral("1.0.0.1");
    // A precondition: the first run has to be the silent one, or there would be nothing for the
    // user's check to follow.
    ASSERT_EQ(web.Component().CheckMode, update::cmSilent);
    TSimpleWebUpdateForm& progress = web.ProgressWindow();

    // everything from timers: each run waits in loops of its own
    bool silentReturned = false;
    bool askedWhileBusy = false;
    bool closed = false;
    // Fires once the wait below runs the event loop. Execute() returns only when its run has
    // ended, so the flag after it marks the end of the silent check.
    QTimer::singleShot(0, [&] {
        web.Component().Execute();
        silentReturned = true;
    });
    QTimer::singleShot(500, [&] {
        // Sampled before the user's check is started, which would change both values. Exactly one
        // request shows that the silent check had reached the server and was still waiting.
        askedWhileBusy = web.Component().IsBusy() && server.requests.size() == 1;
        f.window.CheckForUpdates();  // as the About window's link does
    });
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (progress.isVisible() && Part<QLabel>(progress, "lblDesc")->text() == "No new update found") {
            Part<QPushButton>(progress, "Button1")->click();
            closed = true;
        }
    });
    watch.start();
    // Needs all three: the user's window reached its last page, the silent Execute() came back,
    // and the window is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed && silentReturned && !progress.isVisible(); }, 10000));
    EXPECT_TRUE(askedWhileBusy) << "the user asked while the silent check waited";
    // One request from the silent run and one from the user's; a count of 1 would mean the second
    // check never reached the server.
    EXPECT_EQ(server.requests.size(), 2) << "the user's check asked again";
    EXPECT_EQ(web.Component().CheckMode, update::cmNormal);
}

// The catalog names the main window as soon as it has a native window.
TEST(AboutForm, TheCatalogNamesTheWindowOnceItExists)
{
    QTemporaryDir folder;
    platform::SettingsStore store(folder.filePath("registry.reg"));
    MainFormFixture f(Example("desktop.json"));
    MainWebUpdate web(f.window, store, folder.filePath("gaugeloft"));
    web.Component().WaitMutex.clear();
    // Loaded before winId() is called, so the id has to reach the store afterwards, when the
    // window is made.
    ASSERT_TRUE(web.Load({}));
    const QString key = update::UpdateCatalog::EntryKey(MainWebUpdate::kCheckGuid);
    const WId id = f.window.winId();  // the native window is made
    // Zero is also what the next check reads for an absent value, so a zero id could match a
    // missing entry.
    ASSERT_NE(id, 0u);
    // The stored value has 32 bits while WId may be wider, so only the low 32 bits are compared.
    EXPECT_EQ(store.ReadDWord(key, QStringLiteral("PID")).value_or(0), static_cast<std::uint32_t>(id));
}

} // namespace
} // namespace gaugeloft
