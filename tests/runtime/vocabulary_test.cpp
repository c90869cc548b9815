#include "kxPluginManager.h"
#include "kxTestSupport.h"

#include <QMetaEnum>

using namespace kx;

namespace {
template <typename E>
QStringList KeysInOrdinalOrder()
{
    const QMetaEnum e = QMetaEnum::fromType<E>();
    QStringList keys;
    for (int i = 0; i < e.keyCount(); ++i) {
        EXPECT_EQ(e.value(i), i) << e.key(i);
        keys.append(QString::fromLatin1(e.key(i)));
    }
    return keys;
}
} // namespace

TEST(Vocabulary, EnumerationsKeepTheirOrdinals)
{
    EXPECT_EQ(KeysInOrdinalOrder<TkxPluginType>(), QStringList({"ptLibrary", "ptPackage", "ptAutoDetect"}));
    EXPECT_EQ(KeysInOrdinalOrder<TkxConfigType>(), QStringList({"cfgRegistry", "cfgIniFile", "cfgFolder", "cfgCustom"}));
    EXPECT_EQ(KeysInOrdinalOrder<TkxPluginInitModeType>(),
              QStringList({"pimDisabled", "pimRegisterOnly", "pimRegisterAndLoad"}));
    EXPECT_EQ(KeysInOrdinalOrder<TkxRegistrationModeType>(),
              QStringList({"rmAutoCreate", "rmEnabled", "rmMandatory", "rmRunTime"}));
    EXPECT_EQ(KeysInOrdinalOrder<TkxPluginManagerType>(),
              QStringList({"pmsPackagesLoading", "pmsPackageLoading", "pmsPluginsLoading", "pmsPluginLoading"}));
    EXPECT_EQ(KeysInOrdinalOrder<TkxPluginState>(),
              QStringList({"psUnknown", "psStopped", "psStart_Pending", "psStop_Pending", "psRunning",
                           "psContinue_Pending", "psPause_Pending", "psPaused"}));
    EXPECT_EQ(KeysInOrdinalOrder<TkxNotificationType>(),
              QStringList({"ntCreating", "ntCreated", "ntStarting", "ntStarted", "ntStopping", "ntStopped",
                           "ntDestroying", "ntDestroyed"}));
    EXPECT_EQ(KeysInOrdinalOrder<TkxSendType>(), QStringList({"stSendToAll", "stSendToPM"}));
    EXPECT_EQ(KeysInOrdinalOrder<TkxCommandType>(), QStringList({"pmcUnknown", "pmcHTTP", "pmcDirect"}));
    EXPECT_EQ(KeysInOrdinalOrder<TkxCommandParamType>(),
              QStringList({"pmpUnknown", "pmpBoolean", "pmpDateTime", "pmpInteger", "pmpFloat", "pmpString",
                           "pmpVariant", "pmpData", "pmpInterface", "pmpSpecial"}));
    EXPECT_EQ(KeysInOrdinalOrder<TkxParamModeType>(), QStringList({"pmtDefault", "pmtIn", "pmtOut", "pmtInOut"}));
    EXPECT_EQ(KeysInOrdinalOrder<TkxMenuMergeMode>(),
              QStringList({"mmDefault", "mmInsertAfter", "mmInsertBefore", "mmInsertAsSubMenu", "mmAppend"}));
    static_assert(sizeof(TkxPluginState) == 1 && sizeof(TkxRegistrationMode) == 1 && sizeof(TkxPluginManagerState) == 1);
}

TEST(Vocabulary, SetsAreBitSetsByOrdinal)
{
    EXPECT_EQ((TkxRegistrationMode{rmEnabled}).Value(), 2);
    EXPECT_EQ((TkxRegistrationMode{rmAutoCreate, rmEnabled}).Value(), 3);
    EXPECT_EQ((TkxRegistrationMode{rmRunTime}).Value(), 8);
    EXPECT_EQ((TkxRegistrationMode{rmMandatory, rmRunTime}).Value(), 12);
    TkxRegistrationMode mode = TkxRegistrationMode{rmEnabled} + rmRunTime;
    EXPECT_TRUE(mode.Contains(rmRunTime));
    mode -= rmEnabled;
    EXPECT_EQ(mode, TkxRegistrationMode::FromValue(8));
    EXPECT_EQ((TkxPluginManagerState{pmsPluginsLoading, pmsPluginLoading}).Value(), 12);
}

TEST(Vocabulary, LibraryExceptionsAreFramedOnce)
{
    EXPECT_EQ(kxtest::MessageOf<EkxLoadPluginException>(
                  [] { throw EkxLoadPluginException(LoadResString(KXPLG_ERR_PLGINITIALIZED)); }),
              QStringLiteral("kxPLUGIN ERROR: Plugin is already initialized."));
    EXPECT_EQ(kxtest::MessageOf<EkxLoadPluginException>(
                  [] { throw EkxLoadPluginException(LoadResString(KXPLG_ERR_FILENOTFOUND), {QStringLiteral("/p/a.bpl")}); }),
              QStringLiteral("kxPLUGIN ERROR: File \"/p/a.bpl\" not found"));
    EXPECT_EQ(kxtest::MessageOf<EkxPluginException>([] { throw EkxPluginException(QString()); }),
              QStringLiteral("kxPLUGIN ERROR: "));
    // A "%s" inside the argument of the simple form stays as it is.
    EXPECT_EQ(EkxPluginException(QStringLiteral("100% %s")).Message(), QStringLiteral("kxPLUGIN ERROR: 100% %s"));
    const EkxCommandSerializationError e(QStringLiteral("x"));
    EXPECT_EQ(e.ClassName(), QStringLiteral("EkxCommandSerializationError"));
    EXPECT_NE(dynamic_cast<const EkxCommandException *>(&e), nullptr);
    EXPECT_NE(dynamic_cast<const EkxPluginException *>(&e), nullptr);
}

TEST(Vocabulary, HostsReplaceTextsAndCodeFetchesTheCurrentOne)
{
    SetResString(KXPLG_ERR_PREF, QStringLiteral("Fehler: %s"));
    SetResString(KXPLG_ERR_PLGINITIALIZED, QStringLiteral("Schon da."));
    EXPECT_EQ(EkxLoadPluginException(LoadResString(KXPLG_ERR_PLGINITIALIZED)).Message(), QStringLiteral("Fehler: Schon da."));
    // A replacement that is not a valid format does not turn an error into another error.
    SetResString(KXPLG_ERR_PREF, QStringLiteral("Broken %d"));
    EXPECT_EQ(EkxPluginException(QStringLiteral("x")).Message(), QStringLiteral("Broken %d"));
    ResetResStrings();
    EXPECT_EQ(LoadResString(KXPLG_ERR_PREF), QStringLiteral("kxPLUGIN ERROR: %s"));
    EXPECT_EQ(FindResString(QStringLiteral("KXPLG_ERR_CIRCREF")), KXPLG_ERR_CIRCREF);
    EXPECT_EQ(ResStringName(KXPLG_ERR_CIRCREF), QStringLiteral("KXPLG_ERR_CIRCREF"));
    EXPECT_EQ(LoadResString(KXPLG_ERR_CIRCREF), QStringLiteral("Cannot load plugin.\rCircular reference or plugin not found."));
    EXPECT_EQ(FindResString(QStringLiteral("nope")), kxTextCount);
}

TEST(Vocabulary, FileInfoIsAPlainValue)
{
    TkxFileInfo a;
    a.FileName = QStringLiteral("/p/a.bpl");
    a.Author = QStringLiteral("me");
    TkxFileInfoList list{a};
    TkxFileInfo b = a;
    b.Author = QStringLiteral("you");
    list[0].FileName = QStringLiteral("/q/a.bpl");
    EXPECT_EQ(a.Author, QStringLiteral("me"));
    EXPECT_EQ(a.FileName, QStringLiteral("/p/a.bpl"));
    EXPECT_EQ(a.PliginType, ptAutoDetect);
    EXPECT_EQ(a.Version, QStringLiteral("1.0"));
}
