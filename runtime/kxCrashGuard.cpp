// The crash guard: a note in a small file of the plugin step in progress, and what the next
// start-up makes of a note that the process left behind when it died in that step.

#include "kxPluginManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace kx {

namespace {

constexpr qint64 kMaxNoteSize = 64 * 1024;

// The note names the step and the module file; written and flushed to the system before the step
// runs, so it survives the process dying inside the step (an abort, a signal).
bool WriteNote(const QString &path, const QString &step, const QString &file)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = "step=" + step.toUtf8() + "\nfile=" + file.toUtf8() + "\n";
    const bool written = f.write(text) == text.size() && f.flush();
    f.close();
    if (!written)
        QFile::remove(path);
    return written;
}

} // namespace

QString TkxPluginManager::CrashGuardFileName() const
{
    if (!m_crashGuardFile.isEmpty())
        return m_crashGuardFile;
    if (fPluginInitSettings->ConfigType() == cfgIniFile && !fPluginInitSettings->ConfigLocation().isEmpty())
        return fPluginInitSettings->ConfigLocation() + QStringLiteral(".crashguard");
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/kxPluginHost.crashguard");
}

TkxPluginManager::CrashNote::CrashNote(TkxPluginManager *manager, const TkxPluginRegistration *reg, const char *step)
{
    if (!manager || !manager->m_crashGuard || !reg)
        return;
    // A guard that cannot write its note guards nothing; the step itself goes on.
    const QString path = manager->CrashGuardFileName();
    if (WriteNote(path, QString::fromLatin1(step), reg->GetFullFileName()))
        m_file = path;
}

TkxPluginManager::CrashNote::~CrashNote()
{
    if (!m_file.isEmpty())
        QFile::remove(m_file);
}

void TkxPluginManager::CheckCrashNote()
{
    m_crashSkip.clear();
    m_crashSkipStep.clear();
    if (!m_crashGuard)
        return;
    const QString path = CrashGuardFileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const QByteArray data = f.read(kMaxNoteSize);
    f.close();
    QFile::remove(path);  // the note speaks of one start-up only
    QString step, file;
    for (const QByteArray &line : data.split('\n')) {
        if (line.startsWith("step="))
            step = QString::fromUtf8(line.mid(5));
        else if (line.startsWith("file="))
            file = QString::fromUtf8(line.mid(5));
    }
    if (file.isEmpty())
        return;
    fPluginEventLog->Add(PLUGINID_MANAGER,
                         QStringLiteral("Plugin %1 took the process down last time while %2").arg(file, step));
    bool skip = true;
    Guarded(true, [&] {
        if (OnPluginCrashed)
            OnPluginCrashed(this, file, step, skip);
        return true;
    });
    if (!skip)
        return;
    m_crashSkip = ExtractFileName(file);
    m_crashSkipStep = step;
    fPluginEventLog->Add(PLUGINID_MANAGER, QStringLiteral("Plugin %1 is left out of this start-up").arg(file));
}

bool TkxPluginManager::CrashSkipped(TkxPluginRegistration *reg)
{
    if (m_crashSkip.isEmpty() || !reg ||
        ExtractFileName(reg->FileName()).compare(m_crashSkip, Qt::CaseInsensitive) != 0)
        return false;
    reg->fDiagnostics.LastError =
        QStringLiteral("Left out of this start-up: the process ended while %1 it last time").arg(m_crashSkipStep);
    return true;
}

} // namespace kx
