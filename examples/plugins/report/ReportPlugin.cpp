/*
 * Builds a one-line text from another plugin's Greet command and offers it in three ways: as a
 * command result, as an event-log line and in a small window. The start and continue handlers run
 * a repeating timer whose ticks post messages to one fixed plugin ID; pause and stop halt it, and
 * stop also closes the window. The timer, the window pointer and the beat counter are members that
 * outlast a single call, and timer and window are made only when first needed.
 */
#include "ReportPlugin.h"

#include "kxPluginModule.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const QString kBaseID = QStringLiteral("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1001}");
}

// SummaryText is empty only when no Greet command was found. In that case aCompleted becomes false
// and the Text parameter keeps whatever it held before.
void TReportPlugin::SummaryExecute(kx::TObject *, kx::TkxPluginParameters *aParams, bool &aCompleted)
{
    const QString text = SummaryText();
    aCompleted = !text.isEmpty();
    if (aCompleted)
        aParams->ParameterByName(QStringLiteral("Text"))->SetAsString(text);
}

// "N plugins loaded; <Hello's greeting>", or empty when no Greet command is there.
QString TReportPlugin::SummaryText()
{
    // A serialized copy: this caller's parameter values stay its own.
    std::unique_ptr<kx::TkxPluginCommand> greet(FindCommand(kx::PLUGINID_ALL, QStringLiteral("Greet"), true));
    if (!greet)
        return QString();
    // Name goes in before Execute and Greeting is read after it, both on this one copy, which the
    // unique_ptr deletes on return.
    greet->GetParameters()->ParameterByName(QStringLiteral("Name"))->SetAsString(QStringLiteral("report"));
    greet->Execute();
    // The count is filled in first and the greeting last, so a percent sequence inside the
    // greeting is not taken for a placeholder. A count of 3 and the greeting "Hi" give "3 plugins
    // loaded; Hi".
    return QStringLiteral("%1 plugins loaded; %2")
        .arg(PluginManager()->GetLoadedPluginList(true)->Count())
        .arg(greet->GetParameters()->ParameterByName(QStringLiteral("Greeting"))->GetAsString());
}

void TReportPlugin::ReportStart(kx::TkxPlugin *, bool &aAllow)
{
    SendMessage(kBaseID, QStringLiteral("ping"), QStringLiteral("report starting"), nullptr);
    StartHeartbeat();
    aAllow = true;
}

void TReportPlugin::ReportPause(kx::TkxPlugin *, bool &aAllow)
{
    StopHeartbeat();
    aAllow = true;
}

void TReportPlugin::ReportContinue(kx::TkxPlugin *, bool &aAllow)
{
    StartHeartbeat();
    aAllow = true;
}

void TReportPlugin::ReportStop(kx::TkxPlugin *, bool &aAllow)
{
    StopHeartbeat();
    CloseWindow();
    aAllow = true;
}

// A running timer is restarted with the new value, or stopped by 0 or less. While it is idle the
// value is only stored, and the next start or continue picks it up.
void TReportPlugin::SetHeartbeatInterval(int Value)
{
    m_heartbeatInterval = Value;
    if (m_heartbeat && m_heartbeat->isActive())
        StartHeartbeat();
}

void TReportPlugin::StartHeartbeat()
{
    // Start and continue both come here, so the timer is made and connected just once; a second
    // connection would make each timeout count two beats.
    if (!m_heartbeat) {
        m_heartbeat = new QTimer(this);
        m_heartbeat->setObjectName(QStringLiteral("HeartbeatTimer"));
        connect(m_heartbeat, &QTimer::timeout, this, &TReportPlugin::Beat);
    }
    // A QTimer with interval 0 fires whenever the event loop is idle, so 0 has to stop it instead
    // of being passed on.
    if (m_heartbeatInterval > 0)
        m_heartbeat->start(m_heartbeatInterval);
    else
        m_heartbeat->stop();
}

void TReportPlugin::StopHeartbeat()
{
    // The timer is still null if nothing has started it yet.
    if (m_heartbeat)
        m_heartbeat->stop();
}

// Posted, not sent: the pool delivers it to Base on a worker thread, and this timer never waits.
void TReportPlugin::Beat()
{
    // The counter rises before it is used, so the first message is "beat 1". Pause and stop do not
    // reset it, and the numbering goes on after a continue.
    PostMessage(kBaseID, QStringLiteral("heartbeat"), QStringLiteral("beat %1").arg(++m_beats), nullptr);
}

void TReportPlugin::PrintReportClick(kx::TObject *)
{
    // SummaryExecute sets Text only when it completes, so Text is read only after Execute has
    // returned true.
    if (kx::TkxPluginCommand *summary = FindCommand(QStringLiteral("Summary"), false); summary && summary->Execute())
        AddToEventLog(summary->GetParameters()->ParameterByName(QStringLiteral("Text"))->GetAsString());
}

void TReportPlugin::ReportWindowClick(kx::TObject *)
{
    if (PluginState() != kx::psRunning) {
        AddToEventLog(QStringLiteral("the report window opens only while the plugin runs"));
        return;
    }
    // A console host has no widgets to show.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        AddToEventLog(QStringLiteral("the report window needs a desktop host"));
        return;
    }
    // Closing the dialog deletes it and the QPointer then turns null, so the next click builds a
    // new one.
    if (!m_window) {
        auto *window = new QDialog;
        window->setObjectName(QStringLiteral("ReportWindow"));
        window->setWindowTitle(QStringLiteral("Report"));
        window->setAttribute(Qt::WA_DeleteOnClose);
        auto *text = new QLabel;
        text->setObjectName(QStringLiteral("ReportText"));
        text->setWordWrap(true);
        text->setMinimumWidth(320);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
        QPushButton *refresh = buttons->addButton(QStringLiteral("&Refresh"), QDialogButtonBox::ActionRole);
        refresh->setObjectName(QStringLiteral("RefreshButton"));
        // The layout belongs to the window and gives it the widgets added below, so deleting the
        // window frees them too.
        auto *layout = new QVBoxLayout(window);
        layout->addWidget(new QLabel(QStringLiteral("<b>Plugins of this host</b>")));
        layout->addWidget(text, 1);
        layout->addWidget(buttons);
        const auto update = [this, text] { text->setText(SummaryText()); };
        // The label is the context object: the connection ends with it, and the lambda cannot run
        // on a deleted label.
        connect(refresh, &QPushButton::clicked, text, update);
        // The Close button has the reject role, so its click arrives as rejected; close() then
        // leads to the deletion requested by WA_DeleteOnClose.
        connect(buttons, &QDialogButtonBox::rejected, window, &QDialog::close);
        update();
        m_window = window;
    }
    // An open window is only brought forward here; its text changes through Refresh alone.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void TReportPlugin::CloseWindow()
{
    // Deleting null does nothing, so this also works when the user has already closed the window,
    // or when stop and destruction both call it.
    delete m_window.data();
}

void TReportPlugin::BeforeDestruction()
{
    CloseWindow();
    kx::TkxPlugin::BeforeDestruction();
}

KX_PUBLISH_HANDLERS(TReportPlugin, KX_HANDLER(TReportPlugin, SummaryExecute), KX_HANDLER(TReportPlugin, ReportStart),
                    KX_HANDLER(TReportPlugin, ReportPause), KX_HANDLER(TReportPlugin, ReportContinue),
                    KX_HANDLER(TReportPlugin, ReportStop), KX_HANDLER(TReportPlugin, PrintReportClick),
                    KX_HANDLER(TReportPlugin, ReportWindowClick))
KX_PLUGIN_MODULE(TReportPlugin)
