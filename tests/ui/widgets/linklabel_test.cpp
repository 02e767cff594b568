/*
 * Tests TLinkLabel, from turning a caption into runs of text to laying them out, painting them and
 * answering mouse and keyboard. The fixture shows a window with one label and sends it mouse
 * events directly; the tests then compare the runs, their rectangles and the signals with what the
 * caption should give. Positions are mostly taken from the laid-out runs or from font metrics, so
 * the tests do not depend on one font. A caption must therefore be set, and with it the font and
 * width it needs, before any rectangle is read.
 */
#include "ui/widgets/linklabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <vector>

namespace gaugeloft {
namespace {

// A shown window holding the label, which is placed by hand (no layout).
class LinkLabelTest : public ::testing::Test {
protected:
    LinkLabelTest()
    {
        m_window.resize(400, 300);
        // The window owns the label. As a child made before show(), it appears together with the
        // window; widgets that tests add later need their own show().
        label = new TLinkLabel(&m_window);
        label->move(10, 10);
        m_window.show();
    }

    // Takes a position in label coordinates and passes on the button state left by Press or
    // Release, so a move between the two counts as a drag.
    void Move(const QPoint& at)
    {
        QMouseEvent event(QEvent::MouseMove, at, label->mapToGlobal(at), Qt::NoButton, m_buttons, Qt::NoModifier);
        QApplication::sendEvent(label, &event);
    }
    void Press(const QPoint& at)
    {
        // Qt lists the pressed button among the held ones in a press event but no longer in the
        // release event, so the state changes before each event is built.
        m_buttons = Qt::LeftButton;
        QMouseEvent event(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton, m_buttons, Qt::NoModifier);
        QApplication::sendEvent(label, &event);
    }
    void Release(const QPoint& at)
    {
        m_buttons = Qt::NoButton;
        QMouseEvent event(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton, m_buttons, Qt::NoModifier);
        QApplication::sendEvent(label, &event);
    }
    QString HoveredUri(const QPoint& at)
    {
        QSignalSpy hover(label, &TLinkLabel::OnLinkHover);
        Move(at);
        // HoveredRun is -1 when no link is under the mouse, and must be tested before it is used
        // as an index.
        const QString uri = label->HoveredRun() < 0 ? QString() : label->Runs()[static_cast<size_t>(label->HoveredRun())].URI;
        Move(QPoint(-50, -50));  // away, so the next move is a change
        return uri;
    }

    QWidget m_window;
    TLinkLabel* label;
    Qt::MouseButtons m_buttons = Qt::NoButton;
};

TEST_F(LinkLabelTest, CaptionIsPreparedThenParsed)
{
    EXPECT_EQ(TLinkLabel::PreparedCaption(QStringLiteral("a\r\n\r\nb")), QStringLiteral("a b"));
    // Shows the rules in one string: outer blanks and control characters go, a lone line feed
    // vanishes without leaving a space, and a row of carriage returns becomes one space.
    EXPECT_EQ(TLinkLabel::PreparedCaption(QStringLiteral("  \t one\ntwo\r\r\rthree \x01")), QStringLiteral("onetwo three"));
    // Otherwise the ampersands that remain in the text would be read as accelerator marks.
    label->SetShowAccelChar(false);
    label->SetCaption(QStringLiteral("Tom &amp; Jerry &#34;quoted&#34; &bogus; &#0034;"));
    // Entities that are not recognised stay as written, among them a numeric one with leading
    // zeros.
    EXPECT_EQ(label->PlainText(), QStringLiteral("Tom & Jerry \"quoted\" &bogus; &#0034;"));
    label->SetCaption(QStringLiteral("one\r\ntwo\r\rthree"));
    EXPECT_EQ(label->PlainText(), QStringLiteral("one two three"));
    EXPECT_EQ(label->height(), QFontMetrics(label->font()).height()) << "one line";
}

TEST_F(LinkLabelTest, SpacedHrefAndUnquotedTarget)
{
    // The quoted value keeps its space, while the unquoted one ends at the closing bracket.
    label->SetCaption(QStringLiteral("<a href=\"http://x.test/a b\" target=_blank>go</a> on"));
    ASSERT_EQ(label->Runs().size(), 2u);
    EXPECT_EQ(label->Runs()[0].URI, QStringLiteral("http://x.test/a b"));
    EXPECT_EQ(label->Runs()[0].Target, QStringLiteral("_blank"));
    EXPECT_TRUE(label->Runs()[1].URI.isEmpty());
}

TEST_F(LinkLabelTest, BreaksComeFromTagsOnly)
{
    label->SetWordWrap(true);
    // Wide enough for the five letters side by side, so a new line can come only from a tag and
    // not from wrapping.
    label->resize(300, 20);
    label->SetCaption(QStringLiteral("a<br>b<br/>c<p>d</p>e"));
    const auto& runs = label->Runs();
    ASSERT_EQ(runs.size(), 5u);
    const int line = QFontMetrics(label->font()).height();
    EXPECT_EQ(runs[0].Rects[0].y(), 0);
    EXPECT_EQ(runs[1].Rects[0].y(), line);
    EXPECT_EQ(runs[2].Rects[0].y(), line) << "BR/ is not a break";
    EXPECT_EQ(runs[3].Rects[0].y(), 3 * line) << "P below the first line and after text: two breaks";
    EXPECT_EQ(runs[4].Rects[0].y(), 4 * line);
}

TEST_F(LinkLabelTest, BoldRunsAndABoldLabelFont)
{
    const QString word = QStringLiteral("WWWWmmmm");
    QFont bold = label->font();
    bold.setBold(true);
    const int regularWidth = QFontMetrics(label->font()).horizontalAdvance(word);
    const int boldWidth = QFontMetrics(bold).horizontalAdvance(word);
    // If the two widths were equal, the checks below could not tell bold from regular.
    ASSERT_NE(regularWidth, boldWidth);

    label->SetCaption(QStringLiteral("<b>%1</b>%1").arg(word));
    ASSERT_EQ(label->Runs().size(), 2u);
    EXPECT_EQ(label->Runs()[0].Rects[0].width(), boldWidth);
    EXPECT_EQ(label->Runs()[1].Rects[0].width(), regularWidth);
    // The second run starts where the first ends, so a wrong bold width would also shift the text
    // after it.
    EXPECT_EQ(label->Runs()[1].Rects[0].x(), boldWidth);

    label->setFont(bold);
    label->SetCaption(word);
    ASSERT_EQ(label->Runs().size(), 1u);
    EXPECT_EQ(label->Runs()[0].Rects[0].width(), regularWidth) << "a caption without tags is drawn regular";
}

// One run as laid out: its text, the breaks before it and the style it is drawn in.
struct RunLook {
    QString text;
    int breaks;
    unsigned style;
    bool operator==(const RunLook&) const = default;
};

// Lets the test library print runs readably when a comparison fails; it is found because it stands
// in the same namespace as RunLook.
std::ostream& operator<<(std::ostream& out, const RunLook& run)
{
    return out << '"' << run.text.toStdString() << "\" breaks " << run.breaks << " style " << run.style;
}

// Runs store only what changes, so this adds the changes up from the label's font style. From a
// regular font, a run that switches lsBold on gives lsBold, and a later one that switches it off
// gives 0. Switching off comes first, so a style named in both ends up on.
std::vector<RunLook> Looks(const TLinkLabel& label, unsigned fontStyle)
{
    std::vector<RunLook> looks;
    unsigned style = fontStyle;  // styles carry over from run to run
    for (const TLinkClick& run : label.Runs()) {
        style = (style & ~run.StyleOff) | run.StyleOn;
        looks.push_back({run.Text, run.LineBreaks, style});
    }
    return looks;
}

// Breaks and styles of tags that follow each other wait for the next run with text.
TEST_F(LinkLabelTest, TagsInARowAddUpUntilTheNextText)
{
    const unsigned B = lsBold, I = lsItalic;
    // Each row gives a caption, whether the label's font is bold, and the runs expected. A closing
    // and an opening paragraph tag add one break each, hence 2 for "b". In the row with the bold
    // font the expected style is 0, so the first run has to switch bold off.
    const struct {
        const char* caption;
        bool boldFont;
        std::vector<RunLook> runs;
    } cases[] = {
        {"one<br><br>two", false, {{"one", 0, 0}, {"two", 2, 0}}},
        {"<b>Bold</b><br>normal?", false, {{"Bold", 0, B}, {"normal?", 1, 0}}},
        {"<b><i>x</i></b> plain", false, {{"x", 0, B | I}, {" plain", 0, 0}}},
        {"a</p><p>b", false, {{"a", 0, 0}, {"b", 2, 0}}},
        {"<br><b>first</b>", false, {{"first", 1, B}}},
        {"<a href=x>link</a> text", true, {{"link", 0, 0}, {" text", 0, 0}}},
        {"<b>5.1</b> is out.<br><br><b>Install?</b><br><br>*Restart.", false,
         {{"5.1", 0, B}, {" is out.", 0, 0}, {"Install?", 2, B}, {"*Restart.", 2, 0}}},
    };
    for (const auto& c : cases) {
        QFont font = m_window.font();
        font.setBold(c.boldFont);
        label->setFont(font);
        label->SetCaption(QString::fromUtf8(c.caption));
        // The starting style must match the font just set, or the changes would be added to the
        // wrong base.
        EXPECT_EQ(Looks(*label, c.boldFont ? B : 0), c.runs) << c.caption;
    }
}

// Markup is read up to a length; of a longer caption as much is shown as written, in one
// regular run, so a hostile text costs no more than one at the limit.
TEST_F(LinkLabelTest, CaptionsOverTheMarkupLimitAreShownAsPlainText)
{
    label->SetWordWrap(true);
    label->SetLockWidth(true);
    label->resize(300, 20);
    const QString head = QStringLiteral("<b>bold</b> <a href=x>link</a>");
    // One size is exactly at the limit and one just past it, to pin down the edge; the last is far
    // beyond.
    for (const qsizetype size : {kMarkupLimit, kMarkupLimit + 1, 64 * kMarkupLimit}) {
        QString caption = head;
        while (caption.size() < size)
            caption += QStringLiteral(" words");
        // The loop adds six characters at a time and may overshoot, so the caption is cut to the
        // exact size.
        caption.truncate(size);
        label->SetCaption(caption);
        const auto& runs = label->Runs();
        ASSERT_FALSE(runs.empty()) << size;
        if (size <= kMarkupLimit) {
            EXPECT_EQ(runs[0].Text, QStringLiteral("bold")) << size;
            EXPECT_GT(runs.size(), 2u) << size;
        } else {
            ASSERT_EQ(runs.size(), 1u) << size;
            // The ellipsis comes on top of the limit. With one character too many, that character
            // is replaced and the text shown is as long as the caption.
            EXPECT_EQ(runs[0].Text, caption.left(kMarkupLimit) + QChar(0x2026)) << size;
            EXPECT_TRUE(runs[0].URI.isEmpty());
            EXPECT_EQ(Looks(*label, 0)[0].style, 0u);
            EXPECT_TRUE(label->PlainText().startsWith(head)) << "the tags are shown";
        }
    }
}

TEST_F(LinkLabelTest, LinkWrappedOverFourLinesIsHitOnAllOfThem)
{
    const QFontMetrics metrics(label->font());
    const QString word = QStringLiteral("abcdefghij");
    label->SetWordWrap(true);
    label->SetLockWidth(true);
    // Room for "S ", one word and half of the next with its space. Two words never fit on a line,
    // so the four words take four lines.
    label->resize(metrics.horizontalAdvance(QStringLiteral("S ") + word) + metrics.horizontalAdvance(QLatin1Char(' ') + word) / 2, 20);
    label->SetCaption(QStringLiteral("S <a href=\"link\">%1 %1 %1 %1</a>").arg(word));
    const int line = metrics.height();
    ASSERT_EQ(label->height(), 4 * line);
    ASSERT_EQ(label->Runs().size(), 2u);
    const TLinkClick& link = label->Runs()[1];
    // The rectangles are the rest of the first line, a block for the full lines between, and the
    // last line. That is why four lines need three, and why the second is two lines high.
    ASSERT_EQ(link.RectCount, 3);
    EXPECT_EQ(link.Rects[1].height(), 2 * line) << "the middle lines are one block";
    // Aims at the middle of each line. On the first line the point is moved right by the start of
    // the link, since plain text stands before it.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(HoveredUri(QPoint(metrics.horizontalAdvance(word) / 2 + (y == 0 ? link.Rects[0].x() : 0), y * line + line / 2)),
                  QStringLiteral("link"))
            << "line " << y;
    // Lies beside the link's first part but still within the label, where one rectangle around the
    // whole link would wrongly report a hit.
    const QPoint gap(link.Rects[0].right() + 4, line / 2);
    ASSERT_LT(gap.x(), label->width());
    EXPECT_EQ(HoveredUri(gap), QString());
    EXPECT_EQ(HoveredUri(QPoint(2, line / 2)), QString()) << "the plain text before it";
}

TEST_F(LinkLabelTest, HoverAndClick)
{
    label->SetCaption(QStringLiteral("<a href=one target=t1>One</a> <a href=two>Two</a>"));
    // The space between the links is a run of its own, so the links are runs 0 and 2.
    ASSERT_EQ(label->Runs().size(), 3u);
    const QPoint one = label->Runs()[0].Rects[0].center();
    const QPoint two = label->Runs()[2].Rects[0].center();
    QSignalSpy hover(label, &TLinkLabel::OnLinkHover);
    QSignalSpy click(label, &TLinkLabel::OnLinkClick);

    Move(one);
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    Move(one + QPoint(1, 0));  // the same run: no second notice
    ASSERT_EQ(hover.count(), 1);
    EXPECT_EQ(hover[0], (QVariantList{QStringLiteral("one"), QStringLiteral("One"), QStringLiteral("t1")}));
    Press(one);
    Release(one);
    ASSERT_EQ(click.count(), 1);
    EXPECT_EQ(click[0], (QVariantList{QStringLiteral("one"), QStringLiteral("One"), QStringLiteral("t1")}));

    // pressed on one link, released on the other: no click
    Press(one);
    // The button is still held here, so the mouse reaches the second link as a drag. A click needs
    // press and release on the same link, while the hover notice must still name the new one.
    Move(two);
    Release(two);
    EXPECT_EQ(click.count(), 1);
    EXPECT_EQ(hover.last()[0].toString(), QStringLiteral("two"));

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    // Leaving is reported as a hover with three empty strings, which tells listeners to clear what
    // they showed for the link.
    EXPECT_EQ(hover.last(), (QVariantList{QString(), QString(), QString()}));
    EXPECT_NE(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(label->HoveredRun(), -1);
}

TEST_F(LinkLabelTest, LinkTextJoinsNeighbouringRunsOfTheSameLink)
{
    label->SetCaption(QStringLiteral("<a href=u>Get <b>it</b> now</a>"));
    // The bold tag splits the link into "Get ", "it" and " now". The mouse goes over the middle
    // one, so the text has to be gathered in both directions.
    ASSERT_EQ(label->Runs().size(), 3u);
    QSignalSpy hover(label, &TLinkLabel::OnLinkHover);
    Move(label->Runs()[1].Rects[0].center());
    ASSERT_EQ(hover.count(), 1);
    EXPECT_EQ(hover[0][1].toString(), QStringLiteral("Get it now"));
}

TEST_F(LinkLabelTest, AcceleratorFiresTheLinkOrFocusesTheControl)
{
    auto* edit = new QLineEdit(&m_window);
    edit->move(10, 200);
    edit->show();
    auto* other = new TLinkLabel(&m_window);
    other->move(10, 100);
    // The doubled ampersand stands for one that is shown; the single one marks N as the key.
    other->SetCaption(QStringLiteral("&Name && more:"));
    other->SetFocusControl(edit);
    other->show();
    label->SetCaption(QStringLiteral("<a href=#>Check For &Updates...</a>"));
    EXPECT_EQ(label->PlainText(), QStringLiteral("Check For Updates..."));
    EXPECT_EQ(other->PlainText(), QStringLiteral("Name & more:"));
    m_window.activateWindow();
    // Shortcuts work only in the active window, so the keys must wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));

    QSignalSpy click(label, &TLinkLabel::OnLinkClick);
    QTest::keyClick(&m_window, Qt::Key_U, Qt::AltModifier);
    ASSERT_EQ(click.count(), 1);
    // The signal passes the link's text with its ampersand, although PlainText leaves it out.
    EXPECT_EQ(click[0], (QVariantList{QStringLiteral("#"), QStringLiteral("Check For &Updates..."), QString()}));

    QTest::keyClick(&m_window, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(edit->hasFocus());

    // The caption is not set again: changing this option alone must bring the ampersand back and
    // switch the key off.
    label->SetShowAccelChar(false);
    EXPECT_EQ(label->PlainText(), QStringLiteral("Check For &Updates..."));
    QTest::keyClick(&m_window, Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(click.count(), 1) << "no accelerator while they are not shown";
}

TEST_F(LinkLabelTest, KeyboardReachesEachLink)
{
    auto* before = new QLineEdit(&m_window);
    before->move(10, 200);
    before->show();
    QWidget::setTabOrder(before, label);
    // The links are runs 1 and 3, with plain text in runs 0 and 2, which the focus must step over.
    label->SetCaption(QStringLiteral("Plain, <a href=one>One</a> and <a href=two>Two</a>"));
    EXPECT_EQ(label->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(label->accessibleName(), QStringLiteral("Plain, One and Two"));
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    before->setFocus();
    QSignalSpy click(label, &TLinkLabel::OnLinkClick);
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(label->hasFocus());
    EXPECT_EQ(label->FocusedRun(), 1);
    // The label has to keep this Tab to itself while a further link follows; otherwise the focus
    // would leave it.
    QTest::keyClick(label, Qt::Key_Tab);
    EXPECT_EQ(label->FocusedRun(), 3);
    QTest::keyClick(label, Qt::Key_Return);
    ASSERT_EQ(click.count(), 1);
    EXPECT_EQ(click[0][0].toString(), QStringLiteral("two"));
    QTest::keyClick(label, Qt::Key_Backtab);
    EXPECT_EQ(label->FocusedRun(), 1);
    QTest::keyClick(label, Qt::Key_Space);
    EXPECT_EQ(click.last()[0].toString(), QStringLiteral("one"));

    label->SetCaption(QStringLiteral("no links"));
    // With nothing to activate, the label drops out of the tab order.
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
}

TEST_F(LinkLabelTest, EmptyCaptionKeepsOneLine)
{
    const QFontMetrics metrics(label->font());
    // Each of these leaves no text: a null string, blanks that are trimmed away, and an
    // accelerator mark with no letter after it.
    for (const QString& caption : {QString(), QStringLiteral("   \r\n"), QStringLiteral("&")}) {
        // A real text goes first, so the size checked below cannot be left over from the previous
        // caption.
        label->SetCaption(QStringLiteral("x"));
        label->SetCaption(caption);
        EXPECT_EQ(label->height(), metrics.height()) << qPrintable(caption);
        EXPECT_EQ(label->width(), metrics.horizontalAdvance(QLatin1Char(' '))) << qPrintable(caption);
        EXPECT_TRUE(label->Runs().empty());
    }
}

TEST_F(LinkLabelTest, AutoSizeWithLockWidthAndRightAlignment)
{
    label->SetCaption(QStringLiteral("short"));
    const int shortWidth = label->width();
    label->SetCaption(QStringLiteral("a much longer caption"));
    EXPECT_GT(label->width(), shortWidth);

    label->SetAlignment(Qt::AlignRight);
    // Read while the longer caption is shown. When the label shrinks, its left edge must move and
    // this one must stay.
    const int right = label->geometry().right();
    label->SetCaption(QStringLiteral("tiny"));
    EXPECT_EQ(label->geometry().right(), right);

    // without LockWidth the label takes its widest line, one space wider when it wrapped
    label->SetAlignment(Qt::AlignLeft);
    label->SetWordWrap(true);
    label->resize(200, 10);
    const QFontMetrics metrics(label->font());
    const QString longest = QStringLiteral("wwwwwwwwwwwwwwww");
    // One pixel less than the whole text needs, which forces " a" onto a second line and leaves
    // the long word as the widest.
    label->resize(metrics.horizontalAdvance(longest + QStringLiteral(" a")) - 1, 10);
    label->SetCaption(longest + QStringLiteral(" a"));
    EXPECT_EQ(label->height(), 2 * metrics.height());
    EXPECT_EQ(label->width(), metrics.horizontalAdvance(longest) + metrics.horizontalAdvance(QLatin1Char(' ')));

    label->SetWordWrap(true);
    label->SetLockWidth(true);
    label->resize(60, 10);
    label->SetCaption(QStringLiteral("several words that cannot stand on one short line"));
    // With the width locked, the label can make room for the text only by growing downwards.
    EXPECT_EQ(label->width(), 60);
    EXPECT_GT(label->height(), 2 * QFontMetrics(label->font()).height());
}

TEST_F(LinkLabelTest, LayoutIsKeptUntilTheWidthChanges)
{
    // Keeps the label from resizing itself, so the one change of width is the resize below.
    label->SetAutoSize(false);
    label->resize(200, 40);
    label->SetCaption(QStringLiteral("<b>kept</b> layout"));
    const int layouts = label->LayoutCount();
    label->repaint();
    label->repaint();
    EXPECT_EQ(label->LayoutCount(), layouts);
    label->resize(150, 40);
    label->repaint();
    // The count is read after the repaint, so it does not matter whether the resize or the
    // painting lays out again, as long as it happens once.
    EXPECT_EQ(label->LayoutCount(), layouts + 1);
}

// Colours in a rendering of the label.
std::set<QRgb> Colours(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32);
    // A new image holds arbitrary memory, which could otherwise be counted as colours.
    image.fill(Qt::transparent);
    widget->render(&image);
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Half-transparent pixels are skipped, and the alpha byte is masked off so the values
            // compare with plain ones such as 0xFF0000.
            if (qAlpha(image.pixel(x, y)) == 255)
                colours.insert(image.pixel(x, y) & 0xFFFFFF);
        }
    }
    return colours;
}

TEST_F(LinkLabelTest, LinksInTheirColourDisabledLabelInHighlightAndShadow)
{
    label->SetLinkColor(QColor(255, 0, 0));
    label->SetCaption(QStringLiteral("<a href=x>LINK</a>"));
    QPalette palette = label->palette();
    // Set without a colour group, these apply to the disabled state as well. Each role has its own
    // pure colour, so finding one in the picture shows which role was used.
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    palette.setColor(QPalette::Light, QColor(0, 255, 0));
    palette.setColor(QPalette::Dark, QColor(255, 0, 255));
    label->setPalette(palette);
    EXPECT_TRUE(Colours(label).count(0xFF0000));
    label->setEnabled(false);
    const std::set<QRgb> disabled = Colours(label);
    // Once disabled, the link gives up its own colour; the text is drawn in the Light and Dark
    // roles, and both have to appear.
    EXPECT_FALSE(disabled.count(0xFF0000));
    EXPECT_TRUE(disabled.count(0x00FF00));
    EXPECT_TRUE(disabled.count(0xFF00FF));
}

} // namespace
} // namespace gaugeloft
