// The crash guard: a note in a small file of the plugin step in progress, and what the next
// start-up makes of a note that the process left behind when it died in that step.

#include "kxPluginManager.h"

#include "kxFileIO.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace kx {

namespace {

constexpr qint64 kMaxNoteSize = 64 * 1024;

// The note names the step and the module file; it is in place before the step runs, so it
// survives the process dying inside the step (an abort, a signal). It is written as a new file
// renamed over the old, never through what stands at its path: a link there is not followed and
// a FIFO, device or folder there is refused. Syncing to the disk is left out: the note matters
// only if the process dies, not the system. Returns why it could not be written, or nothing.
QString WriteNote(const QString &path, const QString &step, const QString &file)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray text = "step=" + step.toUtf8() + "\nfile=" + file.toUtf8() + "\n";
    return ReplaceFileContents(path, text, FileOption::NoFollow | FileOption::NoSync);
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
    // A guard that cannot write its note guards nothing; the step itself goes on, and the log
    // says so once until a note can be written again.
    const QString path = manager->CrashGuardFileName();
    const QString problem = WriteNote(path, QString::fromLatin1(step), reg->GetFullFileName());
    if (problem.isEmpty()) {
        m_file = path;
        manager->m_crashNoteFailing = false;
    } else if (!manager->m_crashNoteFailing) {
        manager->m_crashNoteFailing = true;
        manager->fPluginEventLog->Add(PLUGINID_MANAGER,
                                      QStringLiteral("The crash guard is not working: its note %1 cannot be written: %2")
                                          .arg(path, problem));
    }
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
    QByteArray data;
    const QString problem = ReadFileContents(path, kMaxNoteSize, data, FileOption::NoFollow);
    if (!problem.isEmpty()) {
        // No note is the usual case; anything else at its path is not ours to remove.
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
            fPluginEventLog->Add(PLUGINID_MANAGER,
                                 QStringLiteral("The crash guard cannot read its note %1: %2").arg(path, problem));
        return;
    }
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
