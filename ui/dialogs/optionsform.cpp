/*
 * Lets the user edit the program's settings on two tabs and writes them to the settings store on
 * OK. When the program shows the dialog, LoadSettings fills the controls and takes a snapshot of
 * them; OkClick checks the addresses, confirms a change of provider and has SaveSettings write
 * what differs from the snapshot. One address box serves the remote providers in turn:
 * m_addressTexts holds the texts, and m_addressShown tells whose is in the box. The taskbar and
 * reminder choices are also kept as saved values, which change on loading and saving but not while
 * the user clicks.
 */
#include "ui/dialogs/optionsform.h"

#include "ui/dialogs/dialogfont.h"
#include "ui/dialogs/frameplacement.h"

#include "platform/autostart.h"
#include "sensors/providertable.h"
#include "sources/remoteaddress.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

namespace gaugeloft {

namespace {

// These texts name the values under kSettingsKey. Changing one would make the program miss what
// users have already stored under it.
const QString kHideInTaskbar = QStringLiteral("Hide in Taskbar");
const QString kHideReminder = QStringLiteral("Hide Reminder");  // 1: the balloon is shown
const QString kDoWebUpdate = QStringLiteral("Do Web Update");
const QString kRefresher = QStringLiteral("WMI refresher");
const QString kKeepInSysTray = QStringLiteral("Keep in SysTray");
const QString kShowFahrenheit = QStringLiteral("Show Fahrenheit");
// Holds an index into kProviders, so reordering that table would change which provider a stored
// number selects.
const QString kProvider = QStringLiteral("WMI Provider");
// Holds the index in the rate list and not the rate: 0 stands for 5 per second, 1 for 10 and 2 for
// 25.
const QString kPerformance = QStringLiteral("Performance FPS");
const QString kLogReadings = QStringLiteral("Log Readings");

// "Provider Address #1", "Provider Address #2": one text per remote provider.
QString AddressValueName(int provider)
{
    // The number is the provider's index in kProviders with nothing added, so a stored address
    // belongs to a place in that table.
    return QStringLiteral("Provider Address #%1").arg(provider);
}

// Needs a valid index into kProviders, since nothing is checked here.
QString DefaultAddress(int provider)
{
    return QString::fromLatin1(kProviders[provider].defaultAddress);
}

constexpr int kParentTopOffset = 50;
constexpr int kNoteChars = 52;  // width of the wrapped notes, in average characters

// Makes a wrapped, dimmed text for a group box. The width is fixed because a wrapped label's
// height depends on it, and the dialog takes its own size from its contents.
QLabel* Note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setFixedWidth(label->fontMetrics().averageCharWidth() * kNoteChars);
    return label;
}

} // namespace

// Builds the controls and their connections without reading the store, which happens in
// LoadSettings at each showing. The store is kept by reference and must outlive the dialog.
TOptionsForm::TOptionsForm(platform::SettingsStore& store, QString executablePath, QWidget* parent)
    : QDialog(parent), m_store(store), m_executable(std::move(executablePath))
{
    setWindowTitle(tr("Options"));
    setFont(LayoutFont());
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    m_tabs = new QTabWidget(this);

    // General
    auto* general = new QWidget(m_tabs);
    m_themeGroup = new QGroupBox(tr("Color Theme"), general);
    m_autoTheme = new QCheckBox(tr("&Switch automatically (theme follows the Sun)"), m_themeGroup);
    m_dark = new QRadioButton(tr("&Dark"), m_themeGroup);
    m_gray = new QRadioButton(tr("&Gray"), m_themeGroup);
    m_light = new QRadioButton(tr("&Light"), m_themeGroup);
    // The three radio buttons share a parent, so Qt lets just one of them be checked; this makes
    // sure one is from the start.
    m_dark->setChecked(true);
    auto* themeLayout = new QVBoxLayout(m_themeGroup);
    themeLayout->addWidget(m_autoTheme);
    auto* radios = new QHBoxLayout;
    radios->addWidget(m_dark);
    radios->addWidget(m_gray);
    radios->addWidget(m_light);
    radios->addStretch();
    themeLayout->addLayout(radios);

    auto* appGroup = new QGroupBox(tr("Application"), general);
    // Manages the XDG autostart entry.
    m_autostart = new QCheckBox(tr("Load Dashboard application at log&in"), appGroup);
    m_taskbar = new QCheckBox(tr("Do not show in &Taskbar active applications"), appGroup);
    m_reminder = new QCheckBox(tr("Show a reminder &Balloon Tip when minimized"), appGroup);
    m_keepInTray = new QCheckBox(tr("Keep &Running in background in System tray"), appGroup);
    m_fahrenheit = new QCheckBox(tr("Show temperature readings in &Fahrenheit"), appGroup);
    m_webUpdate = new QCheckBox(tr("Check for application Web &Updates on launch"), appGroup);
    m_logReadings = new QCheckBox(tr("Log readings to a fil&e"), appGroup);
    m_logReadings->setToolTip(tr("Once a minute, the readings of the sensors on tiles are added to "
                                 "~/.local/state/gaugeloft/readings-<date>.csv (kept for 30 days)."));
    auto* appLayout = new QVBoxLayout(appGroup);
    for (QCheckBox* box : {m_autostart, m_taskbar, m_reminder, m_keepInTray, m_fahrenheit, m_webUpdate, m_logReadings})
        appLayout->addWidget(box);

    auto* generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(m_themeGroup);
    generalLayout->addWidget(appGroup);
    generalLayout->addStretch();
    m_tabs->addTab(general, tr("General"));

    // Advanced
    auto* advanced = new QWidget(m_tabs);
    auto* providerGroup = new QGroupBox(tr("Monitoring Provider"), advanced);
    auto* providerLabel = new QLabel(tr("&Provider:"), providerGroup);
    m_provider = new QComboBox(providerGroup);
    // Adds the entries in the order of kProviders, so that a list index is also a provider index.
    // The rest of the class depends on that.
    for (const ProviderInfo& provider : kProviders)
        m_provider->addItem(QString::fromUtf8(provider.listText));
    m_provider->setCurrentIndex(0);
    m_provider->setAccessibleName(tr("Monitoring Provider"));
    providerLabel->setBuddy(m_provider);
    m_webPage = new QPushButton(tr("Web Page..."), providerGroup);
    // Push buttons in a dialog are auto-default unless told otherwise: with the focus here, Enter
    // would press this button instead of OK.
    m_webPage->setAutoDefault(false);
    m_webPage->setAccessibleName(tr("Provider Web Page"));
    auto* providerRow = new QHBoxLayout;
    providerRow->addWidget(providerLabel);
    providerRow->addWidget(m_provider, 1);
    providerRow->addWidget(m_webPage);
    auto* addressLabel = new QLabel(tr("A&ddress:"), providerGroup);
    m_address = new QLineEdit(providerGroup);
    m_address->setAccessibleName(tr("Provider Address"));
    m_address->setToolTip(tr("Where the remote provider answers, such as http://localhost:8085/"));
    addressLabel->setBuddy(m_address);
    auto* addressRow = new QHBoxLayout;
    addressRow->addWidget(addressLabel);
    addressRow->addWidget(m_address, 1);
    auto* providerLayout = new QVBoxLayout(providerGroup);
    providerLayout->addLayout(providerRow);
    providerLayout->addLayout(addressRow);
    providerLayout->addWidget(Note(
        tr("The provider tool must be running in background to allow data pulling into this "
           "application."),
        providerGroup));

    auto* experimentalGroup = new QGroupBox(tr("Experimental"), advanced);
    m_refresher = new QCheckBox(tr("Use the &refresher interface for data caching"), experimentalGroup);
    auto* experimentalLayout = new QVBoxLayout(experimentalGroup);
    experimentalLayout->addWidget(m_refresher);
    experimentalLayout->addWidget(Note(
        tr("Please use with caution as this is an experimental feature and it might not work "
           "properly for you."),
        experimentalGroup));

    auto* performanceGroup = new QGroupBox(tr("UI Performance"), advanced);
    auto* rateLabel = new QLabel(tr("&Animations per second:"), performanceGroup);
    m_rate = new QComboBox(performanceGroup);
    // The order is fixed by AnimationInterval, which turns the index into a rate, and by the index
    // kept in the store.
    m_rate->addItems({tr("5 - Powersave (Slow)"), tr("10 - Balanced mode"), tr("25 - Smooth (Fast)")});
    m_rate->setCurrentIndex(2);
    m_rate->setAccessibleName(tr("Animations per second"));
    rateLabel->setBuddy(m_rate);
    auto* performanceLayout = new QHBoxLayout(performanceGroup);
    performanceLayout->addWidget(rateLabel);
    performanceLayout->addWidget(m_rate, 1);

    auto* advancedLayout = new QVBoxLayout(advanced);
    advancedLayout->addWidget(providerGroup);
    advancedLayout->addWidget(experimentalGroup);
    advancedLayout->addWidget(performanceGroup);
    advancedLayout->addStretch();
    m_tabs->addTab(advanced, tr("Advanced"));

    m_ok = new QPushButton(tr("&OK"), this);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("&Cancel"), this);
    m_cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addLayout(buttons);
    // Holds the dialog at the size its layout asks for, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Tab order follows the layout.
    QWidget* order[] = {m_tabs, m_autoTheme, m_dark, m_gray, m_light, m_autostart, m_taskbar,
                        m_reminder, m_keepInTray, m_fahrenheit, m_webUpdate, m_logReadings, m_provider, m_webPage,
                        m_address, m_refresher, m_rate, m_ok, m_cancel};
    // Chains each control to the one before it. A new control has to be put into the array at its
    // place, or Tab will reach it out of order.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(m_autoTheme, &QCheckBox::toggled, this, [this] { ApplyAutoSwitch(); });
    connect(m_ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_webPage, &QPushButton::clicked, this, [this] { WebPageClick(); });
    // Gives every provider a text before the first ShowAddressOf reads one. The list's signal is
    // connected only after that, so the first display needs the direct call.
    for (int i = 0; i < kProviderCount; ++i)
        m_addressTexts[std::size_t(i)] = DefaultAddress(i);
    ShowAddressOf(m_provider->currentIndex());
    connect(m_provider, &QComboBox::currentIndexChanged, this, [this](int index) { ShowAddressOf(index); });
    // textEdited reports only the user's typing and not setText, so ShowAddressOf can change the
    // box without writing back into m_addressTexts. The edit goes to the provider shown, and
    // nowhere when m_addressShown is -1.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_addressShown >= 0)
            m_addressTexts[std::size_t(m_addressShown)] = text;
    });

    // These three callbacks hold every message and browser call of the dialog, so a caller can
    // replace them to run it without windows. This one returns true when the user agrees to go on.
    ConfirmProviderChange = [this](const QString& text, const QPoint& topLeft) {
        QMessageBox box(QMessageBox::Question, tr("Gaugeloft"), text,
                        QMessageBox::Ok | QMessageBox::Cancel, this);
        PlaceFrame(&box, [topLeft] { return topLeft; });
        return box.exec() == QMessageBox::Ok;
    };
    // ShowError is looked up when a link fails, not now, so it may be assigned further down or
    // replaced later. If it is empty, the failure passes silently.
    OpenUrl = [this](const QUrl& url) {
        if (!QDesktopServices::openUrl(url) && ShowError)
            ShowError(tr("The web page %1 could not be opened: the desktop has no web browser set up "
                         "to open it.").arg(url.toString()));
    };
    ShowError = [this](const QString& text) { QMessageBox::critical(this, tr("Gaugeloft"), text); };
}

// The controls belong to the dialog through their Qt parents, so callers may read and set them but
// must not delete them.
QTabWidget* TOptionsForm::Tabs() const { return m_tabs; }
QGroupBox* TOptionsForm::ColorThemeGroup() const { return m_themeGroup; }
QCheckBox* TOptionsForm::AutoThemeBox() const { return m_autoTheme; }
QRadioButton* TOptionsForm::DarkRadio() const { return m_dark; }
QRadioButton* TOptionsForm::GrayRadio() const { return m_gray; }
QRadioButton* TOptionsForm::LightRadio() const { return m_light; }
QCheckBox* TOptionsForm::AutostartBox() const { return m_autostart; }
QCheckBox* TOptionsForm::TaskbarBox() const { return m_taskbar; }
QCheckBox* TOptionsForm::ReminderBox() const { return m_reminder; }
QCheckBox* TOptionsForm::KeepInTrayBox() const { return m_keepInTray; }
QCheckBox* TOptionsForm::FahrenheitBox() const { return m_fahrenheit; }
QCheckBox* TOptionsForm::WebUpdateBox() const { return m_webUpdate; }
QComboBox* TOptionsForm::ProviderList() const { return m_provider; }
QPushButton* TOptionsForm::WebPageButton() const { return m_webPage; }
QLineEdit* TOptionsForm::AddressBox() const { return m_address; }
QCheckBox* TOptionsForm::RefresherBox() const { return m_refresher; }
QComboBox* TOptionsForm::RateList() const { return m_rate; }
QPushButton* TOptionsForm::OkButton() const { return m_ok; }
QPushButton* TOptionsForm::CancelButton() const { return m_cancel; }

// A value of the wrong type counts as missing.
bool TOptionsForm::ReadFlag(const QString& name, bool missing) const
{
    try {
        // Any number but 0 counts as set, so a stored 2 checks the box as 1 does.
        const std::optional<std::uint32_t> value = m_store.ReadDWord(kSettingsKey, name);
        return value ? *value != 0 : missing;
    } catch (const platform::SettingsError&) {
        return missing;
    }
}

// A missing value (or one of the wrong type) selects `missing`; an out-of-range index leaves
// the list as it is.
void TOptionsForm::ReadIndex(const QString& name, QComboBox* list, int missing) const
{
    std::optional<std::uint32_t> value;
    try {
        value = m_store.ReadDWord(kSettingsKey, name);
    } catch (const platform::SettingsError&) {
        value.reset();
    }
    // The comparison is unsigned and comes before the cast to int. In a list of three, 2 is taken,
    // while 3 and 0xFFFFFFFF are both ignored.
    if (!value)
        list->setCurrentIndex(missing);
    else if (*value < static_cast<std::uint32_t>(list->count()))
        list->setCurrentIndex(static_cast<int>(*value));
}

// Fills the controls from the store, then records what they show. If the settings key does not
// exist, the controls other than autostart stay as they are.
void TOptionsForm::LoadSettings()
{
    // Autostart is asked from the system and not from the store, so it is read even when the
    // settings key is missing.
    m_autostart->setChecked(platform::AutostartEnabled(m_executable));
    if (m_store.KeyExists(kSettingsKey)) {
        m_taskbar->setChecked(ReadFlag(kHideInTaskbar, false));
        m_reminder->setChecked(ReadFlag(kHideReminder, true));
        m_webUpdate->setChecked(ReadFlag(kDoWebUpdate, true));
        m_refresher->setChecked(ReadFlag(kRefresher, false));
        m_keepInTray->setChecked(ReadFlag(kKeepInSysTray, true));
        m_fahrenheit->setChecked(ReadFlag(kShowFahrenheit, false));
        m_logReadings->setChecked(ReadFlag(kLogReadings, false));
        ReadIndex(kProvider, m_provider, 0);
        ReadIndex(kPerformance, m_rate, 2);
        ReadAddresses();
    }
    // Taken after the controls are filled, so that HideInTaskbar and ShowReminder answer with the
    // loaded state.
    m_hideInTaskbar = m_taskbar->isChecked();
    m_showReminder = m_reminder->isChecked();
    // The snapshot has to follow all the reads above: SaveSettings treats any difference from it
    // as an edit by the user.
    m_filled = StoredValues();
    m_filledAddresses = m_addressTexts;
    // Selecting the provider above may already have filled the box, but before ReadAddresses ran,
    // so it is filled again with the text just read.
    ShowAddressOf(m_provider->currentIndex());
    // Only the first load sets StartupCheck, so opening the dialog again later does not change it.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        StartupCheck = m_webUpdate->isChecked();
    }
}

// Turns the controls into name and number pairs. SaveSettings compares this array with the
// snapshot slot by slot, so the order must be the same on every call, as it is with this fixed
// list.
std::array<TOptionsForm::StoredValue, TOptionsForm::kStoredValueCount> TOptionsForm::StoredValues() const
{
    const auto flag = [](const QCheckBox* box) { return box->isChecked() ? 1u : 0u; };
    return {{
        {kHideInTaskbar, flag(m_taskbar)},
        {kHideReminder, flag(m_reminder)},
        {kDoWebUpdate, flag(m_webUpdate)},
        {kRefresher, flag(m_refresher)},
        {kKeepInSysTray, flag(m_keepInTray)},
        {kShowFahrenheit, flag(m_fahrenheit)},
        {kProvider, static_cast<std::uint32_t>(m_provider->currentIndex())},
        {kPerformance, static_cast<std::uint32_t>(m_rate->currentIndex())},
        {kLogReadings, flag(m_logReadings)},
    }};
}

// Tells whether the store holds a number under this name, whatever the number is. SaveSettings
// uses it to write values that are missing even if the user left them alone.
bool TOptionsForm::Stored(const QString& name) const
{
    try {
        return m_store.ReadDWord(kSettingsKey, name).has_value();
    } catch (const platform::SettingsError&) {
        return false;  // of another type: rewritten as a number
    }
}

// Of the stored values only what the user changed since the dialog was filled, and what the
// store lacks, is written: another program's change made meanwhile to any other value stays.
void TOptionsForm::SaveSettings()
{
    QString error;
    // Comes first because it can fail on its own: the throw then leaves the store untouched, and
    // the box is set back to the real state before the message appears.
    if (!platform::SetAutostart(m_autostart->isChecked(), m_executable, &error)) {
        m_autostart->setChecked(platform::AutostartEnabled(m_executable));  // as it really is
        throw platform::SettingsError(QStringLiteral("Failed to set data for 'Gaugeloft'\n") + error);
    }
    const auto values = StoredValues();
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i].value != m_filled[i].value || !Stored(values[i].name))
            m_store.WriteDWord(kSettingsKey, values[i].name, values[i].value);
        // Updated after each write and not once at the end. If a later write throws and the user
        // presses OK again, the values already written count as unchanged.
        m_filled[i] = values[i];
    }
    for (int i = 0; i < kProviderCount; ++i) {
        const std::size_t slot = std::size_t(i);
        // Only remote providers have an address to store. The others keep their default text in
        // m_addressTexts, but it is never written.
        if (IsRemoteProvider(i) && (m_addressTexts[slot] != m_filledAddresses[slot] || !StoredAddress(i)))
            m_store.WriteString(kSettingsKey, AddressValueName(i), m_addressTexts[slot]);
        m_filledAddresses[slot] = m_addressTexts[slot];
    }
    // Reached only when every write went through, so after a failure the two saved choices still
    // have their old values.
    m_hideInTaskbar = m_taskbar->isChecked();
    m_showReminder = m_reminder->isChecked();
}

// Milliseconds between two animation steps, from the rate now selected in the list: index 0 gives
// 1000 / 5 = 200, index 1 gives 100 and index 2 gives 40. Any other index, such as -1 for no
// selection, counts as 5 per second.
int TOptionsForm::AnimationInterval() const
{
    int rate = 5;
    switch (m_rate->currentIndex()) {
    case 1: rate = 10; break;
    case 2: rate = 25; break;
    default: break;
    }
    return 1000 / rate;
}

bool TOptionsForm::HideInTaskbar() const { return m_hideInTaskbar; }
bool TOptionsForm::ShowReminder() const { return m_showReminder; }

// The radio buttons can be used only while automatic switching is off. Called on each toggle and
// again on showing, because toggled is not emitted when the box keeps its state.
void TOptionsForm::ApplyAutoSwitch()
{
    const bool manual = !m_autoTheme->isChecked();
    for (QRadioButton* radio : {m_dark, m_gray, m_light})
        radio->setEnabled(manual);
}

void TOptionsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loading here would throw away the edits in progress when the window is merely restored.
    if (event->spontaneous())  // restored by the window system: nothing to refresh
        return;
    if (QWidget* owner = parentWidget()) {
        // Centres the dialog across the owner's window and puts it 50 pixels below its top. An
        // owner at left 100 and 800 wide with a dialog 400 wide gives 100 + (800 - 400) / 2 = 300.
        PlaceFrame(this, [this, owner] {
            const QRect frame = owner->window()->frameGeometry();
            return QPoint(frame.left() + (frame.width() - FrameSize(this).width()) / 2,
                          frame.top() + kParentTopOffset);
        });
    }
    m_tabs->setCurrentIndex(0);
    LoadSettings();
    ApplyAutoSwitch();
    m_autoTheme->setFocus(Qt::OtherFocusReason);  // the first control of "Color Theme"
}

// Every way of closing through accept or reject ends here. After a save the two boxes already
// match the saved choices, so setting them matters only on cancel.
void TOptionsForm::done(int result)
{
    m_taskbar->setChecked(m_hideInTaskbar);
    m_reminder->setChecked(m_showReminder);
    if (result != QDialog::Accepted) {
        // Cancelled edits must go at once and not at the next showing, because ProviderAddress
        // reads these texts while the dialog is closed.
        m_addressTexts = m_filledAddresses;
        ShowAddressOf(m_provider->currentIndex());
    }
    QDialog::done(result);
}

// The order matters: addresses are checked before the user is asked anything, and nothing is
// stored until the provider change is confirmed. Each early return leaves the dialog open with the
// edits in place.
void TOptionsForm::OkClick()
{
    if (!CheckAddresses())
        return;
    if (m_provider->currentIndex() != CurrentProvider) {
        QApplication::beep();
        const QString text = tr("Changing Monitoring Provider requires full reload.\n"
                                "Unsaved Dashboard changes will be lost. Continue?");
        // The point is in the dialog's own coordinates, so the question appears 10 pixels left of
        // its inner edge and 100 below its top.
        if (!ConfirmProviderChange(text, mapToGlobal(QPoint(-10, 100))))
            return;
    }
    try {
        SaveSettings();
    } catch (const platform::SettingsError& error) {
        // The dialog stays open after a failed save, so the user can try again or cancel.
        ShowError(error.Message());
        return;
    }
    accept();
}

void TOptionsForm::WebPageClick()
{
    const int index = m_provider->currentIndex();
    // currentIndex is -1 when nothing is selected, which must not reach the table.
    if (index >= 0 && index < kProviderCount)
        OpenUrl(QUrl(QString::fromLatin1(kProviders[index].webPage)));
}

} // namespace gaugeloft

namespace gaugeloft {

// Gives the text as it stands now, including edits not yet saved while the dialog is open. A
// provider that is not remote gives an empty string.
QString TOptionsForm::ProviderAddress(int index) const
{
    if (!IsRemoteProvider(index))
        return {};
    return m_addressTexts[std::size_t(index)];
}

// Switches the box to another provider. Nothing has to be saved first, since each keystroke is
// already in m_addressTexts; a provider that is not remote leaves the box empty and disabled.
void TOptionsForm::ShowAddressOf(int index)
{
    const bool remote = IsRemoteProvider(index);
    m_addressShown = remote ? index : -1;
    m_address->setText(remote ? m_addressTexts[std::size_t(index)] : QString());
    m_address->setEnabled(remote);
}

// A missing value, or one of the wrong type, is the provider's default address.
void TOptionsForm::ReadAddresses()
{
    for (int i = 0; i < kProviderCount; ++i) {
        if (!IsRemoteProvider(i))
            continue;
        std::optional<QString> text;
        try {
            text = m_store.ReadString(kSettingsKey, AddressValueName(i));
        } catch (const platform::SettingsError&) {
            text.reset();
        }
        m_addressTexts[std::size_t(i)] = text && !text->trimmed().isEmpty() ? text->trimmed() : DefaultAddress(i);
    }
}

bool TOptionsForm::StoredAddress(int index) const
{
    try {
        return m_store.ReadString(kSettingsKey, AddressValueName(index)).has_value();
    } catch (const platform::SettingsError&) {
        return false;  // of another type: rewritten as text
    }
}

// Every remote provider's address must be one the program can ask; the first that is not is
// shown with the reason and nothing is saved.
bool TOptionsForm::CheckAddresses()
{
    // Goes through all remote providers and not just the selected one, because SaveSettings may
    // write the address of each.
    for (int i = 0; i < kProviderCount; ++i) {
        if (!IsRemoteProvider(i))
            continue;
        const std::size_t slot = std::size_t(i);
        const sources::RemoteAddress address = sources::ParseRemoteAddress(
            m_addressTexts[slot], QString::fromLatin1(kProviders[i].defaultAddress));
        if (address.problem.isEmpty()) {
            // Trimmed before saving, so the store gets the address without outer blanks.
            m_addressTexts[slot] = m_addressTexts[slot].trimmed();
            continue;
        }
        // Index 1 is the Advanced tab, which holds the address box. The focus moves there only if
        // the box is showing the address at fault; otherwise the message names the provider and
        // the selection stays.
        m_tabs->setCurrentIndex(1);
        if (m_provider->currentIndex() == i) {
            m_address->setFocus(Qt::OtherFocusReason);
            m_address->selectAll();
        }
        ShowError(tr("The address of %1 cannot be used.\n%2")
                      .arg(QString::fromUtf8(kProviders[i].listText), address.problem));
        return false;
    }
    // Puts the trimmed text into the box, which still shows it as typed.
    ShowAddressOf(m_provider->currentIndex());
    return true;
}

} // namespace gaugeloft
