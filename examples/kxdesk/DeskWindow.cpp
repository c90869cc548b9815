/*
 * Builds the host's main window around a DeskManager and keeps its plugin list, event log and
 * message console up to date. User actions go through Guarded to the manager, and their outcome
 * comes back through Report. Manager callbacks may come on other threads, so those that touch
 * widgets from there are queued to the window's thread; bursts of changes are merged into one
 * RefreshPlugins, and the event log is polled by a timer. The widgets must exist before Load runs,
 * and the destructor detaches the callbacks before it destroys the manager.
 */
#include "DeskWindow.h"

#include "CommandWindow.h"
#include "OptionsDialog.h"

#include "kxMenuBinding.h"
#include "kxMenus.h"
#include "kxPMMessagePool.h"
#include "kxPluginEventLog.h"
#include "kxPluginLoadMonitor.h"
#include "kxPluginManagerIntf.h"
#include "kxPluginRegistration.h"
#include "kxTrayIcon.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTime>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace kxdesk {

using namespace kx;

namespace {

// The order must match the header labels in BuildPluginPanel and the strings of each row in
// RefreshPlugins, since both are filled by position.
enum Column { ColName, ColDescription, ColVersion, ColAuthor, ColState, ColLoadTime, ColCount };

// Same order as the captions in BuildPluginPanel, which pairs them by index. RunAction compares
// against these words, so a change here needs one there.
const char *const kActionNames[] = {"start", "stop", "pause", "continue", "load", "unload"};

// The form is the item's owner, and the name is what HostItem later searches for in it. Without
// onClick the item gets an empty handler, as for the top-level menus.
TMenuItem *AddItem(TComponent *form, TMenuItem *parent, const QString &name, const QString &caption,
                   TNotifyEvent onClick = {})
{
    auto *item = new TMenuItem(form);
    item->SetName(name);
    item->SetCaption(caption);
    item->OnClick = std::move(onClick);
    parent->Add(item);
    return item;
}

// Red that reads on `background`: dark red on a light window, light red on a dark one.
QColor ErrorColour(const QColor &background)
{
    // A white window has lightness 1.0 and gets the dark red; a window of #202020 has about 0.13
    // and gets the light one.
    return background.lightnessF() < 0.5 ? QColor(0xff, 0x6b, 0x6b) : QColor(0xa4, 0x00, 0x00);
}

QIcon HostIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x34, 0x65, 0xa4));
    p.setPen(Qt::NoPen);
    // The square starts at 6 and is 52 wide, so it ends at 58 and leaves the same 6-pixel
    // transparent margin on both sides of the 64-pixel image.
    p.drawRoundedRect(6, 6, 52, 52, 10, 10);
    p.setPen(QPen(Qt::white, 6));
    p.drawLine(22, 16, 22, 48);
    p.drawLine(22, 32, 42, 16);
    p.drawLine(22, 32, 42, 48);
    return QIcon(pixmap);
}

} // namespace

DeskWindow::DeskWindow(const StoreOptions &store, QWidget *parent)
    : QMainWindow(parent), m_store(store), m_manager(std::make_unique<DeskManager>())
{
    setWindowTitle(QStringLiteral("kx desktop host"));
    setWindowIcon(HostIcon());
    // The manager already exists here, made in the initialiser list, and BuildMenu needs it to
    // hand over the main menu. The menu handlers reach m_log and m_tray through this window when
    // clicked, by which time those have been created.
    BuildMenu();

    auto *split = new QSplitter(Qt::Vertical);
    split->addWidget(BuildPluginPanel());
    auto *tabs = new QTabWidget;
    m_log = new QPlainTextEdit;
    m_log->setReadOnly(true);
    // Beyond 5000 lines the view drops its oldest ones, so a long session does not grow it without
    // limit.
    m_log->setMaximumBlockCount(5000);
    tabs->addTab(m_log, QStringLiteral("Event log"));
    tabs->addTab(BuildConsole(), QStringLiteral("Messages"));
    split->addWidget(tabs);
    // The style's margins keep the list, the buttons and the tabs off the window's edges.
    auto *central = new QWidget;
    auto *centralLayout = new QVBoxLayout(central);
    centralLayout->addWidget(split);
    setCentralWidget(central);
    m_status = new QLabel;
    statusBar()->addWidget(m_status, 1);
    resize(900, 620);
    BuildTray();

    // The log is read on the main thread: plugins log from the pool's delivery threads too.
    auto *poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &DeskWindow::PollLog);
    // Five reads a second: a line logged by a plugin shows up within about 200 ms while the event
    // loop is running.
    poll->start(200);

    // Must come last: loading reports into m_log and m_status and fills m_plugins and m_target,
    // which the calls above create.
    Load();
}

DeskWindow::~DeskWindow()
{
    // The manager's destructor processes pending events; refreshes queued before must not reach it.
    m_closing = true;
    // The command window keeps a plain pointer to the manager. As a child it would otherwise live
    // until the base class destructor, after the manager is gone.
    delete m_commands;
    m_commands = nullptr;
    // The manager's handlers point into this window, which is half gone once the manager unloads.
    m_manager->OnNotify = nullptr;
    m_manager->OnAfterPluginLoad = nullptr;
    m_manager->OnAfterPluginUnLoad = nullptr;
    m_manager->OnProcessMessage = nullptr;
    m_manager->OnError = nullptr;
    m_manager->OnStoreProblem = nullptr;
    m_manager->MessagePool()->OnMessageDone = nullptr;
    // Destroying the manager here, in the destructor's body, means its plugins unload while this
    // window's members, among them the menu given to the manager, still exist.
    m_manager.reset();
}

// Builds the menu as kx components, then binds it to Qt's menu bar and gives it to the manager.
// This has to be done before Load, so that the main menu is set when plugins start.
void DeskWindow::BuildMenu()
{
    m_menu = new TMainMenu(&m_form);
    m_menu->SetName(QStringLiteral("MainMenu"));
    TMenuItem *file = AddItem(&m_form, m_menu->Items(), QStringLiteral("mnuFile"), QStringLiteral("&File"));
    AddItem(&m_form, file, QStringLiteral("mnuCommands"), QStringLiteral("&Commands..."),
            [this](TObject *) { ShowCommands(); });
    TMenuItem *settings = AddItem(&m_form, file, QStringLiteral("mnuSettings"), QStringLiteral("&Settings..."),
                                  [this](TObject *) { ShowSettings(); });
    if (m_store.type == cfgFolder) {
        settings->SetEnabled(false);
        settings->SetHint(QStringLiteral("A folder store keeps no settings: start with --ini or --registry"));
    }
    AddItem(&m_form, file, QStringLiteral("mnuExit"), QStringLiteral("E&xit"), [](TObject *) { qApp->quit(); });
    AddItem(&m_form, m_menu->Items(), QStringLiteral("mnuEdit"), QStringLiteral("&Edit"));
    TMenuItem *view = AddItem(&m_form, m_menu->Items(), QStringLiteral("mnuView"), QStringLiteral("&View"));
    TMenuItem *toTray = AddItem(&m_form, view, QStringLiteral("mnuMinimizeToTray"), QStringLiteral("&Minimize to tray"));
    toTray->SetAutoCheck(true);
    // The handler reads the check mark and does not flip it, as that is left to AutoCheck. m_tray
    // is looked up at the click; it is not yet set when this line runs.
    toTray->OnClick = [this, toTray](TObject *) { m_tray->SetMinimizeToTray(toTray->Checked()); };
    AddItem(&m_form, view, QStringLiteral("mnuClearLog"), QStringLiteral("C&lear log"), [this](TObject *) {
        m_log->clear();
    });
    m_binding = BindMainMenu(m_menu, menuBar());
    m_manager->MenuLinkSettings()->SetMainMenu(m_menu);
}

QWidget *DeskWindow::BuildPluginPanel()
{
    m_plugins = new QTreeWidget;
    m_plugins->setRootIsDecorated(false);
    m_plugins->setHeaderLabels({QStringLiteral("Module"), QStringLiteral("Description"), QStringLiteral("Version"),
                                QStringLiteral("Author"), QStringLiteral("State"), QStringLiteral("Load + start")});
    m_plugins->header()->setSectionResizeMode(ColDescription, QHeaderView::Stretch);
    m_plugins->setColumnWidth(ColName, 140);
    auto *buttons = new QHBoxLayout;
    const QStringList captions = {QStringLiteral("&Start"), QStringLiteral("S&top"), QStringLiteral("&Pause"),
                                  QStringLiteral("C&ontinue"), QStringLiteral("&Load"), QStringLiteral("&Unload")};
    // One pass per caption, with kActionNames giving the matching word: index 1 pairs "S&top" with
    // "stop". Both lists need the same length and order.
    for (int i = 0; i < captions.size(); ++i) {
        const QString action = QString::fromLatin1(kActionNames[i]);
        auto *button = new QPushButton(captions[i]);
        // The action is captured by copy, because the loop's variable no longer exists when the
        // button is clicked.
        connect(button, &QPushButton::clicked, this, [this, action] { RunAction(action); });
        m_actions.insert(action, button);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    auto *commands = new QPushButton(QStringLiteral("&Commands..."));
    connect(commands, &QPushButton::clicked, this, &DeskWindow::ShowCommands);
    buttons->addWidget(commands);
    auto *panel = new QWidget;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plugins, 1);
    layout->addLayout(buttons);
    return panel;
}

// Besides building the tab, this sets two of the manager's callbacks, so it must run before
// plugins are loaded, or early messages would not be shown.
QWidget *DeskWindow::BuildConsole()
{
    m_target = new QComboBox;
    m_messageID = new QLineEdit(QStringLiteral("hello"));
    m_messageText = new QLineEdit;
    m_messageText->setPlaceholderText(QStringLiteral("message text (optional)"));
    m_send = new QPushButton(QStringLiteral("Se&nd"));
    m_post = new QPushButton(QStringLiteral("Pos&t"));
    m_console = new QPlainTextEdit;
    m_console->setReadOnly(true);
    connect(m_send, &QPushButton::clicked, this, [this] { Deliver(false); });
    connect(m_post, &QPushButton::clicked, this, [this] { Deliver(true); });

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("To:")));
    row->addWidget(m_target, 1);
    row->addWidget(new QLabel(QStringLiteral("Message:")));
    row->addWidget(m_messageID, 1);
    row->addWidget(m_messageText, 2);
    row->addWidget(m_send);
    row->addWidget(m_post);
    auto *console = new QWidget;
    auto *layout = new QVBoxLayout(console);
    layout->addLayout(row);
    layout->addWidget(m_console, 1);

    // Messages to the host itself, and what became of each posted message.
    m_manager->OnProcessMessage = [this](const QString &sender, const QString &id, const QString &text, TObject *,
                                         bool &) {
        const QString line = QStringLiteral("from %1: %2 %3").arg(sender, id, text);
        // The callback may run on another thread, while widgets may be touched on the window's
        // thread alone. The text is copied into the queued call, and Qt drops the call if the
        // window is destroyed first.
        QMetaObject::invokeMethod(this, [this, line] { m_console->appendPlainText(line); }, Qt::QueuedConnection);
    };
    m_manager->MessagePool()->OnMessageDone = [this](const TkxPMMessage &m, TkxPMMessageFate fate) {
        // Indexed by the numeric value of the fate, so the words must stay in the order of
        // TkxPMMessageFate, and a new fate needs a new word.
        static const char *const kFates[] = {"delivered", "expired", "discarded", "failed"};
        const QString target = m.PluginID;
        // The two arguments fill %1 and %2 and leave %3 open: "posted hello to %3: delivered". The
        // queued part fills it with the target's name, giving "posted hello to demo.dll:
        // delivered".
        const QString line = QStringLiteral("posted %1 to %3: %2")
                                 .arg(m.MessageID, QString::fromLatin1(kFates[int(fate)]));
        QMetaObject::invokeMethod(
            this,
            [this, line, target] {
                if (m_closing)
                    return;
                // The registrations are read here on the window's thread, not in the callback. If
                // the target has no registration any more, its identifier is shown instead.
                const TkxPluginRegistration *reg = m_manager->RegisteredPlugins()->RegistrationByID(target);
                m_console->appendPlainText(line.arg(reg ? ExtractFileName(reg->FileName()) : target));
            },
            Qt::QueuedConnection);
    };
    return console;
}

void DeskWindow::BuildTray()
{
    m_tray = new TkxTrayIcon(&m_form);
    auto *menu = new TPopupMenu(&m_form);
    AddItem(&m_form, menu->Items(), QStringLiteral("mnuTrayShow"), QStringLiteral("&Show / hide window"),
            [this](TObject *) {
                // A minimised window still counts as visible to Qt, so it is tested separately;
                // the click then brings it back instead of hiding it.
                if (isVisible() && !isMinimized())
                    hide();
                else
                    m_tray->ShowMainForm();
            });
    // A caption of "-" is the menu components' sign for a separator line.
    AddItem(&m_form, menu->Items(), QStringLiteral("mnuTrayLine"), QStringLiteral("-"));
    AddItem(&m_form, menu->Items(), QStringLiteral("mnuTrayQuit"), QStringLiteral("&Quit"),
            [](TObject *) { qApp->quit(); });
    m_tray->SetIcon(windowIcon());
    m_tray->SetHint(windowTitle());
    m_tray->SetPopupMenu(menu);
    m_tray->OnDblClick = [this](TObject *) { m_tray->ShowMainForm(); };
    m_tray->SetMainWindow(this);
    // Without a tray on the desktop the window simply stays a window.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_tray->SetVisible(true);
}

// The order matters: settings and callbacks first, then the load monitor, then the store, and
// Loaded() last. A callback set after Loaded() would miss the errors and notifications of the
// start-up.
void DeskWindow::Load()
{
    DeskManager &manager = *m_manager;
    ConfigureManager(manager, m_store);
    // An error passes several hooks on its way up: report it once.
    manager.OnError = [this](TObject *, const std::exception &, const QString &text, bool &) {
        // Guarded compares with m_lastError as well, so an error reported here and then thrown up
        // to it is not reported a second time.
        if (text != m_lastError)
            Report(QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')), true);
        m_lastError = text;
    };
    manager.OnAfterPluginLoad = [this](TObject *, const QString &, TkxPluginRegistration *) { ScheduleRefresh(); };
    manager.OnAfterPluginUnLoad = [this](TObject *, const QString &) { ScheduleRefresh(); };
    manager.OnNotify = [this](const QString &, TkxNotificationType) {
        // Notifications arrive on the thread that raised them. The hop to the window's thread is
        // required because ScheduleRefresh uses an unguarded flag and a timer.
        QMetaObject::invokeMethod(this, [this] { ScheduleRefresh(); }, Qt::QueuedConnection);
    };
    // A store the user named that cannot be read (in whole or in part) is an error; the folder
    // beside the program, read when no store is named, only gets its line in the event log.
    manager.OnStoreProblem = [this](TObject *, const QString &text) {
        if (m_store.named)
            Report(text, true);
    };
    // Attached before Loaded() so that the monitor is there when the plugins load; RefreshPlugins
    // reads its times for the last column.
    TkxPluginLoadMonitor::Attach(&manager);
    // While this is set, an error passed to Report also marks the start-up as failed.
    m_loading = true;
    // A store that cannot be created (a full or read-only disk) is reported; the host comes up
    // without its plugins.
    if (m_store.type == cfgIniFile)
        Guarded(QStringLiteral("Creating the INI store"), [&] { SeedIniStore(m_store.location, m_store.pluginFolder); });
    Guarded(QStringLiteral("Loading the plugins"), [&] { manager.Loaded(); });
    // List and log are filled directly, so they are complete when the constructor returns and do
    // not wait for the queued refresh or the timer.
    RefreshPlugins();
    PollLog();
    int loaded = 0;
    for (int i = 0; i < manager.RegisteredPlugins()->Count(); ++i)
        loaded += manager.RegisteredPlugins()->Items(i)->GetPluginLoaded() ? 1 : 0;
    m_loading = false;
    // The count is left out after an error, since it would replace the error text in the status
    // bar. With one of three plugins not loaded and no error reported it reads "2 of 3 plugins
    // loaded".
    if (!m_startupFailed)
        Report(QStringLiteral("%1 of %2 plugins loaded").arg(loaded).arg(manager.RegisteredPlugins()->Count()));
}

// Merges requests: ten notifications that arrive before the event loop runs again cause one
// rebuild. The zero timer also moves the rebuild out of the manager's callback. Call it on the
// window's thread.
void DeskWindow::ScheduleRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so a request made during it schedules another one and is not
        // lost.
        m_refreshPending = false;
        RefreshPlugins();
    });
}

void DeskWindow::RefreshPlugins()
{
    if (m_closing)
        return;
    // The rebuild deletes the rows, so the selection is remembered by module name and the message
    // target by plugin identifier, and both are looked up again afterwards.
    QString selected;
    if (QTreeWidgetItem *current = m_plugins->currentItem())
        selected = current->text(ColName);
    const QString target = m_target->currentData().toString();
    m_plugins->clear();
    m_target->clear();
    m_target->addItem(QStringLiteral("All plugins"), PLUGINID_ALL);
    TkxPluginRegistrations *regs = m_manager->RegisteredPlugins();
    const TkxPluginLoadMonitor *monitor = TkxPluginLoadMonitor::Of(m_manager.get());
    for (int i = 0; i < regs->Count(); ++i) {
        TkxPluginRegistration *reg = regs->Items(i);
        const QString name = ExtractFileName(reg->FileName());
        const bool loaded = reg->GetPluginLoaded();
        QString state = reg->Enabled() ? StateName(reg->GetPluginState()) : QStringLiteral("disabled");
        // An enabled plugin that is not loaded always reads "not loaded", whatever state its
        // registration gives. A disabled one keeps "disabled".
        if (!loaded && reg->Enabled())
            state = StateName(psUnknown);
        // A negative time means there is none to show and leaves the cell empty; 12.34 is shown as
        // "12.3 ms".
        const double ms = monitor ? monitor->LoadMilliseconds(name) : -1;
        auto *item = new QTreeWidgetItem(m_plugins, {name, reg->Description(), loaded ? reg->PluginVersion() : QString(),
                                                     reg->PluginAuthor(), state,
                                                     ms >= 0 ? QStringLiteral("%1 ms").arg(ms, 0, 'f', 1) : QString()});
        item->setToolTip(ColName, reg->GetFullFileName());
        if (name == selected)
            m_plugins->setCurrentItem(item);
        // Loaded plugins alone can be chosen as message targets. The entry shows the description,
        // or the module name if that is empty, and carries the identifier that Deliver uses.
        if (loaded)
            m_target->addItem(reg->Description().isEmpty() ? name : reg->Description(), reg->PluginID());
    }
    // findData gives -1 when the former target is no longer loaded; the choice then falls back to
    // entry 0, "All plugins".
    const int index = m_target->findData(target);
    m_target->setCurrentIndex(index >= 0 ? index : 0);
    if (m_commands)
        m_commands->Refresh();
}

void DeskWindow::PollLog()
{
    if (m_closing)
        return;
    const QStringList lines = m_manager->GetPluginEventLog()->Snapshot();
    // m_logLinesShown counts the lines already copied, and reading goes on from there. With 40
    // shown and 3 in the snapshot, the count restarts at 0 and those 3 are appended.
    if (lines.size() < m_logLinesShown)
        m_logLinesShown = 0;  // the log was cleared
    TkxPluginRegistrations *regs = m_manager->RegisteredPlugins();
    for (int i = m_logLinesShown; i < lines.size(); ++i) {
        // "~id~number~stamp~message"
        const QStringList f = lines[i].split(QLatin1Char('~'));
        // The leading "~" makes f[0] empty, so a full entry has at least five parts.
        // "~a~3~10:00~x~y" gives the identifier "a", the stamp "10:00" and the message "x~y",
        // joined again because a message may contain the separator. Shorter lines are shown
        // unchanged.
        if (f.size() < 5) {
            m_log->appendPlainText(lines[i]);
            continue;
        }
        const TkxPluginRegistration *reg = regs->RegistrationByID(f[1]);
        const QString who = reg ? ExtractFileName(reg->FileName()) : f[1];
        m_log->appendPlainText(QStringLiteral("%1  %2: %3").arg(f[3], who, f.mid(4).join(QLatin1Char('~'))));
    }
    m_logLinesShown = int(lines.size());
}

// Writes to widgets directly, so it must be called on the window's thread. The log keeps the
// history, while the status bar holds just the latest text.
void DeskWindow::Report(const QString &text, bool error)
{
    const QString stamp = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    m_log->appendPlainText(QStringLiteral("%1  host: %2%3").arg(stamp, error ? QStringLiteral("error: ") : QString(), text));
    m_status->setText(text);
    m_statusError = error;
    ShowStatusColour();
    // Errors also reach the terminal the host was started from.
    if (error)
        std::fprintf(stderr, "kxdesk: %s\n", qPrintable(text));
    // Once set, the flag stays set: a later success does not clear it, and errors after loading do
    // not set it.
    m_startupFailed = m_startupFailed || (error && m_loading);
}

void DeskWindow::ShowStatusColour()
{
    QPalette colours;  // nothing of its own: the status bar's colours
    // The shade is chosen from the window's own palette, not the label's, which may still carry
    // the red of an earlier error.
    if (m_statusError)
        colours.setColor(QPalette::WindowText, ErrorColour(palette().color(QPalette::Window)));
    m_status->setPalette(colours);
}

void DeskWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The desktop's colours changed (a dark scheme chosen): the error's red follows.
    if (event->type() == QEvent::PaletteChange)
        ShowStatusColour();
}

// Runs body and turns an exception into a report, so none of them reaches Qt's event loop.
// m_lastError is emptied first, which lets the same error be reported again on a new attempt and
// lets RunAction see afterwards whether one occurred.
void DeskWindow::Guarded(const QString &what, const std::function<void()> &body)
{
    m_lastError.clear();
    try {
        body();
    } catch (const std::exception &e) {
        const QString text = ExceptionMessage(e);
        if (text != m_lastError)
            Report(QStringLiteral("%1: %2").arg(what, QString(text).replace(QLatin1Char('\r'), QLatin1Char(' '))), true);
        m_lastError = text;
    } catch (...) {
        Report(QStringLiteral("%1: unknown error").arg(what), true);
    }
}

void DeskWindow::RunAction(const QString &action)
{
    QTreeWidgetItem *current = m_plugins->currentItem();
    if (!current) {
        Report(QStringLiteral("Choose a plugin in the list first."));
        return;
    }
    const QString name = current->text(ColName);
    TkxPluginRegistration *reg = m_manager->RegisteredPlugins()->RegistrationByFileName(name);
    if (!reg)
        return;
    // The identifier is copied, so the calls below and the manager's callbacks do not depend on
    // the registration staying in place.
    const QString id = reg->PluginID();
    bool ok = true;
    Guarded(QStringLiteral("%1 %2").arg(action, name), [&] {
        // Null for a plugin that is not loaded; pause and continue then count as refused. Start
        // and stop leave ok as true, and their failures show up as exceptions or error callbacks.
        IkxPlugin *plugin = reg->PluginIntf();
        if (action == QLatin1String("start"))
            m_manager->StartPlugin(id);
        else if (action == QLatin1String("stop"))
            m_manager->StopPlugin(id);
        else if (action == QLatin1String("pause"))
            ok = plugin && plugin->PausePlugin();
        else if (action == QLatin1String("continue"))
            ok = plugin && plugin->ContinuePlugin();
        else if (action == QLatin1String("load"))
            ok = m_manager->LoadPlugin(id);
        else if (action == QLatin1String("unload"))
            ok = m_manager->UnloadPlugin(id);
    });
    RefreshPlugins();
    // After an error there is already a report, and a second one would replace it in the status
    // bar.
    if (m_lastError.isEmpty()) {
        // The registration is looked up again because the action may have changed it. A pause
        // refused by a stopped plugin reads "pause demo.dll: refused (stopped)" and is shown as an
        // error.
        const TkxPluginRegistration *after = m_manager->RegisteredPlugins()->RegistrationByFileName(name);
        Report(QStringLiteral("%1 %2: %3 (%4)")
                   .arg(action, name, ok ? QStringLiteral("done") : QStringLiteral("refused"),
                        after && after->GetPluginLoaded() ? StateName(after->GetPluginState()) : StateName(psUnknown)),
               !ok);
    }
}

// Sending waits for the answer and prints it. Posting returns without one, and the message's fate
// arrives later through OnMessageDone.
void DeskWindow::Deliver(bool post)
{
    const QString target = m_target->currentData().toString();
    const QString targetName = m_target->currentText();
    const QString id = m_messageID->text().trimmed();
    if (id.isEmpty()) {
        Report(QStringLiteral("Type a message identifier first."));
        return;
    }
    const QString text = m_messageText->text();
    Guarded(post ? QStringLiteral("Posting") : QStringLiteral("Sending"), [&] {
        if (post) {
            m_manager->PostMessage(PLUGINID_MANAGER, target, id, text, nullptr);
            // Although written after the post, this line comes before the "posted" line, because
            // that one is queued and waits until control is back in the event loop.
            m_console->appendPlainText(QStringLiteral("posting %1 to %2").arg(id, targetName));
        } else {
            const bool answer = m_manager->SendMessage(PLUGINID_MANAGER, target, id, text, nullptr);
            m_console->appendPlainText(
                QStringLiteral("sent %1 to %2: answer %3").arg(id, targetName, answer ? QLatin1String("true") : QLatin1String("false")));
        }
    });
}

TMenuItem *DeskWindow::HostItem(const QString &name) const
{
    // Finds items by the names given in AddItem, such as "mnuCommands". The cast makes the result
    // null for an unknown name or a component that is not a menu item.
    return qobject_cast<TMenuItem *>(m_form.FindComponent(name));
}

OptionsDialog *DeskWindow::Settings() const
{
    return m_settings;
}

QPushButton *DeskWindow::ActionButton(const QString &action) const
{
    // An unknown action name gives null, the map's default value for a pointer.
    return m_actions.value(action);
}

CommandWindow *DeskWindow::Commands()
{
    // Created on first use and then kept, so the connection to Report is made once and a closed
    // window comes back with its selection.
    if (!m_commands) {
        m_commands = new CommandWindow(m_manager.get(), this);
        // The signal's ok is inverted because Report's second argument says whether the text is an
        // error.
        connect(m_commands, &CommandWindow::Executed, this,
                [this](const QString &summary, bool ok) { Report(summary, !ok); });
    }
    return m_commands;
}

void DeskWindow::ShowCommands()
{
    CommandWindow *window = Commands();
    // Plugins may have changed while the window was hidden, so the list is rebuilt before it is
    // shown.
    window->Refresh();
    window->show();
    window->raise();
    window->activateWindow();
}

void DeskWindow::ShowSettings()
{
    // Allows one dialog at a time. This counts on m_settings reading as null once the closed
    // dialog has been deleted.
    if (m_settings)
        return;
    m_settings = new OptionsDialog(m_manager.get(), this);
    m_settings->setWindowTitle(QStringLiteral("Settings"));
    m_settings->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_settings, &QDialog::accepted, this, [this] {
        Report(QStringLiteral("Settings saved; they take effect when the host starts again."));
    });
    // open() returns at once and blocks just this window, so the timer and the queued callbacks go
    // on running. The result comes through the accepted signal connected above.
    m_settings->open();
}

} // namespace kxdesk
