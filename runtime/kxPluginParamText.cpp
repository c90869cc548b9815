// Command input given as text: checking it against a parameter's kind before a command runs, and
// naming the required parameters that have no value.

#include "kxPluginParameter.h"

#include "kxPluginConst.h"
#include "kxSysUtils.h"
#include "kxVariant.h"

#include <QDateTime>

namespace kx {

namespace {

// A value read from text, in the kind its parameter takes.
struct ReadValue {
    TkxCommandParamType type = pmpUnknown;
    bool boolean = false;
    std::int32_t integer = 0;
    double number = 0;  // float or date-time
};

bool TakesText(TkxCommandParamType type)
{
    return type == pmpString || type == pmpVariant || type == pmpSpecial;
}

// Reads `text` as a value of `type` by the platform's text conversions; false when it does not read.
bool ReadText(TkxCommandParamType type, const QString &text, ReadValue &value)
{
    value.type = type;
    switch (type) {
    case pmpBoolean: return TryStrToBool(text, value.boolean);
    case pmpInteger: return TryStrToInt(text, value.integer);
    case pmpFloat: return TryStrToFloat(text, value.number);
    case pmpDateTime:
        return TryStrToDateTime(text, value.number) && value.number >= MinDateTime && value.number < MaxDateTime;
    default: return TakesText(type);
    }
}

bool Check(IkxPluginParameter *aParam, const QString &aText, ReadValue &value, QString &aReason)
{
    const TkxCommandParamType type = aParam->GetParamType();
    if (ReadText(type, aText, value))
        return true;
    const bool noText = type == pmpUnknown || type == pmpData || type == pmpInterface;
    aReason = noText ? Format(LoadResString(KXPLG_PRM_NOTEXT), {aParam->GetName(), kxParamTypeText(type)})
                     : Format(LoadResString(KXPLG_PRM_BADTEXT), {aParam->GetName(), kxParamTypeText(type), aText});
    return false;
}

} // namespace

QString kxParamTypeText(TkxCommandParamType aType)
{
    switch (aType) {
    case pmpBoolean: return LoadResString(KXPLG_PRM_KIND_BOOL);
    case pmpDateTime:
        return Format(LoadResString(KXPLG_PRM_KIND_DT), {QStringLiteral("2026-01-02 09:30:00")});
    case pmpInteger: return LoadResString(KXPLG_PRM_KIND_INT);
    case pmpFloat: return Format(LoadResString(KXPLG_PRM_KIND_FLOAT), {FloatToStr(2.5)});
    case pmpString: case pmpVariant: case pmpSpecial: return LoadResString(KXPLG_PRM_KIND_TEXT);
    case pmpData: return LoadResString(KXPLG_PRM_KIND_DATA);
    case pmpInterface: return LoadResString(KXPLG_PRM_KIND_INTF);
    case pmpUnknown: break;
    }
    return LoadResString(KXPLG_PRM_KIND_UNKNOWN);
}

bool kxCheckParameterText(IkxPluginParameter *aParam, const QString &aText, QString &aReason)
{
    ReadValue value;
    return Check(aParam, aText, value, aReason);
}

bool kxSetParameterText(IkxPluginParameter *aParam, const QString &aText, QString &aReason)
{
    ReadValue value;
    if (!Check(aParam, aText, value, aReason))
        return false;
    switch (value.type) {
    case pmpBoolean: aParam->SetAsBoolean(value.boolean); break;
    case pmpInteger: aParam->SetAsInteger(value.integer); break;
    case pmpFloat: aParam->SetAsFloat(value.number); break;
    case pmpDateTime: aParam->SetAsDateTime(value.number); break;
    default: aParam->SetAsString(aText); break;
    }
    return true;
}

bool kxCheckRequiredParameters(IkxPluginCommand *aCommand, QString &aReason)
{
    QStringList missing;
    for (std::int32_t i = 0; i < aCommand->GetParamCount(); ++i) {
        IkxPluginParameter *param = aCommand->GetIntfParameters(i);
        if (param->GetParamMode() != pmtOut && param->GetRequired() && param->GetIsNull())
            missing.append(Format(LoadResString(KXPLG_PRM_MISSING),
                                  {param->GetName(), kxParamTypeText(param->GetParamType())}));
    }
    aReason = missing.join(QLatin1Char('\n'));
    return missing.isEmpty();
}

} // namespace kx
