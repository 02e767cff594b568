/*
 * Runs the confirmation dialog in its own modal loop and checks what it shows, how it resizes and
 * what it answers. Ask blocks until the dialog is answered, so AskWith queues the test's steps
 * first; they run inside the loop, reach the child widgets by object name through Part, and store
 * what they see in locals that are checked once Ask returns. The tests with fixed pixel values
 * build on the layout at creation: a header of 78 pixels, with everything below it moving as the
 * header shrinks or grows. The last test reaches the same dialog through the update progress
 * window.
 */
#include "ui/mainwindow/mainformfixture.h"
#include "ui/dialogs/askconfirmationform.h"
#include "ui/widgets/linklabel.h"
#include "ui/dialogs/simplewebupdateform.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace gaugeloft {
namespace {

// Short enough to give the smallest header, so tests that use it start from 54 pixels instead of
// the 78 at creation.
const QString kOneLine = QStringLiteral("A new version of <b>Gaugeloft</b> is available.");
// Each <br> has to come out as a line break in the label's plain text; the stretching test looks
// for "Faster charts.\nRemote sources.".
const QString kNotes = QStringLiteral("Faster charts.<br>Remote sources.<br>Fewer wakeups.");

// Runs `during` once the form's modal loop runs, then answers with `press` (when set).
int AskWith(TAskConfirmationForm& form, std::function<void()> during, const char* press = nullptr,
            const QString& text = kOneLine)
{
    // This must be queued before Ask, which does not return until the dialog is answered. With the
    // form as context the call is dropped if the form is gone first. Locals that `during` captures
    // by reference stay valid, because AskWith's caller is still waiting.
    QTimer::singleShot(0, &form, [&form, during = std::move(during), press] {
        if (during)
            during();
        // Without a button to press, something else has to end the loop, such as the countdown or
        // a key sent in `during`; otherwise Ask never returns.
        if (press)
            Part<QPushButton>(form, press)->click();
    });
    return form.Ask(QStringLiteral("Update Found for Gaugeloft"), text, false);
}

// The link beside the icon Image2, reading "More Details" or "Less Details"; the tests expect both
// to show and hide together.
QWidget* Toggle(TAskConfirmationForm& form)
{
    return Part<QWidget>(form, "LinkLabel3");
}

// Ask is not called here, so these are the places before any text is fitted. Other tests compute
// from them: buttons at 89, the box at 132, a form 125 high. The box lies below the form's lower
// edge until the form grows.
TEST(AskConfirmationForm, LayoutAtCreation)
{
    TAskConfirmationForm form;
    EXPECT_EQ(form.size(), QSize(417, 125));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Part<QWidget>(form, "Panel1")->geometry(), QRect(0, 0, 417, 78));
    EXPECT_EQ(Part<QWidget>(form, "Image1")->geometry(), QRect(12, 11, 32, 32));
    EXPECT_EQ(Part<QWidget>(form, "LinkLabel1")->pos(), QPoint(56, 11));
    EXPECT_EQ(Part<QWidget>(form, "LinkLabel1")->width(), 349);
    EXPECT_EQ(Part<QWidget>(form, "Image2")->geometry(), QRect(12, 93, 16, 16));
    EXPECT_EQ(Toggle(form)->pos(), QPoint(32, 94));
    EXPECT_EQ(Part<QPushButton>(form, "Button1")->geometry(), QRect(224, 89, 89, 25));
    EXPECT_EQ(Part<QPushButton>(form, "Button1")->text(), "&Cancel");
    EXPECT_EQ(Part<QPushButton>(form, "Button2")->geometry(), QRect(320, 89, 85, 25));
    EXPECT_EQ(Part<QPushButton>(form, "Button2")->text(), "&Install");
    EXPECT_TRUE(Part<QPushButton>(form, "Button2")->isDefault());
    EXPECT_EQ(Part<QCheckBox>(form, "CheckBox1")->geometry(), QRect(12, 132, 193, 17));
    EXPECT_EQ(Part<QCheckBox>(form, "CheckBox1")->text(), "Do &not ask me again, please");
    // isHidden, not isVisible: the form was never shown, so isVisible would be false for every
    // child, while isHidden is true only for one hidden on its own account.
    EXPECT_TRUE(Part<QWidget>(form, "CheckBox1")->isHidden());
    EXPECT_EQ(Part<TLinkLabel>(form, "LinkLabel3")->PlainText(), "More Details");
    // the two toggle icons differ and are the program's own 16 x 16 pictures
    EXPECT_EQ(TAskConfirmationForm::ToggleIcon(0).size(), QSize(16, 16));
    // Compared as images, since pixmaps have no comparison of their own.
    EXPECT_NE(TAskConfirmationForm::ToggleIcon(0).toImage(), TAskConfirmationForm::ToggleIcon(1).toImage());
}

// A text that ends above 42 pixels gets the smallest header, 54 pixels; the buttons follow it.
TEST(AskConfirmationForm, OneLineTextGivesTheSmallestHeader)
{
    TAskConfirmationForm form;
    int header = 0;
    QPoint install;
    EXPECT_EQ(AskWith(form, [&] {
        header = Part<QWidget>(form, "Panel1")->height();
        install = Part<QWidget>(form, "Button2")->pos();
    }, "Button1"), QDialog::Rejected);
    EXPECT_EQ(header, 54);
    // The header shrinks from 78 to 54, so all that lies below moves up by 24: the buttons from 89
    // to 65, and the form's height from 125 to 101.
    EXPECT_EQ(install, QPoint(320, 89 - 24));
    EXPECT_EQ(form.height(), 125 - 24);
}

TEST(AskConfirmationForm, LongTextGrowsTheHeader)
{
    TAskConfirmationForm form;
    // Twelve sentences wrap over several lines in a label 349 pixels wide, and the two breaks add
    // more, so the text needs more than the 78 pixels at creation.
    const QString text = QStringList(12, QStringLiteral("A long line of words that wraps.")).join(u' ') + "<br><br>End.";
    int header = 0;
    int textBottom = 0;
    AskWith(form, [&] {
        header = Part<QWidget>(form, "Panel1")->height();
        textBottom = Part<QWidget>(form, "LinkLabel1")->geometry().bottom();
    }, "Button1", text);
    EXPECT_GT(header, 78);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the edge; then
    // come 6 and 12 pixels of space below the text.
    EXPECT_EQ(header, textBottom + 1 + 6 + 12);
    EXPECT_EQ(form.height(), 125 + header - 78);
}

TEST(AskConfirmationForm, CountdownPressesInstall)
{
    TAskConfirmationForm form;
    // Half a second would round down to 0 seconds; the countdown starts at 1 instead.
    form.SetAutoContinue(true, 500);
    EXPECT_EQ(form.Countdown(), 1) << "at least one second";
    QElapsedTimer clock;
    clock.start();
    // No button is pressed, so only the countdown can end the loop; if it failed to, the test
    // would hang rather than fail.
    EXPECT_EQ(AskWith(form, nullptr), QDialog::Accepted);
    // Less than the full 1000 ms, because Qt's coarse timers may fire a few percent early.
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_EQ(Part<QPushButton>(form, "Button2")->text(), "&Install (0)");

    TAskConfirmationForm ten;
    ten.SetAutoContinue(true, 10000);
    EXPECT_EQ(ten.Countdown(), 10);
    // Switching it off after it was switched on must leave the timer stopped, whatever time is
    // passed along.
    ten.SetAutoContinue(false, 10000);
    EXPECT_FALSE(Part<QTimer>(ten, "Timer1")->isActive());
}

TEST(AskConfirmationForm, OpeningTheDetailsStopsTheCountdownForGood)
{
    TAskConfirmationForm form;
    form.SetDetails(kNotes);
    form.SetAutoContinue(true, 3000);
    QString during;
    bool timerAfter = true;
    EXPECT_EQ(AskWith(form, [&] {
        // Long enough for one tick of the three seconds, which leaves 2 in the caption. qWait
        // keeps handling events, so the timer runs on meanwhile.
        QTest::qWait(1100);
        during = Part<QPushButton>(form, "Button2")->text();
        form.Image2Click();
        timerAfter = Part<QTimer>(form, "Timer1")->isActive();
        form.Image2Click();  // closing again does not restart it
        // Longer than the 2 seconds that were left: a countdown that had gone on would press
        // Install here, and Ask would return Accepted before Button1 is clicked.
        QTest::qWait(2500);
    }, "Button1"), QDialog::Rejected);
    EXPECT_EQ(during, "&Install (2)");
    EXPECT_FALSE(timerAfter);
    EXPECT_EQ(Part<QPushButton>(form, "Button2")->text(), "&Install");
}

TEST(AskConfirmationForm, TheToggleShowsOnlyWithNotesOrAnOfferedBox)
{
    struct Case {
        const char* name;
        QString notes;
        bool offered;
        bool toggle;
    };
    const Case cases[] = {
        {"neither", {}, false, false},
        {"notes", kNotes, false, true},
        {"offered box", {}, true, true},
        {"both", kNotes, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TAskConfirmationForm form;
        form.SetDetails(c.notes);
        form.SetTurnOffOffered(c.offered);
        bool icon = false;
        bool link = false;
        // Read while the dialog is open, since children of a closed dialog count as not visible.
        // Both flags start as false, so a case that expects the toggle also fails if these steps
        // never run.
        AskWith(form, [&] {
            icon = Part<QWidget>(form, "Image2")->isVisible();
            link = Toggle(form)->isVisible();
        }, "Button1");
        EXPECT_EQ(icon, c.toggle);
        EXPECT_EQ(link, c.toggle);
    }
}

// Offered without notes: opening only adds the box's 32 pixels; closing gives them back.
TEST(AskConfirmationForm, OfferedBoxWithoutNotes)
{
    TAskConfirmationForm form;
    form.SetTurnOffOffered(true);
    int before = 0, opened = 0, closed = 0;
    bool boxShown = false;
    QString lessLink;
    AskWith(form, [&] {
        before = form.height();
        form.Image2Click();
        opened = form.height();
        boxShown = Part<QWidget>(form, "CheckBox1")->isVisible() && Part<QWidget>(form, "Bevel1")->isVisible();
        lessLink = Part<TLinkLabel>(form, "LinkLabel3")->PlainText();
        form.Image2Click();
        closed = form.height();
    }, "Button1");
    EXPECT_EQ(opened, before + 32);
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(lessLink, "Less Details");
    EXPECT_EQ(closed, before);
}

TEST(AskConfirmationForm, NotesStretchTheHeaderAndMoveTheButtons)
{
    TAskConfirmationForm form;
    form.SetDetails(kNotes);
    form.SetTurnOffOffered(true);
    QRect detailsPlace;
    QString notes;
    int header = 0, openedHeader = 0, height = 0, openedHeight = 0, closedHeight = 0;
    QPoint install, openedInstall, openedBox, closedInstall;
    AskWith(form, [&] {
        header = Part<QWidget>(form, "Panel1")->height();
        height = form.height();
        install = Part<QWidget>(form, "Button2")->pos();
        form.Image2Click();
        notes = Part<TLinkLabel>(form, "LinkLabel2")->PlainText();
        detailsPlace = Part<QWidget>(form, "LinkLabel2")->geometry();
        openedHeader = Part<QWidget>(form, "Panel1")->height();
        openedHeight = form.height();
        openedInstall = Part<QWidget>(form, "Button2")->pos();
        openedBox = Part<QWidget>(form, "CheckBox1")->pos();
        form.Image2Click();
        closedHeight = form.height();
        closedInstall = Part<QWidget>(form, "Button2")->pos();
    }, "Button1");
    // The notes take their own height plus a gap of 6 pixels, the same gap that separates them
    // from the text above.
    const int grow = detailsPlace.height() + 6;
    // The heading comes from the form; kNotes does not contain it.
    EXPECT_TRUE(notes.startsWith("Details:\n")) << notes.toStdString();
    EXPECT_TRUE(notes.contains("Faster charts.\nRemote sources.")) << notes.toStdString();
    EXPECT_EQ(detailsPlace.top(), Part<QWidget>(form, "LinkLabel1")->geometry().bottom() + 1 + 6);
    EXPECT_EQ(openedHeader, header + grow);
    // The form grows by more than the buttons move: they go down by `grow` only, and the further
    // 32 pixels make room for the box beneath them.
    EXPECT_EQ(openedHeight, height + 32 + grow);
    EXPECT_EQ(openedInstall, install + QPoint(0, grow));
    // The box stood at 132 under a header of 78. With a header of 54 that gives 108 while closed,
    // and 108 + grow once the notes are open.
    EXPECT_EQ(openedBox, QPoint(12, 132 + header - 78 + grow));
    EXPECT_EQ(closedHeight, height);
    EXPECT_EQ(closedInstall, install);
}

TEST(AskConfirmationForm, TheBoxCountsOnlyWhileShown)
{
    struct Case {
        const char* name;
        bool closeDetails;
        bool turnedOff;
    };
    for (const Case& c : {Case {"ticked and shown", false, true}, Case {"ticked, then details closed", true, false}}) {
        SCOPED_TRACE(c.name);
        TAskConfirmationForm form;
        form.SetTurnOffOffered(true);
        EXPECT_EQ(AskWith(form, [&] {
            form.Image2Click();
            Part<QCheckBox>(form, "CheckBox1")->setChecked(true);
            if (c.closeDetails)
                form.Image2Click();
        }, "Button2"), QDialog::Accepted);
        // Asked after the dialog has closed, when none of its children is visible any more, so the
        // answer cannot depend on the box being visible at this moment.
        EXPECT_EQ(form.TurnedOff(), c.turnedOff);
        EXPECT_TRUE(form.TurnOffOffered());
    }
    // a box ticked beforehand but never shown is not turned off either
    TAskConfirmationForm hidden;
    hidden.SetTurnOffBox(true);
    AskWith(hidden, nullptr, "Button2");
    EXPECT_FALSE(hidden.TurnedOff());
}

TEST(AskConfirmationForm, LinksOpenTheBrowserOrToggleTheDetails)
{
    TAskConfirmationForm form;
    form.SetDetails(kNotes);
    QStringList opened;
    // Takes the place of the browser and records the address, so a case can also show that nothing
    // was opened.
    form.OpenLink = [&](const QString& uri) { opened << uri; };
    auto* text = Part<TLinkLabel>(form, "LinkLabel1");
    const auto click = [&](const QString& uri) { Q_EMIT text->OnLinkClick(uri, QString(), QString()); };
    const struct {
        const char* uri;
        bool opens;
    } cases[] = {
        {"https://marrowind.example/gaugeloft", true},
        {"http://example.test/notes?v=2#top", true},
        {"HTTP://example.test/", true},
        {"HTTPS://EXAMPLE.TEST/", true},
        {"httpx://example.test/", false},
        {"http-evil:payload", false},
        {"httpfoo://example.test/", false},
        {"https+x://example.test/", false},
        {"http:no-host", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"mailto:someone@example.test", false},
        {"ftp://example.test/", false},
        {"notes/readme.html", false},
        {"//example.test/", false},
        {"", false},
    };
    for (const auto& c : cases) {
        opened.clear();
        click(QString::fromLatin1(c.uri));
        EXPECT_EQ(opened, c.opens ? QStringList{QString::fromLatin1(c.uri)} : QStringList()) << c.uri;
    }
    EXPECT_FALSE(form.DetailsVisible());
    // This link toggles the details instead of opening anything, and is matched without regard to
    // case: the first click opens them, the second closes them.
    click("#DETAILS");
    EXPECT_TRUE(form.DetailsVisible());
    click("#details");
    EXPECT_FALSE(form.DetailsVisible());
}

TEST(AskConfirmationForm, EscapeAndClosingCancel)
{
    for (const bool escape : {true, false}) {
        TAskConfirmationForm form;
        bool beeped = false;
        form.QuestionBeep = [&] { beeped = true; };
        QTimer::singleShot(0, &form, [&form, escape] {
            if (escape)
                QTest::keyClick(&form, Qt::Key_Escape);
            else
                form.close();
        });
        // The third argument is true here, where AskWith passes false, and the hook set above has
        // to be called.
        EXPECT_EQ(form.Ask("Update Found for Gaugeloft", kOneLine, true), QDialog::Rejected);
        EXPECT_TRUE(beeped);
    }
    TAskConfirmationForm form;
    form.SetInstallCaption("&Download");
    QString caption;
    EXPECT_EQ(AskWith(form, [&] {
        caption = Part<QPushButton>(form, "Button2")->text();
        // Return presses the default button, which is Button2 even with another caption, so the
        // answer is Accepted.
        QTest::keyClick(&form, Qt::Key_Return);
    }), QDialog::Accepted);
    EXPECT_EQ(caption, "&Download");
}

// The progress window asks through a confirmation form prepared from the run's request.
TEST(AskConfirmationForm, TheRunsQuestionGoesThroughTheForm)
{
    TSimpleWebUpdateForm progress(nullptr);
    update::ConfirmationRequest request;
    request.Caption = "Update Found for Gaugeloft";
    request.Text = kOneLine;
    request.Details = kNotes;
    request.TurnOffOffered = true;
    request.TurnOffChecked = true;
    request.Sounds = false;
    QString title;
    // Confirm blocks just as Ask does. The hook receives the form before its loop runs, so the
    // steps are queued with a timer here too.
    progress.ConfirmationOpened = [&](TAskConfirmationForm& form) {
        QTimer::singleShot(0, &form, [&form, &title] {
            title = form.windowTitle();
            // Without this click the box would stay hidden, and TurnOffChecked would come back
            // false although the request had ticked it.
            form.Image2Click();  // the box, ticked by the request, is now shown
            Part<QPushButton>(form, "Button2")->click();
        });
    };
    const update::ConfirmationAnswer answer = progress.Confirm(request);
    EXPECT_TRUE(answer.Install);
    EXPECT_TRUE(answer.TurnOffChecked);
    EXPECT_EQ(title, "Update Found for Gaugeloft");

    progress.ConfirmationOpened = [](TAskConfirmationForm& form) {
        QTimer::singleShot(0, &form, [&form] { Part<QPushButton>(form, "Button1")->click(); });
    };
    EXPECT_FALSE(progress.Confirm(request).Install);
}

} // namespace
} // namespace gaugeloft
