/*
 * Compares one pixel beside a launcher button in images grabbed before, during and after keyboard
 * focus.
 */
#include "ui/mainwindow/launcherpanel.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace gaugeloft {
namespace {

// A keyboard user sees which side-panel button the focus is on.
TEST(LauncherPanel, TheFocusedButtonIsMarked)
{
    LauncherPanel panel;
    panel.resize(LauncherPanel::kWidth, 360);
    panel.show();
    panel.activateWindow();
    // hasFocus is true only in the active window, so the test cannot go on before activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QToolButton* button = panel.SpeedButton(8);
    // Two pixels left of the button at half its height, so only something drawn outside the button
    // changes it.
    const QPoint beside = button->geometry().topLeft() + QPoint(-2, button->height() / 2);
    const QImage before = panel.grab().toImage();
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    const QImage focused = panel.grab().toImage();
    EXPECT_NE(before.pixel(beside), focused.pixel(beside)) << "a mark around the button";
    button->clearFocus();
    EXPECT_EQ(panel.grab().toImage().pixel(beside), before.pixel(beside));
}

} // namespace
} // namespace gaugeloft
