#include "CalcPlugin.h"

#include "kxPluginModule.h"
#include "kxSysUtils.h"

#include <QLocale>

void TCalcPlugin::MultiplyExecute(kx::TObject *, kx::TkxPluginParameters *aParams, bool &aCompleted)
{
    const int product = aParams->ParameterByName(QStringLiteral("X"))->GetAsInteger() *
                        aParams->ParameterByName(QStringLiteral("Y"))->GetAsInteger();
    aParams->ParameterByName(QStringLiteral("Product"))->SetAsInteger(product);
    aCompleted = true;
}

namespace {

bool IsWorkday(const QDate &d)
{
    return d.dayOfWeek() <= 5;
}

// `start` moved by `days` working days. Any seven days in a row hold five working days, so whole
// weeks are added at once and a large count costs no more than a small one. The last one to five
// working days are walked a day at a time: the result always lands on a working day, also from a
// start on a weekend.
QDateTime AddWorkdays(const QDateTime &start, int days)
{
    if (days == 0)
        return start;
    const int step = days < 0 ? -1 : 1;
    const qint64 count = qAbs(qint64(days));
    const qint64 weeks = (count - 1) / 5;
    QDateTime result = start.addDays(weeks * 7 * step);
    for (qint64 left = count - weeks * 5; left > 0 && result.isValid();) {
        result = result.addDays(step);
        if (IsWorkday(result.date()))
            --left;
    }
    return result;
}

} // namespace

void TCalcPlugin::AddDaysExecute(kx::TObject *, kx::TkxPluginParameters *aParams, bool &aCompleted)
{
    const QDateTime start = kx::DateTimeToQt(aParams->ParameterByName(QStringLiteral("Start"))->GetAsDateTime());
    const int days = aParams->ParameterByName(QStringLiteral("Days"))->GetAsInteger();
    const bool workdaysOnly = aParams->ParameterByName(QStringLiteral("WorkdaysOnly"))->GetAsBoolean();
    const QDateTime result = workdaysOnly ? AddWorkdays(start, days) : start.addDays(days);
    // A date past the calendar a date-time parameter holds does not complete.
    const kx::TDateTime value = result.isValid() ? kx::DateTimeFromQt(result) : kx::MinDateTime - 1;
    aCompleted = value >= kx::MinDateTime && value < kx::MaxDateTime;
    if (!aCompleted)
        return;
    aParams->ParameterByName(QStringLiteral("Result"))->SetAsDateTime(value);
    aParams->ParameterByName(QStringLiteral("Weekday"))->SetAsString(QLocale::c().dayName(result.date().dayOfWeek()));
}

void TCalcPlugin::CalcProcessMessage(const QString &, const QString &aMessageID, const QString &, kx::TObject *,
                                     bool &aConfirmed)
{
    aConfirmed = aMessageID == QLatin1String("ping");
}

KX_PUBLISH_HANDLERS(TCalcPlugin, KX_HANDLER(TCalcPlugin, MultiplyExecute),
                    KX_HANDLER(TCalcPlugin, AddDaysExecute), KX_HANDLER(TCalcPlugin, CalcProcessMessage))
KX_PLUGIN_MODULE(TCalcPlugin)
