#pragma once
// The tray host's parts: a main window, its icon in the notification area with a menu, and the
// rule that the window goes to the tray only while a tray can show the icon.

#include "kxImageList.h"
#include "kxMenus.h"
#include "kxTrayIcon.h"

#include <QMainWindow>
#include <QObject>

#include <functional>

class QLabel;

namespace kxtrayhost {

/// The window, the tray icon (animated from eight frames) and the icon's menu: Show window, Show a
/// balloon, Animate, Quit. Closing or minimizing the window sends it to the tray while a tray runs;
/// without one the window stays a normal window and closing it ends the program.
class TrayHost : public QObject {
    Q_OBJECT
public:
    /// `trayAvailable` answers whether a tray can show the icon now (QSystemTrayIcon's answer in
    /// the program; tests give their own).
    explicit TrayHost(std::function<bool()> trayAvailable);
    ~TrayHost() override;

    QMainWindow &Window() { return m_window; }
    kx::TkxTrayIcon &Tray() { return m_tray; }
    kx::TPopupMenu &Menu() { return m_menu; }

    /// Shows the window and puts the icon into the tray. Without a tray it says so on stderr and
    /// returns false; the program then ends with exit code 1.
    bool Start();
    /// The exit code the program ends with: 0, or 1 once it found no tray.
    int ExitCode() const { return m_exitCode; }

signals:
    /// The program is to end with this exit code (Quit chosen, or the window closed without a tray).
    void Finished(int exitCode);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void NoTray();

    std::function<bool()> m_trayAvailable;
    QMainWindow m_window;
    QLabel *m_label;  // owned by the window
    kx::TImageList m_frames;
    kx::TPopupMenu m_menu;
    kx::TkxTrayIcon m_tray;
    bool m_saidNoTray = false;
    int m_exitCode = 0;
};

} // namespace kxtrayhost
