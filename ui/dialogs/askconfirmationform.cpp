/*
 * Asks a modal question in a window whose height follows its content. The setters supply the
 * details, the button caption, the turn-off offer and the countdown; Ask then fits the header to
 * the text and runs the dialog until a button or the countdown ends it. Height changes go through
 * two helpers that take a signed number of pixels, so closing the details has to take back exactly
 * what opening them added. The details label's hidden flag is the record of whether they are open.
 * Widgets below the header are found by object name when they have to move.
 */
#include "ui/dialogs/askconfirmationform.h"

#include "ui/widgets/appicon.h"
#include "ui/dialogs/dialogfont.h"
#include "ui/dialogs/frameplacement.h"
#include "ui/widgets/linklabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace gaugeloft {

namespace {

const QColor kLinkColour(0xFF, 0x80, 0x00);
constexpr int kTextLeft = 56;
// 56 + 349 = 405, the right edge of the Install button (320 + 85), which leaves 12 pixels to the
// client's edge.
constexpr int kTextWidth = 349;
// In the unstretched layout the client grows from 125 to 157, and the box, from 132 to 149, keeps
// 8 pixels below it.
constexpr int kTurnOffRoom = 32;     // what the turn-off box adds below the buttons
// The icon ends at 11 + 32 = 43, so 54 leaves 11 pixels under it, as many as above.
constexpr int kSmallestHeader = 54;  // a header whose text ends above 42 pixels

// The details toggle icon: a click on it opens or closes the details.
class ToggleIconLabel : public QLabel {
public:
    ToggleIconLabel(QWidget* parent, std::function<void()> click)
        : QLabel(parent)
        , m_click(std::move(click))
    {
    }

protected:
    // Acts on the press, not on the release.
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_click();
    }

private:
    std::function<void()> m_click;
};

TLinkLabel* MakeLinkLabel(QWidget* parent, const char* name)
{
    auto* label = new TLinkLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->SetLinkColor(kLinkColour);
    return label;
}

// Everything the client's growth moves: what sits below the header.
constexpr const char* kBelowHeader[] = {"Panel2", "Bevel1", "Image2", "CheckBox1", "LinkLabel3", "Button1",
    "Button2"};

} // namespace

// Index 0 gives the closed icon; any other value gives the open one.
QPixmap TAskConfirmationForm::ToggleIcon(int index)
{
    // a round button with a chevron: pointing down while closed, up while open
    QPixmap picture(16, 16);
    // A new pixmap's content is undefined, so the corners outside the circle have to be cleared
    // first.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    p.setBrush(QColor(0xF4, 0xF4, 0xF4));
    // The half-pixel inset centres the one-pixel outline on pixel middles, so it fits inside the
    // 16 pixels.
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    QPainterPath chevron;
    if (index == 0) {
        chevron.moveTo(4.5, 6.5);
        chevron.lineTo(8, 10);
        chevron.lineTo(11.5, 6.5);
    } else {
        chevron.moveTo(4.5, 9.5);
        chevron.lineTo(8, 6);
        chevron.lineTo(11.5, 9.5);
    }
    p.setPen(QPen(kLinkColour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
    return picture;
}

TAskConfirmationForm::TAskConfirmationForm(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                         | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("AskConfirmationForm"));
    setWindowTitle(QApplication::applicationName());
    setFont(LayoutFont());
    setFixedSize(kClientWidth, kClientHeight);
    // Both callbacks may be replaced or emptied; they are tested before they are called.
    OpenLink = [](const QString& uri) { QDesktopServices::openUrl(QUrl(uri)); };
    QuestionBeep = [] { QApplication::beep(); };

    m_header = new QFrame(this);
    m_header->setObjectName(QStringLiteral("Panel1"));
    m_header->setGeometry(0, 0, kClientWidth, 78);
    m_header->setAutoFillBackground(true);
    m_header->setBackgroundRole(QPalette::Base);
    m_rule = new QFrame(this);
    m_rule->setObjectName(QStringLiteral("Panel2"));
    m_rule->setGeometry(0, 77, kClientWidth, 1);
    m_rule->setAutoFillBackground(true);
    m_rule->setBackgroundRole(QPalette::Mid);

    auto* icon = new QLabel(m_header);
    icon->setObjectName(QStringLiteral("Image1"));
    icon->setGeometry(12, 11, 32, 32);
    icon->setPixmap(GaugeloftIcon().pixmap(32, 32));
    icon->setAccessibleName(QStringLiteral("Gaugeloft"));

    const auto click = [this](const QString& uri) { LinkClick(uri); };
    // The text and the details are children of the header, so they stay in place when the widgets
    // below it are shifted.
    m_text = MakeLinkLabel(m_header, "LinkLabel1");
    m_text->SetLockWidth(true);  // before anything sizes it: only its height follows the text
    m_text->SetWordWrap(true);
    m_text->setGeometry(kTextLeft, 11, kTextWidth, 13);
    m_text->SetShowAccelChar(false);
    connect(m_text, &TLinkLabel::OnLinkClick, this, click);
    m_details = MakeLinkLabel(m_header, "LinkLabel2");
    m_details->SetLockWidth(true);
    m_details->SetWordWrap(true);
    m_details->setGeometry(kTextLeft, 30, kTextWidth, 13);
    m_details->SetShowAccelChar(false);
    m_details->hide();
    connect(m_details, &TLinkLabel::OnLinkClick, this, click);

    m_toggleIcon = new ToggleIconLabel(this, [this] { Image2Click(); });
    m_toggleIcon->setObjectName(QStringLiteral("Image2"));
    m_toggleIcon->setGeometry(12, 93, 16, 16);
    m_toggleIcon->setCursor(Qt::PointingHandCursor);
    m_toggleIcon->setPixmap(ToggleIcon(0));
    m_toggleIcon->setAccessibleName(QStringLiteral("Details"));
    m_toggle = MakeLinkLabel(this, "LinkLabel3");
    m_toggle->move(32, 94);
    m_toggle->SetUnderlineLinks(false);
    m_toggle->SetShowAccelChar(true);
    connect(m_toggle, &TLinkLabel::OnLinkClick, this, click);
    SetToggleLink(QStringLiteral("Mor&e"));

    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Button1"));
    m_cancel->setGeometry(224, 89, 89, 25);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_install = new QPushButton(QStringLiteral("&Install"), this);
    m_install->setObjectName(QStringLiteral("Button2"));
    m_install->setGeometry(320, 89, 85, 25);
    m_install->setDefault(true);
    connect(m_install, &QPushButton::clicked, this, &QDialog::accept);
    m_installCaption = m_install->text();
    if (const qsizetype dots = m_installCaption.indexOf(QLatin1String("...")); dots >= 0)
        m_installCaption.remove(dots, 3);

    m_bevel = new QFrame(this);
    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    m_bevel->setGeometry(0, 123, kClientWidth, 2);
    m_bevel->setFrameShape(QFrame::HLine);
    m_bevel->setFrameShadow(QFrame::Sunken);
    m_bevel->hide();
    m_turnOff = new QCheckBox(QStringLiteral("Do &not ask me again, please"), this);
    m_turnOff->setObjectName(QStringLiteral("CheckBox1"));
    // The box lies below the 125-pixel client while closed; GrowBottom makes room before it is
    // shown.
    m_turnOff->setGeometry(12, 132, 193, 17);
    m_turnOff->hide();

    m_countdownTimer = new QTimer(this);
    m_countdownTimer->setObjectName(QStringLiteral("Timer1"));
    m_countdownTimer->setInterval(1000);
    connect(m_countdownTimer, &QTimer::timeout, this, &TAskConfirmationForm::Timer1Timer);

    setTabOrder(m_install, m_cancel);
    m_install->setFocus();
}

void TAskConfirmationForm::SetTurnOffBox(bool ticked)
{
    m_turnOff->setChecked(ticked);
}

// Image2Click reads this flag both when opening and when closing, so it must not change while the
// details are open, or the height added and the height removed would differ.
void TAskConfirmationForm::SetTurnOffOffered(bool offered)
{
    m_offered = offered;
}

// The timer starts here, not when the form appears. Whole seconds are counted: 2500 ms gives 2,
// and 400 ms is raised to 1.
void TAskConfirmationForm::SetAutoContinue(bool enabled, int delayMs)
{
    m_countdownTimer->stop();
    if (enabled)
        m_countdownTimer->start();
    m_countdown = std::max(delayMs / 1000, 1);
}

// The text is inserted as markup. An empty one leaves m_detailsText empty, without the heading,
// which is how the other methods know there is nothing to unfold. The label is sized at once, even
// while hidden, because DetailsHeight() reads its height.
void TAskConfirmationForm::SetDetails(const QString& text)
{
    m_detailsText = text.isEmpty() ? QString() : QStringLiteral("<b>Details:</b><br> ") + text;
    m_details->SetCaption(m_detailsText);
    m_details->AdjustBounds();
}

// The caption is also kept apart from the button, because the countdown appends its number to it
// and needs the plain form back when it is stopped.
void TAskConfirmationForm::SetInstallCaption(const QString& text)
{
    m_install->setText(text);
    m_installCaption = text;
}

int TAskConfirmationForm::Ask(const QString& caption, const QString& text, bool sound)
{
    if (sound && QuestionBeep)
        QuestionBeep();
    Prepare(caption, text);
    return exec();
}

// The header's height is worked out afresh and only the difference is applied, so a repeated call
// does not add up. One 13-pixel line gives y = 11 + 13 + 6 = 30, below 42, so the header becomes
// 54 and everything under it moves up 24. Three such lines give 56, and a header of 68.
void TAskConfirmationForm::Prepare(const QString& caption, const QString& text)
{
    setWindowTitle(caption);
    m_text->SetCaption(text);
    m_text->AdjustBounds();

    const int y = m_text->y() + m_text->height() + 6;
    int h = y;
    if (DetailsVisible() && !m_detailsText.isEmpty())
        h = y + DetailsHeight() + 6;
    const int header = h < 42 ? kSmallestHeader : h + 12;
    if (header != m_header->height())
        StretchHeader(header - m_header->height());
    // The details start right under the question, wherever its last line ended.
    m_details->move(kTextLeft, y);
}

// isHidden() is the widget's own flag, so the answer still holds after the dialog has closed, when
// isVisible() would be false. A tick made before the details were folded away again does not
// count.
bool TAskConfirmationForm::TurnedOff() const
{
    return m_turnOff->isChecked() && !m_turnOff->isHidden();
}

bool TAskConfirmationForm::DetailsVisible() const
{
    return !m_details->isHidden();
}

void TAskConfirmationForm::showEvent(QShowEvent* event)
{
    m_install->setText(m_installCaption);
    // Without details or an offered box the toggle would open nothing, so it is left out.
    const bool toggle = m_offered || !m_detailsText.isEmpty();
    m_toggleIcon->setVisible(toggle);
    m_toggle->setVisible(toggle);
    QDialog::showEvent(event);
    // The position is a function because the frame's size may be known only later; the centre is
    // then computed again with the title bar and border included.
    PlaceFrame(this, [this] {
        const QSize outer = FrameSize(this);
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        return QPoint(area.left() + (area.width() - outer.width()) / 2, area.top() + (area.height() - outer.height()) / 2);
    });
}

// With a countdown of 3 the button shows 2, 1 and 0 after one, two and three seconds, and is
// pressed at 0. Clicking it takes the same path as the user's click, so the result is Accepted.
void TAskConfirmationForm::Timer1Timer()
{
    --m_countdown;
    m_install->setText(QStringLiteral("%1 (%2)").arg(m_installCaption).arg(m_countdown));
    if (m_countdown <= 0) {
        m_countdownTimer->stop();
        m_install->click();
    }
}

// Opening and closing mirror each other: 32 pixels for the offered box and the details' height
// plus 6 for the text. The details must not be resized in between, or closing would not restore
// the old height.
void TAskConfirmationForm::Image2Click()
{
    const bool open = !DetailsVisible();
    if (open) {
        m_toggleIcon->setPixmap(ToggleIcon(1));
        if (m_offered) {
            GrowBottom(kTurnOffRoom);
            m_bevel->show();
            m_turnOff->show();
        }
        if (!m_detailsText.isEmpty())
            StretchHeader(DetailsHeight() + 6);
        SetToggleLink(QStringLiteral("L&ess"));
    } else {
        m_toggleIcon->setPixmap(ToggleIcon(0));
        if (!m_detailsText.isEmpty())
            StretchHeader(-(DetailsHeight() + 6));
        if (m_offered) {
            m_bevel->hide();
            m_turnOff->hide();
            GrowBottom(-kTurnOffRoom);
        }
        SetToggleLink(QStringLiteral("Mor&e"));
    }
    // Changed last, since this flag is the open state that the next click reads.
    m_details->setVisible(open);
    // a user who looks at the details decides alone: the countdown ends for good
    if (m_countdownTimer->isActive()) {
        m_countdownTimer->stop();
        m_install->setText(m_installCaption);
    }
}

void TAskConfirmationForm::LinkClick(const QString& uri)
{
    // only web pages go to the browser: no other scheme of the release notes is handed on
    const QUrl url(uri, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // The host is required as well, so "https:" followed by a bare path is not opened.
    const bool webPage = url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
                         && !url.host().isEmpty();
    if (webPage) {
        if (OpenLink)
            OpenLink(uri);
    } else if (uri.compare(QLatin1String("#details"), Qt::CaseInsensitive) == 0) {
        // Reached from the toggle, but also from a "#details" link within the question or the
        // details themselves.
        Image2Click();
    }
}

// Both words mark the letter e, so the accelerator stays the same whether the details are open or
// closed.
void TAskConfirmationForm::SetToggleLink(const QString& word)
{
    m_toggle->SetCaption(QStringLiteral("<a href=#details>%1 Details</a>").arg(word));
    m_toggle->AdjustBounds();
}

// Hidden widgets are moved too, so the turn-off box is already in place when it is shown later. A
// widget whose object name is not found is skipped silently, so the names set in the constructor
// must match the list.
void TAskConfirmationForm::StretchHeader(int delta)
{
    m_header->resize(m_header->width(), m_header->height() + delta);
    for (const char* name : kBelowHeader) {
        if (auto* widget = findChild<QWidget*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
            widget->move(widget->x(), widget->y() + delta);
    }
    GrowBottom(delta);
}

void TAskConfirmationForm::GrowBottom(int delta)
{
    // The size is fixed, so minimum and maximum have to change with it; resize() alone would have
    // no effect.
    setFixedSize(width(), height() + delta);
}

int TAskConfirmationForm::DetailsHeight() const
{
    return m_details->height();
}

} // namespace gaugeloft
