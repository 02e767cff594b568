/*
 * Drives the update progress window through its own calls and reads the outcome from its child
 * widgets, found by object name. The fixture gives each test a fresh form with a shown owner. A
 * run starts with ShowProgressWindow; a transfer then goes from TransferBegun through
 * TransferProgress to TransferEnded, and while it lasts the window refuses to close and its button
 * cancels. With no transfer running, the same button or Esc ends WaitForClose.
 */
#include "ui/dialogs/simplewebupdateform.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

// findChild searches all descendants, so a widget nested in a panel is found as well. A missing
// name or a wrong type is recorded as a failure with the name, and null is returned.
template <typename T>
T* Part(const QWidget& window, const char* name)
{
    T* part = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_TRUE(part) << name;
    return part;
}

struct ProgressWindow : ::testing::Test {
    // The form is given the owner's address, so owner stands first: members are built in this
    // order and destroyed in reverse.
    QWidget owner;
    TSimpleWebUpdateForm form {&owner};
    ProgressWindow() { owner.show(); }
};

TEST_F(ProgressWindow, LayoutInPixels)
{
    EXPECT_EQ(form.size(), QSize(350, 140));
    EXPECT_EQ(form.windowTitle(), "Web Update");
    const struct {
        const char* name;
        QRect place;
    } parts[] = {
        {"Panel1", {0, 0, 350, 93}},       {"Image1", {12, 12, 32, 32}},  {"lblName", {56, 48, 281, 41}},
        {"ProgressBar1", {56, 64, 281, 18}}, {"Image2", {12, 107, 16, 16}}, {"Button1", {260, 104, 77, 25}},
    };
    for (const auto& p : parts)
        EXPECT_EQ(Part<QWidget>(form, p.name)->geometry(), p.place) << p.name;
    EXPECT_EQ(Part<QLabel>(form, "lblDesc")->pos(), QPoint(56, 12));
    auto* heading = Part<QLabel>(form, "lblDesc");
    EXPECT_EQ(heading->font().pointSize(), 11);
    EXPECT_EQ(heading->palette().color(heading->foregroundRole()), QColor(0x00, 0x00, 0x80)) << "navy";
    EXPECT_EQ(Part<QPushButton>(form, "Button1")->text(), "&Cancel");
}

TEST_F(ProgressWindow, AShownRunDisablesTheOwnerUntilHidden)
{
    form.ShowProgressWindow("Checking for updates");
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), &form) << "the other windows take no input";
    EXPECT_TRUE(form.isEnabled());
    EXPECT_EQ(Part<QLabel>(form, "lblDesc")->text(), "Checking for updates");
    EXPECT_EQ(Part<QProgressBar>(form, "ProgressBar1")->maximum(), 0) << "indeterminate";
    form.ShowProgressWindow("Again");
    EXPECT_EQ(Part<QLabel>(form, "lblDesc")->text(), "Checking for updates") << "already shown: nothing";
    form.SetDescription("Downloading update");
    EXPECT_EQ(Part<QLabel>(form, "lblDesc")->text(), "Downloading update");
    form.HideProgressWindow();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(owner.isEnabled());
}

TEST_F(ProgressWindow, AStatusTextTakesThePlaceOfTheBar)
{
    form.ShowProgressWindow("x");
    form.SetStatusText("Please check again later");
    // The label spans y 48 to 89 and the bar y 64 to 82 in the same columns, so both cannot show
    // at once. isHidden reads the widget's own state, whatever its parents do.
    EXPECT_TRUE(Part<QProgressBar>(form, "ProgressBar1")->isHidden());
    EXPECT_EQ(Part<QLabel>(form, "lblName")->text(), "Please check again later");
    form.SetStatusText(QString());
    EXPECT_FALSE(Part<QProgressBar>(form, "ProgressBar1")->isHidden());
}

TEST_F(ProgressWindow, TransferPercentagesAndTheMark)
{
    form.ShowProgressWindow("x");
    auto* info = Part<QLabel>(form, "lblInfo");
    form.TransferBegun(2 * 1024 * 1024);
    EXPECT_TRUE(form.TransferActive());
    // The mark takes x 12 to 28, so the text starts at 34 beside it; after the transfer it moves
    // back to 12.
    EXPECT_EQ(info->x(), 34);
    form.TransferProgress(1024 * 1024);
    EXPECT_EQ(info->text(), "50% completed");
    // 1 MiB of 2 MiB is one half: 50 in the text, 5000 on the bar.
    EXPECT_EQ(Part<QProgressBar>(form, "ProgressBar1")->value(), 5000);
    QCloseEvent close;
    QApplication::sendEvent(&form, &close);
    EXPECT_TRUE(form.isVisible()) << "closing is refused while a transfer runs";
    form.TransferProgress(2 * 1024 * 1024);
    form.TransferEnded();
    EXPECT_FALSE(form.TransferActive());
    EXPECT_EQ(info->x(), 12);
    EXPECT_TRUE(form.TransferComplete());
    EXPECT_EQ(info->text(), "");

    form.TransferBegun(0);  // no length announced
    // With a total of 0 there is no share to compute, so 5000 received bytes leave the text empty.
    form.TransferProgress(5000);
    EXPECT_EQ(info->text(), "");
    form.TransferEnded();
    EXPECT_TRUE(form.TransferComplete()) << "position 0 = maximum 0";
}

TEST_F(ProgressWindow, TheButtonCancelsATransferOrEndsTheWait)
{
    form.ShowProgressWindow("x");
    int cancels = 0;
    form.CancelTransfer = [&] { ++cancels; };
    form.TransferBegun(100);
    Part<QPushButton>(form, "Button1")->click();
    EXPECT_EQ(cancels, 1);
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible()) << "Esc does not cancel";
    form.TransferEnded();

    // WaitForClose blocks until the window is closed, so the click has to be queued beforehand and
    // runs from inside the wait.
    QTimer::singleShot(50, &form, [&] {
        EXPECT_EQ(Part<QPushButton>(form, "Button1")->text(), "&Close");
        Part<QPushButton>(form, "Button1")->click();
    });
    form.WaitForClose();
    EXPECT_TRUE(form.CloseRequested());
    // The count stays at 1: during the wait the button ends the wait and does not call
    // CancelTransfer again.
    EXPECT_EQ(cancels, 1);

    form.SetDoneMode(false);
    QTimer::singleShot(50, &form, [&] { QTest::keyClick(&form, Qt::Key_Escape); });
    form.WaitForClose();
    EXPECT_TRUE(form.CloseRequested()) << "Esc closes the page";
}

TEST_F(ProgressWindow, ClosingIsRefusedWhileATransferRuns)
{
    form.ShowProgressWindow("Downloading update");
    form.TransferBegun(2 * 1024 * 1024);
    form.TransferProgress(1024 * 1024);
    // close returns false when the close event is ignored; the same call succeeds once
    // TransferEnded has run.
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(Part<QPushButton>(form, "Button1")->isEnabled()) << "the button still cancels";
    form.TransferEnded();
    EXPECT_TRUE(form.close());
    EXPECT_FALSE(form.isVisible());
    form.HideProgressWindow();
}

} // namespace
} // namespace gaugeloft
