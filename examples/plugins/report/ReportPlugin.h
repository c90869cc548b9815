#pragma once
// A plugin that requires Hello (and so, through it, Base): the end of the samples' chain. While
// running it posts a heartbeat to Base through the manager's pool, and its menu item opens a small
// window of its own.

#include "kxPlugin.h"

#include <QDialog>
#include <QPointer>

class QTimer;

class TReportPlugin : public kx::TkxPlugin {
    Q_OBJECT
    KX_PLUGIN_IDENTITY("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1003}", "samples", "Reports on the other plugins", "kx samples", "1.0")
    /// Milliseconds between two heartbeat messages to Base; 0 or less posts none.
    Q_PROPERTY(int HeartbeatInterval READ HeartbeatInterval WRITE SetHeartbeatInterval)
    Q_CLASSINFO("kx:default:HeartbeatInterval", "2000")
public:
    using kx::TkxPlugin::TkxPlugin;

    int HeartbeatInterval() const { return m_heartbeatInterval; }
    /// Takes effect at once while the heartbeat runs.
    void SetHeartbeatInterval(int Value);
    /// The report window while it is open, else null.
    QDialog *ReportWindow() const { return m_window; }

    /// Runs Hello's Greet through the manager and returns its greeting.
    void SummaryExecute(kx::TObject *Sender, kx::TkxPluginParameters *aParams, bool &aCompleted);
    void ReportStart(kx::TkxPlugin *Sender, bool &aAllow);
    void ReportPause(kx::TkxPlugin *Sender, bool &aAllow);
    void ReportContinue(kx::TkxPlugin *Sender, bool &aAllow);
    void ReportStop(kx::TkxPlugin *Sender, bool &aAllow);
    /// The "Print report" menu item: writes the summary to the event log.
    void PrintReportClick(kx::TObject *Sender);
    /// The "Report window" menu item: opens the window (or raises it when it is open already).
    void ReportWindowClick(kx::TObject *Sender);

    /// Closes the window first: its code lives in this module, which may be unloaded next.
    void BeforeDestruction() override;

private:
    QString SummaryText();
    void StartHeartbeat();
    void StopHeartbeat();
    void Beat();
    void CloseWindow();

    int m_heartbeatInterval = 2000;
    int m_beats = 0;
    QTimer *m_heartbeat = nullptr;  // Owned as a child object; made at the first start.
    QPointer<QDialog> m_window;     // Top level, deleted when closed, stopped or freed.
};
