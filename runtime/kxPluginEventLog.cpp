#include "kxPluginEventLog.h"

#include "kxPluginManager.h"

#include <QDateTime>
#include <QLocale>

namespace kx {

namespace {
// Built once when the library is loaded and kept for the life of the process, so every line of
// a run has the same layout even if the user changes the locale meanwhile.
const QString kTimeStampPattern = FormatSettings().ShortDateFormat + QStringLiteral(" hh:mm:ss:zzz");
} // namespace

QString TkxPluginEventLog::TimeStampPattern()
{
    return kTimeStampPattern;
}

TkxPluginEventLog::TkxPluginEventLog(TkxPluginManager *aPluginManager) : fPluginManager(aPluginManager) {}

void TkxPluginEventLog::Add(const QString &aPluginID, const QString &aMessage)
{
    if (fPluginManager && fPluginManager->OnEventLogMessage) {
        fPluginManager->OnEventLogMessage(fPluginManager, aPluginID, aMessage);
        return;
    }
    const QString stamp = QLocale::system().toString(QDateTime::currentDateTime(), kTimeStampPattern);
    QMutexLocker guard(&m_lock);
    TStringList::Add(QLatin1Char('~') + aPluginID + QLatin1Char('~') + QString::number(Count()) +
                     QLatin1Char('~') + stamp + QLatin1Char('~') + aMessage);
}

QStringList TkxPluginEventLog::Snapshot() const
{
    QMutexLocker guard(&m_lock);
    return Lines();
}

std::unique_ptr<TStringList> TkxPluginEventLog::GetLogText() const
{
    try {
        auto result = std::make_unique<TStringList>();
        QString text;
        {
            QMutexLocker guard(&m_lock);
            text = Text();
        }
        result->SetText(Trim(text));
        int i = 0;
        while (i < result->Count()) {
            QString line = Trim(result->Strings(i));
            line.remove(0, 1);                                // the leading "~"
            line = line.mid(line.indexOf(QLatin1Char('~')) + 1);  // the plugin identifier
            line = line.mid(line.indexOf(QLatin1Char('~')) + 1);  // the number
            // A line whose message is blank carries nothing readable: leave it out.
            const qsizetype stampEnd = line.indexOf(QLatin1Char('~'));
            if (Trim(line).isEmpty() || (stampEnd >= 0 && Trim(line.mid(stampEnd + 1)).isEmpty())) {
                result->Delete(i);
                continue;
            }
            result->SetStrings(i, line);
            ++i;
        }
        return result;
    } catch (...) {
        return nullptr;
    }
}

} // namespace kx
