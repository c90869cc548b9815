#pragma once
// kxdesk's main window: the plugin list with its actions, the event log, the message console, and
// the host's menu bar with the plugins' menu items merged in.

#include "DeskHost.h"

#include "kxComponent.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace kx {
class TMainMenu;
class TMenuBinding;
class TMenuItem;
class TkxTrayIcon;
} // namespace kx

class OptionsDialog;

namespace kxdesk {

class CommandWindow;

class DeskWindow : public QMainWindow {
    Q_OBJECT
public:
    /// Builds the window and loads the plugins of the store. Errors while loading go to the log.
    explicit DeskWindow(const StoreOptions &store, QWidget *parent = nullptr);
    ~DeskWindow() override;

    DeskManager &Manager() { return *m_manager; }
    kx::TMenuBinding *MenuBinding() const { return m_binding; }
    /// The host's own menu item named `name` (mnuFile, mnuSettings, ...), or null.
    kx::TMenuItem *HostItem(const QString &name) const;
    QTreeWidget *PluginList() const { return m_plugins; }
    /// The button of a plugin action: "start", "stop", "pause", "continue", "load", "unload".
    QPushButton *ActionButton(const QString &action) const;
    QPlainTextEdit *LogView() const { return m_log; }
    QLabel *StatusLine() const { return m_status; }
    QComboBox *MessageTarget() const { return m_target; }
    QLineEdit *MessageID() const { return m_messageID; }
    QLineEdit *MessageText() const { return m_messageText; }
    QPushButton *SendButton() const { return m_send; }
    QPushButton *PostButton() const { return m_post; }
    QPlainTextEdit *Console() const { return m_console; }
    /// The command window, made on first use.
    CommandWindow *Commands();
    /// The Settings dialog while it is open, else null.
    OptionsDialog *Settings() const;
    kx::TkxTrayIcon *Tray() const { return m_tray; }

    /// Opens the command window.
    void ShowCommands();
    /// Opens the Settings dialog (window-modal, returns at once).
    void ShowSettings();
    /// Writes a line into the log view and the status line; an error also goes to stderr.
    void Report(const QString &text, bool error = false);
    /// Whether the start-up did not do what was asked: an error was reported while the store was
    /// created or read or its plugins loaded (the store the user named cannot be read, an entry
    /// of it registers nothing, a plugin fails to load).
    bool StartupFailed() const { return m_startupFailed; }

protected:
    /// Keeps the status line's error colour readable when the palette changes.
    void changeEvent(QEvent *event) override;

private:
    void BuildMenu();
    QWidget *BuildPluginPanel();
    QWidget *BuildConsole();
    void BuildTray();
    void Load();
    void ScheduleRefresh();
    void RefreshPlugins();
    void PollLog();
    void RunAction(const QString &action);
    void Deliver(bool post);
    /// Shows the status line in the palette's text colour, or in a red that reads on the window
    /// while it reports an error.
    void ShowStatusColour();
    /// Runs `body`; an exception goes to the log and the status line instead of up the stack.
    void Guarded(const QString &what, const std::function<void()> &body);

    StoreOptions m_store;
    // The host's form owns its menu model and tray icon; it must outlive the manager, which takes
    // the plugins' menu copies out of the menu when it unloads them.
    kx::TComponent m_form;
    std::unique_ptr<DeskManager> m_manager;
    kx::TMainMenu *m_menu = nullptr;             // Owned by m_form.
    kx::TMenuBinding *m_binding = nullptr;       // Owned by the menu bar.
    kx::TkxTrayIcon *m_tray = nullptr;           // Owned by m_form.
    QTreeWidget *m_plugins = nullptr;
    QHash<QString, QPushButton *> m_actions;
    QPlainTextEdit *m_log = nullptr;
    QLabel *m_status = nullptr;
    QComboBox *m_target = nullptr;
    QLineEdit *m_messageID = nullptr;
    QLineEdit *m_messageText = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_post = nullptr;
    QPlainTextEdit *m_console = nullptr;
    CommandWindow *m_commands = nullptr;
    QPointer<OptionsDialog> m_settings;
    int m_logLinesShown = 0;
    bool m_refreshPending = false;
    bool m_closing = false;
    bool m_loading = false;
    bool m_startupFailed = false;
    bool m_statusError = false;  // the status line reports an error
    QString m_lastError;
};

} // namespace kxdesk
