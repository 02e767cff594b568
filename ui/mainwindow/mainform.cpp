/*
 * Assembles the frameless main window, with the sensor tree on the left and the title strip,
 * launcher and dashboard on the right, and routes events between them and the poll cycle. Timer1
 * drives Timer1Timer, which hands over to the poll cycle; the cycle reports back through
 * TickEnded, which runs the alarms and, after a detection, AfterDetection. The window is also the
 * host that the tile list and the poll cycle call for texts, nodes and settings. These objects
 * hold references to one another, so construction and teardown follow a strict order.
 */
#include "ui/mainwindow/mainform.h"

#include "ui/mainwindow/tilealarms.h"

#include "platform/nativepath.h"
#include "platform/xdgpaths.h"
#include "ui/widgets/appicon.h"
#include "ui/dialogs/dialogfont.h"
#include "ui/tiles/dashboardarea.h"
#include "ui/mainwindow/launcherpanel.h"
#include "ui/mainwindow/mainformfileview.h"
#include "ui/tiles/tilepainter.h"
#include "ui/tiles/tilewidget.h"
#include "ui/tree/treecolumnsizer.h"
#include "ui/tree/treeexpansion.h"
#include "ui/mainwindow/titlestrip.h"
#include "sensors/typetables.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QSysInfo>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>
#include <unistd.h>

namespace gaugeloft {

namespace {

// Narrowest width of either side of the splitter. As the splitter also forbids collapsing, neither
// side can be dragged out of sight.
constexpr int kSplitterMinimum = 30;

// The environment variable wins whenever it is set, even to an empty string; the host name is used
// when it is absent.
QString ComputerName()
{
    return qEnvironmentVariableIsSet("COMPUTERNAME") ? qEnvironmentVariable("COMPUTERNAME")
                                                     : QSysInfo::machineHostName();
}

// Any failure of access() counts as not writable, so a missing folder gives false just like one
// without permission.
bool FolderWritable(const QString& folder)
{
    return ::access(platform::NativePath(folder).constData(), W_OK) == 0;
}

} // namespace

TMainForm::TMainForm(ProviderState& provider, DesktopServices& desktop, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint)
    , m_provider(provider)
    , m_desktop(desktop)
    , m_theme(*this)
    , m_model(m_tree)
{
    // The steps of this constructor depend on one another: BuildWindow makes the dashboard area
    // that the tile list is built on, and the poll cycle then takes references to the tile list
    // and the timers. Moving a step up risks dereferencing a pointer that is still null.
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(ThemeController::kTitle);
    m_iconModel.setSourceModel(&m_model);

    BuildWindow();
    BuildMenus();

    // FormCreate
    m_fileView = std::make_unique<MainFormFileView>(*this);
    // The two lambdas are asked at the time of need, so the timers see the current visibility and
    // not the state at construction.
    m_timers = new WindowTimers([this] { return isVisible(); }, [this] { return SensorsPanelVisible(); }, this);
    m_tiles = std::make_unique<TTileList>(*this, *m_sensorsPanel);
    m_timers->SetTiles(m_tiles.get());
    m_sensorsPanel->SetTiles(m_tiles.get());
    m_poll = std::make_unique<PollCycle>(m_provider, m_tree, *m_tiles, *this, *m_timers);
    m_poll->onTickEnded = [this](PollOutcome outcome) { TickEnded(outcome); };
    SetFrameWidth(kFrameWidth);
    // The frame lies inside the window on both sides, hence twice its width on top of the client
    // size.
    resize(kClientWidth + 2 * kFrameWidth, kClientHeight + 2 * kFrameWidth);
    CentreOnScreen();
    m_topPanel->SetComputerName(ComputerName());
    m_dashboardLocation.ExecutablePath = platform::ExecutablePath();
    m_dashboardLocation.ComputerName = DashboardComputerName(ComputerName(), QSysInfo::machineHostName());
    m_dashboardLocation.ConfigFolder = platform::ConfigHome() + QStringLiteral("/gaugeloft");
    m_dashboardLocation.ProgramFolderWritable =
        FolderWritable(platform::FolderOf(m_dashboardLocation.ExecutablePath));

    BuildChrome();
    BuildTray();
    m_alarms = new TileAlarms(*m_tiles, m_tree, this, ComputerName());
    m_alarms->SetTrayTooltip = [this](const QString& tooltip) { m_trayIcon->setToolTip(tooltip); };
    m_alarms->Tell = [this](const QString& message) { SetCaption(message); };
    m_alarms->SaveAlarm = [this](const TSensorFrame& tile) { SaveTileAlarm(tile); };
    m_alarms->ProviderAddress = [this] { return m_provider.ProviderAddress(m_provider.CurrentProvider); };
    // MainForm creation: Light, and the fallback follows it
    m_theme.WindowCreated();

    // Connected once the poll cycle and the alarms exist, since the tick uses both without a null
    // check.
    connect(&m_timers->Timer1(), &QTimer::timeout, this, &TMainForm::Timer1Timer);

    // An unset variable, text that is no number, zero and negative values all give 0, which turns
    // the demo tiles off. A value such as 12 is held until a detection finds sensors.
    bool ok = false;
    const int demo = qEnvironmentVariableIntValue("GAUGELOFT_DEMO_TILES", &ok);
    m_demoTiles = ok && demo > 0 ? demo : 0;

    // any menu closing takes the highlight off the tiles
    qApp->installEventFilter(this);
    // sizes are right before the first show: the first tiles are placed from them
    layout()->activate();
    // the tree's width once the splitter has its real width (set earlier, it is squeezed)
    m_splitter->setSizes({kTreeWidth, m_splitter->width() - kTreeWidth - m_splitter->handleWidth()});
}

TMainForm::~TMainForm()
{
    // The filter sees events of the whole application and uses the members torn down below, so it
    // has to go first.
    qApp->removeEventFilter(this);
    // Stopped before anything is released, so that no tick can reach a half-dismantled window.
    m_timers->Timer1().stop();
    m_timers->Timer3().stop();
    m_timers->SetTiles(nullptr);
    // FormDestroy: the tiles from the last to the first, then the provider objects
    m_sensorsPanel->Timer2().stop();
    // The widgets go while the tiles they show still exist, and the area then forgets the list.
    // The poll cycle was built with a reference to the list, so it is reset before the list is.
    m_sensorsPanel->DeleteTileWidgets();
    m_sensorsPanel->SetTiles(nullptr);
    m_poll.reset();
    m_tiles.reset();
    // The view is a child widget and is deleted by the QWidget base destructor, after the model
    // members are gone; detaching it here means it holds no model by then.
    m_treeView->setModel(nullptr);
    // An index of -1 means no provider is set up. Returning to it after the release marks the
    // objects as gone.
    if (m_provider.CurrentProvider != -1) {
        m_provider.SensorReader.reset();
        m_provider.HardwareReader.reset();
        m_provider.Refresher.reset();
        m_provider.CurrentProvider = -1;
    }
}

// The splitter holds the tree and the client panel; the client panel stacks the title strip over a
// row made of the launcher and Panel3, and Panel3 contains the dashboard area. The connections
// come last because they need these widgets, and the tree's selection model exists only after
// setModel.
void TMainForm::BuildWindow()
{
    auto* windowLayout = new QHBoxLayout(this);
    windowLayout->setContentsMargins(0, 0, 0, 0);
    windowLayout->setSpacing(0);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setHandleWidth(kSplitterWidth);
    m_splitter->setChildrenCollapsible(false);
    windowLayout->addWidget(m_splitter);

    m_treeView = new QTreeView;
    m_treeView->setFont(LayoutFont());
    m_treeView->setObjectName(QStringLiteral("TreeView1"));
    m_treeView->setModel(&m_iconModel);
    m_treeView->setItemDelegate(new TreeRowDelegate(m_treeView));
    m_treeView->setHeaderHidden(true);
    m_treeView->setIndentation(19);
    m_treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lets the view take one row's height for all rows instead of measuring each, which holds only
    // while the delegate gives them equal heights.
    m_treeView->setUniformRowHeights(true);
    m_treeView->setIconSize(QSize(16, 16));
    m_treeView->setFrameShape(QFrame::NoFrame);
    // long readings scroll sideways instead of being cut short
    new TreeColumnSizer(*m_treeView);
    // A stretched last section takes the width of the view, which would work against the sideways
    // scrolling.
    m_treeView->header()->setStretchLastSection(false);
    m_treeView->setMinimumWidth(kSplitterMinimum);
    m_treeView->setContextMenuPolicy(Qt::CustomContextMenu);
    m_treeView->setAccessibleName(QStringLiteral("Hardware and sensors"));
    m_treeView->viewport()->installEventFilter(this);
    m_splitter->addWidget(m_treeView);

    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("ClientPanel"));
    client->setMinimumWidth(kSplitterMinimum);
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    m_topPanel = new TitleStrip;
    clientLayout->addWidget(m_topPanel);

    auto* below = new QHBoxLayout;
    m_belowLayout = below;
    below->setContentsMargins(0, 0, 0, 0);
    below->setSpacing(0);
    m_launcher = new LauncherPanel;
    m_launcher->setFont(LayoutFont());
    below->addWidget(m_launcher);
    // This label is both the background that holds the dashboard area and the place for a message
    // when that area is hidden; SetSensorsPanelVisible switches between the two.
    m_panel3 = new QLabel;
    m_panel3->setObjectName(QStringLiteral("Panel3"));
    m_panel3->setAlignment(Qt::AlignCenter);
    m_panel3->setWordWrap(true);
    m_panel3->setAutoFillBackground(true);
    m_panel3->setMinimumSize(0, 0);
    // With the size hint ignored and a minimum of zero, a long message wraps within the space
    // available instead of pushing the window wider.
    m_panel3->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    QFont panelFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    panelFont.setPointSize(11);
    m_panel3->setFont(panelFont);
    below->addWidget(m_panel3, 1);
    clientLayout->addLayout(below, 1);

    // the dashboard area fills the main area
    auto* panelLayout = new QVBoxLayout(m_panel3);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_sensorsPanel = new DashboardArea;
    m_sensorsPanel->setFont(QApplication::font());
    panelLayout->addWidget(m_sensorsPanel);
    m_splitter->addWidget(client);

    // Extra width from resizing the window goes to the client side, while the tree keeps its own.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kTreeWidth, kClientWidth - kTreeWidth - kSplitterWidth});

    connect(m_sensorsPanel, &DashboardArea::tileWidgetCreated, this, &TMainForm::ConnectTileWidget);
    // The menu does not exist yet at this point. The lambda reads the member when the signal
    // arrives, by which time BuildMenus has set it.
    connect(m_sensorsPanel, &DashboardArea::menuRequested, this,
            [this](const QPoint& position) { m_popupMenu1->popup(position); });
    m_expansion = std::make_unique<TreeExpansion>(*m_treeView, m_tree,
                                                  [this](const TreeNode* node) { return TreeIndexOf(node); });
    // A model reset makes the view lose its expanded rows. They are remembered just before the
    // reset, in the handler further down, and applied again once the tree has been rebuilt.
    connect(&m_model, &SensorTreeModel::treeRebuilt, this, [this] { m_expansion->Apply(); });
    // assistive technology's check state, Space and Enter do what a click on the tile mark does
    connect(&m_iconModel, &SensorTreeIconModel::toggleRequested, this, [this](const QModelIndex& source) {
        if (TreeNode* node = m_model.NodeOf(source))
            ToggleTileFor(node);
    });
    // The pressed node belongs to the tree about to be replaced, so it is forgotten here; a mouse
    // release after the reset must not be matched against it.
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_treeDownNode = nullptr;
        m_expansion->Remember();
    });
    // The view's indexes belong to the icon model and have to be mapped to the source before
    // NodeOf can use them. Giving the view another model would create a new selection model and
    // drop this connection.
    connect(m_treeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                m_tree.RememberNode(m_model.NodeOf(m_iconModel.mapToSource(current)));
            });
    // For a scrolling view the reported position is relative to the viewport, not to the view with
    // its frame, so the viewport does the mapping.
    connect(m_treeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        m_popupMenu2->popup(m_treeView->viewport()->mapToGlobal(position));
    });

    connect(m_launcher->Button(SideButton::Detect), &QToolButton::clicked, this, &TMainForm::SpeedButton1Click);
    connect(m_launcher->Button(SideButton::AddTile), &QToolButton::clicked, this, [this] { m_tiles->AddTile(-1); });
}

// The first menu serves the dashboard and the second the tree. Both have an aboutToShow handler
// that runs before the menu appears, which is the place to bring its entries up to date.
void TMainForm::BuildMenus()
{
    m_popupMenu1 = new QMenu(this);
    m_popupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    m_add1 = m_popupMenu1->addAction(QStringLiteral("&Add"));
    m_popupMenu1->addSeparator();
    m_deteleAll1 = m_popupMenu1->addAction(QStringLiteral("&Delete All..."));
    m_popupMenu1->addSeparator();
    m_saveView1 = m_popupMenu1->addAction(QStringLiteral("&Save View"));
    connect(m_popupMenu1, &QMenu::aboutToShow, this, &TMainForm::PopupMenu1Popup);
    // commands run once the menu has gone: they may open a box
    connect(m_add1, &QAction::triggered, this, &TMainForm::Add1Click, Qt::QueuedConnection);
    connect(m_deteleAll1, &QAction::triggered, this, &TMainForm::DeteleAll1Click, Qt::QueuedConnection);
    connect(m_saveView1, &QAction::triggered, this, &TMainForm::SaveDashboard, Qt::QueuedConnection);

    m_popupMenu2 = new QMenu(this);
    m_popupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
    m_add2 = m_popupMenu2->addAction(QStringLiteral("&Add"));
    m_remove2 = m_popupMenu2->addAction(QStringLiteral("&Remove"));
    m_popupMenu2->addSeparator();
    m_reset1 = m_popupMenu2->addAction(QStringLiteral("R&eset All"));
    m_popupMenu2->addSeparator();
    m_control1 = m_popupMenu2->addAction(QStringLiteral("&Properties..."));
    m_control1->setData(-1);
    m_history2 = m_popupMenu2->addAction(QStringLiteral("&History..."));
    connect(m_popupMenu2, &QMenu::aboutToShow, this, &TMainForm::PopupMenu2Popup);
    connect(m_history2, &QAction::triggered, this, &TMainForm::History2Click, Qt::QueuedConnection);
    connect(m_add2, &QAction::triggered, this, &TMainForm::Add2Click, Qt::QueuedConnection);
    connect(m_remove2, &QAction::triggered, this, &TMainForm::Remove2Click, Qt::QueuedConnection);
    // Runs the same slot as the launcher's Detect button, so a change there affects both.
    connect(m_reset1, &QAction::triggered, this, &TMainForm::SpeedButton1Click, Qt::QueuedConnection);
    connect(m_control1, &QAction::triggered, this, &TMainForm::Control1Click, Qt::QueuedConnection);
}

// Every surface of the window, then every tile with its chart rebuilt.
void TMainForm::PaintSurfaces()
{
    const ThemePalette& theme = m_theme.Palette();
    // Starts from the widget's present palette and changes one role, so that successive calls for
    // the same widget add up instead of undoing one another.
    const auto colored = [](QWidget* widget, QPalette::ColorRole role, TColor color) {
        QPalette colors = widget->palette();
        colors.setColor(role, ToQColor(color));
        widget->setPalette(colors);
    };
    colored(this, QPalette::Window, theme.ChromeColor);
    colored(this, QPalette::WindowText, theme.TextColor);
    colored(this, QPalette::Button, theme.ChromeColor);
    colored(this, QPalette::ButtonText, theme.TextColor);
    colored(m_splitter, QPalette::Window, theme.ChromeColor);
    m_topPanel->SetPalette(theme);
    m_launcher->SetPalette(theme);

    QPalette tree = m_treeView->palette();
    tree.setColor(QPalette::Base, ToQColor(theme.TreeColor));
    tree.setColor(QPalette::Window, ToQColor(theme.TreeColor));
    tree.setColor(QPalette::Text, ToQColor(theme.TextColor));
    tree.setColor(QPalette::WindowText, ToQColor(theme.TextColor));
    tree.setColor(QPalette::Button, ToQColor(theme.ChromeColor));  // its scroll bars
    tree.setColor(QPalette::ButtonText, ToQColor(theme.TextColor));
    m_treeView->setPalette(tree);

    QPalette main = m_panel3->palette();
    main.setColor(QPalette::Window, ToQColor(theme.BackColor));
    main.setColor(QPalette::WindowText, ToQColor(theme.TextColor));
    m_panel3->setPalette(main);
    m_sensorsPanel->SetPalette(theme);
    update();
    // The tile list is created after the surfaces and destroyed before them, so there may be none
    // to recolour.
    if (m_tiles)
        m_tiles->RecolorAll();
}

void TMainForm::CentreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // Centres on the full screen, desktop panels included: a window 800 wide on a 1920 screen
    // starts 560 from its left edge. Adding the area's own origin keeps this right when the
    // primary screen does not start at zero.
    const QRect area = screen->geometry();
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

// ---- poll cycle and timers

void TMainForm::Timer1Timer()
{
    // The provider learns of a changed watch list before the poll below, so that same poll can
    // already follow it. The comparison respects order, so the same identifiers in another order
    // are sent again.
    if (QStringList watched = WatchedIdentifiers(); watched != m_watchedTold) {
        m_provider.SetWatched(watched);
        m_watchedTold = std::move(watched);
    }
    m_poll->Timer1Timer();
}

// Alarms are checked first, at the poll cycle's own time, on the values just read. A tick that
// ended in a detection then takes the same follow-up as a detection asked for by the user.
void TMainForm::TickEnded(PollOutcome outcome)
{
    m_alarms->AfterPoll(m_poll->Now().toMSecsSinceEpoch());
    if (outcome == PollOutcome::Detected)
        AfterDetection();
}

// The window is the timer's context object, so a pending slice is dropped if the window is
// destroyed first. The result is true on every call, as the continuation has been scheduled.
bool TMainForm::ContinueLater(std::function<void()> next)
{
    // A timer rather than a posted call: a call posted from the poll timer's tick is delivered
    // before the timers that fell due during the tick, so its first slice and the next would run
    // back to back before the animation, the clock or any other timer had its turn.
    QTimer::singleShot(1, Qt::PreciseTimer, this, std::move(next));
    return true;
}

// Starts a full detection; the Options dialog uses it too after a change of provider or animation
// rate. Both callbacks and the exception path end in AfterDetection, so listeners to detected()
// are told even when the detection throws, with the error text left in the window title.
void TMainForm::SpeedButton1Click()
{
    try {
        m_poll->Detect([this] { AfterDetection(); }, [this] { AfterDetection(); });
    } catch (const std::exception& error) {
        SetCaption(QString::fromLocal8Bit(error.what()));
        AfterDetection();
    }
}

// Demo tiles are made before the signal goes out, so its listeners find them in place. The count
// is cleared after one use, but an empty tree leaves it for the next detection.
void TMainForm::AfterDetection()
{
    if (m_demoTiles > 0 && !m_tree.IsEmpty()) {
        FillDemoTiles(m_demoTiles);
        m_demoTiles = 0;
    }
    Q_EMIT detected();
}

void TMainForm::AnimationStarted()
{
    m_timers->ResumeAnimation();
}

void TMainForm::SetClockText(const QString& text)
{
    m_topPanel->SetClockText(text);
}

bool TMainForm::SensorsPanelVisible() const
{
    // Asks whether the panel itself was hidden. isVisible() would also be false while the whole
    // window is hidden, and would be mistaken for having no provider.
    return !m_sensorsPanel->isHidden();
}

void TMainForm::SetSensorsPanelVisible(bool visible)
{
    // what the source says is wrong (a sensor file missing or not JSON) rather than a guess
    const QString problem = visible ? QString() : m_provider.Problem();
    // A visible dashboard clears the message. A hidden one shows the provider's own problem if it
    // has one, otherwise the general text.
    const QString text = visible ? QString() : problem.isEmpty() ? kNoProviderText : problem;
    // Both the visibility and the text must match to skip the work: the panel can stay hidden
    // while the reason for it changes.
    if (visible == SensorsPanelVisible() && m_panel3->text() == text)
        return;
    m_sensorsPanel->setVisible(visible);
    m_panel3->setText(text);
}

bool TMainForm::WindowVisible() const
{
    return isVisible();
}

void TMainForm::ShowWindow()
{
    show();
}

void TMainForm::SetCaption(const QString& text)
{
    setWindowTitle(text);
}

void TMainForm::RestoreCaption()
{
    setWindowTitle(m_theme.NormalCaption());
}

// ---- tile host

bool TMainForm::ShowFahrenheit() const
{
    // The tile list is created before the poll cycle and outlives it, so a tile may ask while
    // there is none; the answer is then false.
    return m_poll && m_poll->ShowFahrenheit;
}

int TMainForm::AnimationSteps() const
{
    // Without a poll cycle the count comes from the timers' interval. The namespace prefix is
    // needed because the member of the same name would otherwise hide the free function.
    return m_poll ? m_poll->AnimationSteps() : gaugeloft::AnimationSteps(m_timers->AnimationInterval());
}

// The remembered node takes precedence over the selection, which is what lets code such as
// FillDemoTiles choose a sensor without touching the view.
TreeNode* TMainForm::CurrentNode()
{
    if (TreeNode* remembered = m_tree.RememberedNode())
        return remembered;
    return SelectedNode();
}

TreeNode* TMainForm::SelectedNode()
{
    const QModelIndex current = m_treeView->currentIndex();
    // A view can have a current row that is not selected, and such a row does not count here.
    if (!current.isValid() || !m_treeView->selectionModel()->isSelected(current))
        return nullptr;
    return m_model.NodeOf(m_iconModel.mapToSource(current));
}

// Widths are cached by point size, then by text, so a reading such as 45 shown at two sizes has
// two entries.
int TMainForm::MeasureValueText(const QString& text, int points)
{
    // the same few texts come back at every poll, and measuring one shapes it
    QHash<QString, int>& widths = m_valueTextWidths[points];
    if (const auto found = widths.constFind(text); found != widths.cend())
        return *found;
    // Changing readings keep adding texts, so a full table is emptied at once and refills from the
    // following polls. The limit applies to each point size separately.
    if (widths.size() >= kValueTextWidthsKept)
        widths.clear();
    const int width = QFontMetrics(TileValueFont(points)).horizontalAdvance(text);
    widths.insert(text, width);
    return width;
}

// ---- tiles

void TMainForm::ConnectTileWidget(TileWidget* widget)
{
    // Adding and removing run directly inside the signal, unlike the requests below, which are
    // queued and must therefore check that their tile still exists.
    connect(widget, &TileWidget::addTileRequested, this, [this](int before) { m_tiles->AddTile(before); });
    connect(widget, &TileWidget::removeTileRequested, this,
            [this](TSensorFrame* tile) { m_tiles->RemoveTile(*tile); });
    // once the menu or the click has finished, if the tile is still there
    connect(widget, &TileWidget::propertiesRequested, this, [this](TSensorFrame* tile) {
        for (int i = 0; i < m_tiles->Count(); ++i) {
            if (&m_tiles->At(i) == tile) {
                Properties1Click(*tile);
                return;
            }
        }
    }, Qt::QueuedConnection);
    // Compares addresses without dereferencing the pointer, as the tile may have been deleted
    // between the request and its delivery.
    const auto stillThere = [this](TSensorFrame* tile) {
        for (int i = 0; i < m_tiles->Count(); ++i) {
            if (&m_tiles->At(i) == tile)
                return true;
        }
        return false;
    };
    connect(widget, &TileWidget::alarmRequested, this, [this, stillThere](TSensorFrame* tile) {
        if (stillThere(tile))
            m_alarms->EditAlarm(*tile);
    }, Qt::QueuedConnection);
    connect(widget, &TileWidget::historyRequested, this, [this, stillThere](TSensorFrame* tile) {
        if (stillThere(tile))
            m_alarms->ShowHistory(tile->SensorId, tile->Title.Text);
    }, Qt::QueuedConnection);
}

void TMainForm::FillDemoTiles(int count)
{
    // Collects at most the requested number of sensors in tree order; with 5 asked for and 3
    // found, 3 tiles are filled.
    std::vector<TreeNode*> sensors;
    for (int position = 0; position < m_tree.NodeCount() && int(sensors.size()) < count; ++position) {
        TreeNode* node = m_tree.NodeAt(position);
        if (node->Data() && node->Data()->IsSensor && node->ImageIndex() == kSensorIcon)
            sensors.push_back(node);
    }
    for (size_t k = 0; k < sensors.size(); ++k) {
        // Assign is given only the tile, so the sensor has to be set as the tree's remembered node
        // beforehand.
        m_tree.RememberNode(sensors[k]);
        // Empty tiles are used up before new ones are added, so a tile already waiting on the
        // dashboard is not left blank.
        int position = m_tiles->FindEmptyTile();
        if (position == -1)
            position = m_tiles->AddTile(-1);
        TSensorFrame& tile = m_tiles->At(position);
        m_tiles->Assign(tile);
        // Cycles through display types 0 to 6 so that the demo shows them in turn: the tenth
        // sensor, k = 9, gets type 2.
        const int type = int(k % 7);
        // Multiple bars need a peer to compare with; a tile whose PeerMark is 0 falls back to a
        // single bar.
        if (type == dtMultiBars)
            tile.OnChangeDisplayType(tile.PeerMark != 0 ? dtMultiBars : dtBar, tile.PeerMark != 0);
        else
            tile.OnChangeDisplayType(type, false);
    }
    // placed at once, showing the dashboard from its top
    m_sensorsPanel->Timer2().stop();
    // Called by hand in place of the timer stopped just above, so the layout is finished before
    // the scroll position is set.
    m_tiles->Timer2Timer();
    m_sensorsPanel->ScrollBox()->verticalScrollBar()->setValue(0);
}

// ---- events

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // (an application-wide filter: it sees the events of every widget)
    if (watched->isWidgetType() && ChromeMouseEvent(static_cast<QWidget*>(watched), event))
        return true;
    switch (event->type()) {
    case QEvent::Hide:
        // a whole menu closed (not one of its submenus)
        if (auto* menu = qobject_cast<QMenu*>(watched);
            menu && !qobject_cast<QMenu*>(menu->parentWidget()) && m_tiles)
            m_tiles->UnhighlightAll();
        break;
    // Handles keys on rows that carry a check mark; other rows leave the key to the view. The
    // opposite state goes through the icon model, the same route assistive technology takes, and
    // the key is then consumed so that the view does not act on it as well.
    case QEvent::KeyPress:
        if (watched == m_treeView) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const QModelIndex current = m_treeView->currentIndex();
            if ((key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)
                && current.flags().testFlag(Qt::ItemIsUserCheckable)) {
                const bool checked = current.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                m_iconModel.setData(current, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
                return true;
            }
        }
        break;
    // Mouse events arrive at the viewport, whose coordinates NodeIconAt is given. Press and
    // release are reported separately, which allows a click to be tied to the node where it began.
    // The event is not consumed, so normal selection in the view still works.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
        if (watched == m_treeView->viewport()) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                TreeNode* node = NodeIconAt(mouse->position().toPoint());
                if (event->type() == QEvent::MouseButtonPress)
                    TreeView1MouseDown(node);
                else
                    TreeView1MouseUp(node);
            }
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// ActivationChange is sent on gaining activation as well as on losing it, hence the test that the
// window is no longer active. It can also arrive while there is no tile list.
void TMainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // FormDeactivate; a confirmation box of our own keeps its tile's highlight
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_tiles
        && !QApplication::activeModalWidget())
        m_tiles->UnhighlightTile(m_tiles->HighlightedTile);
}

} // namespace gaugeloft
