// The configuration panel's status column: why a listed plugin is as it is.

#include "kxPluginCfgPanel.h"

#include "kxPluginLoadMonitor.h"

#include <QRegularExpression>

namespace kx {

namespace {

// The message of an event-log line "~<id>~<number>~<time stamp>~<message>".
QString LineMessage(const QString &line)
{
    // Each pass moves just past the next "~", so after four of them the rest is the message,
    // including any "~" inside it: "~p~3~10:00~a.bpl: x~y" gives "a.bpl: x~y". A line with fewer
    // than four yields an empty string, which names no module.
    qsizetype at = 0;
    for (int field = 0; field < 4; ++field) {
        at = line.indexOf(QLatin1Char('~'), at);
        if (at < 0)
            return QString();
        ++at;
    }
    return line.mid(at);
}

// The last event-log message that names the module file (as a whole name, ignoring case), with a
// leading "<file name>: " taken off.
QString LastErrorAbout(const TkxPluginManager *manager, const QString &fileName)
{
    // Log messages carry the bare module name, so the folder is dropped before the search. An
    // empty name must stop here, as its pattern would match unrelated messages.
    const QString name = ExtractFileName(fileName);
    if (name.isEmpty())
        return QString();
    // Not part of a longer file name: "a.bpl" must not match "data.bpl".
    const QRegularExpression mention(QStringLiteral("(^|[^\\w.-])") + QRegularExpression::escape(name) +
                                         QStringLiteral("($|[^\\w.-])"),
                                     QRegularExpression::CaseInsensitiveOption);
    const QStringList lines = manager->GetPluginEventLog()->Snapshot();
    // Searched from the end so that the newest message wins over errors of earlier load attempts.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        QString message = LineMessage(lines.at(i));
        if (!mention.match(message).hasMatch())
            continue;
        const QString prefix = name + QStringLiteral(": ");
        if (message.startsWith(prefix, Qt::CaseInsensitive))
            message = message.mid(prefix.size());
        return message;
    }
    return QString();
}

} // namespace

QString TkxPluginStatus::Text() const
{
    // A pin mismatch already speaks of the pin, so it gets no suffix. A loaded pinned plugin reads
    // "loaded (12.5 ms), pinned".
    const QString text = StatusText();
    return Pinned && Status != TkxCfgPluginStatus::PinMismatch ? text + QStringLiteral(", pinned") : text;
}

QString TkxPluginStatus::StatusText() const
{
    switch (Status) {
    case TkxCfgPluginStatus::Loaded:
        // A negative time means that none was recorded, for example because no monitor is
        // attached.
        return LoadMilliseconds >= 0
                   ? QStringLiteral("loaded (%1 ms)").arg(QString::number(LoadMilliseconds, 'f', 1))
                   : QStringLiteral("loaded");
    case TkxCfgPluginStatus::Disabled: return QStringLiteral("disabled");
    case TkxCfgPluginStatus::Failed:
        return Error.isEmpty() ? QStringLiteral("failed") : QStringLiteral("failed: ") + Error;
    case TkxCfgPluginStatus::ModuleMissing: return QStringLiteral("module missing");
    case TkxCfgPluginStatus::NotLoaded: return QStringLiteral("not loaded");
    case TkxCfgPluginStatus::NotRegistered: return QStringLiteral("not registered");
    case TkxCfgPluginStatus::PinMismatch: return QStringLiteral("pin mismatch");
    }
    return QString();
}

// The first matching case decides, so the order of the tests matters. Both a null manager and an
// entry without a registration are allowed; the entry's own fields then stand in for the
// registration's.
TkxPluginStatus kxGetPluginStatus(const TkxPluginManager *aManager, const TkxFileInfo &aEntry)
{
    TkxPluginStatus status;
    const TkxPluginRegistration *reg =
        aManager ? aManager->RegisteredPlugins()->RegistrationByFileName(aEntry.FileName) : nullptr;
    QString file = reg ? reg->GetFullFileName() : aEntry.FileName;
    // A bare name without a registration is looked for in the manager's plugin location; without a
    // manager it is tested as it stands.
    if (!reg && aManager && ExtractFilePath(file).isEmpty())
        file = aManager->InternalGetPluginLocation() + file;
    status.Pinned = !aEntry.Sha256.isEmpty() || (reg && !reg->ModuleSha256().isEmpty());
    // Tested before the file, so a plugin that is running still shows as loaded after its module
    // file was removed from disk.
    if (reg && reg->GetPluginLoaded()) {
        status.Status = TkxCfgPluginStatus::Loaded;
        if (const TkxPluginLoadMonitor *monitor = TkxPluginLoadMonitor::Of(aManager))
            status.LoadMilliseconds = monitor->LoadMilliseconds(aEntry.FileName);
    } else if (!FileExists(file)) {
        status.Status = TkxCfgPluginStatus::ModuleMissing;
    } else if (reg ? !reg->Enabled() : !aEntry.Enabled) {
        // The registration's state outranks the entry's flag, which counts only while nothing is
        // registered.
        status.Status = TkxCfgPluginStatus::Disabled;
    } else if (reg && reg->Diagnostics().Refusal == TkxModuleRefusal::PinMismatch) {
        status.Status = TkxCfgPluginStatus::PinMismatch;
        status.Error = reg->Diagnostics().LastError;
    } else {
        // Only the event log tells a failed load from one that was not tried. A message about the
        // module makes it Failed even without a registration.
        status.Error = aManager ? LastErrorAbout(aManager, aEntry.FileName) : QString();
        status.Status = !status.Error.isEmpty() ? TkxCfgPluginStatus::Failed
                        : reg                   ? TkxCfgPluginStatus::NotLoaded
                                                : TkxCfgPluginStatus::NotRegistered;
    }
    return status;
}

} // namespace kx
