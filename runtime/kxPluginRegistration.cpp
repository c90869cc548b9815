// Registrations: data, queries and the dependency check. Loading lives in kxPluginLoading.cpp.

#include "kxPluginRegistration.h"

#include "kxApplication.h"
#include "kxPlugin.h"
#include "kxPluginExceptions.h"
#include "kxPluginManager.h"

namespace kx {

namespace {
// The slash belongs to the mark, so cutting off the mark's length leaves the bare name:
// "{DEFAULT}/a.dll" becomes "a.dll", appended to a folder that must end in a separator.
const QString kDefaultFolderMark = QStringLiteral("{DEFAULT}/");

[[noreturn]] void NotSupported()
{
    throw EkxPluginException(LoadResString(KXPLG_ERR_OPERNSUP));
}
} // namespace

// ---- TkxPluginRegistration --------------------------------------------------------------------

TkxPluginRegistration::TkxPluginRegistration(TCollection *collection) : TCollectionItem(collection)
{
    // Announces the new registration to the manager at once, before a file name or ID has been
    // set.
    Changed();
}

TkxPluginRegistration::~TkxPluginRegistration()
{
    // Destructors are noexcept by default, so an exception from UnLoadPlugin that got out of here
    // would end the process.
    try {
        UnLoadPlugin();
    } catch (...) {
        // A destructor cannot report; the plugin's own OnError already saw the failure.
    }
}

// Folder and name are trimmed separately, which also removes blanks after the last separator:
// "plugins/ a.DLL" is stored as "plugins/a.DLL". The extension, in any case, picks ptLibrary for
// .dll and ptPackage for everything else, and that type decides which plugin pointer
// GetPluginLoaded looks at.
void TkxPluginRegistration::SetFileName(const QString &value)
{
    const QString folder = Trim(ExtractFilePath(value));
    const QString name = Trim(ExtractFileName(value));
    FFileName = folder + name;
    FPluginType = ExtractFileExt(name).compare(QLatin1String(".dll"), Qt::CaseInsensitive) == 0 ? ptLibrary
                                                                                               : ptPackage;
}

void TkxPluginRegistration::SetMandatory(bool value)
{
    // Must precede the designer check, so that writing false over false raises no error there.
    if (value == fMandatory)
        return;
    TkxPluginManager *manager = GetPluginManager();
    if (manager && manager->ComponentState().Contains(csDesigning) && !value)
        throw EkxPluginRegistrationException(LoadResString(KXPLG_ERR_PLGDSGNMANDATORY));
    fMandatory = value;
}

QString TkxPluginRegistration::Name() const
{
    // The fallback drops only the extension and keeps the folder: "plugins/a.dll" gives
    // "plugins/a".
    return FName.isEmpty() ? ChangeFileExt(FFileName, QString()) : FName;
}

QString TkxPluginRegistration::PluginVersion() const
{
    // A loaded plugin's own answer wins; the stored text serves when nothing is loaded or the
    // plugin reports an empty version. PluginAuthor follows the same order.
    if (IkxPlugin *plugin = GetPluginLoaded() ? PluginIntf() : nullptr) {
        const QString v = FPlugin ? FPlugin->Version() : plugin->GetVersion();
        if (!v.isEmpty())
            return v;
    }
    return fPluginVersion;
}

QString TkxPluginRegistration::PluginAuthor() const
{
    if (IkxPlugin *plugin = GetPluginLoaded() ? PluginIntf() : nullptr) {
        const QString a = FPlugin ? FPlugin->Author() : plugin->GetAuthor();
        if (!a.isEmpty())
            return a;
    }
    return fPluginAuthor;
}

void TkxPluginRegistration::SetModuleInfo(const QString &aPluginID, const QString &aSubSystemID,
                                          const QString &aDescription, const QString &aClassName)
{
    FPluginID = aPluginID;
    FSubSystemID = aSubSystemID;
    FDescription = aDescription;
    FClassName = aClassName;
    // The ID is a key of the collection's index, so the index has to be dropped whenever the ID
    // changes, and before Changed() lets the manager react. Otherwise RegistrationByID would go on
    // answering for the old ID.
    if (auto *regs = qobject_cast<TkxPluginRegistrations *>(Collection()))
        regs->InvalidateIndex();
    Changed();
}

void TkxPluginRegistration::Changed()
{
    if (TkxPluginManager *manager = GetPluginManager())
        manager->RefreshPluginDirectory(this);
}

QStringList TkxPluginRegistration::PluginDependencies() const
{
    QStringList names;
    // SkipEmptyParts removes only parts of zero length; a part made of blanks is caught after
    // trimming. "a.bpl ;; b.bpl; " gives "a.bpl" and "b.bpl".
    for (const QString &part : fPluginDependency.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString name = Trim(part);
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

void TkxPluginRegistration::MarkDesignTime()
{
    // Writes the field directly and so bypasses the designer check in SetMandatory.
    fMandatory = true;
    fDesignTimePlugin = true;
}

bool TkxPluginRegistration::GetPluginLoaded() const
{
    switch (FPluginType) {
    case ptPackage: return FPlugin != nullptr;
    case ptLibrary: return FPluginAsInterface != nullptr;
    default: return false;
    }
}

IkxPlugin *TkxPluginRegistration::PluginIntf() const
{
    if (FPlugin)
        return FPlugin;
    return FPluginAsInterface;
}

TkxPluginState TkxPluginRegistration::GetPluginState() const
{
    // Guarantees that the pointer matching FPluginType is set, so the next line can use it without
    // a test.
    if (!GetPluginLoaded())
        return psUnknown;
    return FPluginType == ptPackage ? FPlugin->PluginState() : FPluginAsInterface->GetPluginState();
}

TkxPluginManager *TkxPluginRegistration::GetPluginManager() const
{
    auto *regs = qobject_cast<TkxPluginRegistrations *>(Collection());
    return regs ? regs->PluginManager() : nullptr;
}

// For packages only; a library registration raises an error, and iGetPluginEx does the reverse.
// The right kind that is not loaded gives null in both.
TkxPlugin *TkxPluginRegistration::GetPluginEx() const
{
    if (FPluginType != ptPackage)
        NotSupported();
    return FPlugin;
}

void TkxPluginRegistration::iGetPluginEx(IkxPlugin *&aPlugin) const
{
    if (FPluginType != ptLibrary)
        NotSupported();
    aPlugin = FPluginAsInterface;
}

QString TkxPluginRegistration::GetFullFileName() const
{
    if (FFileName.isEmpty())
        return QString();
    TkxPluginManager *manager = GetPluginManager();
    // "{DEFAULT}/name" lets a store name the default plugin folder without knowing it.
    if (StartsText(kDefaultFolderMark, FFileName)) {
        const QString folder = manager ? manager->PluginInitSettings()->GetDefaultPluginLocation()
                                       : Application().ExeFolder();
        return folder + FFileName.mid(kDefaultFolderMark.size());
    }
    // The order matters: the default-folder mark is itself a folder part, so it has to be handled
    // before this test. A name with any other folder, even a relative one, is returned unchanged,
    // and only a bare name gets the default plugin folder or, failing that, the program's folder.
    if (!ExtractFilePath(FFileName).isEmpty())
        return FFileName;
    if (manager) {
        const QString folder = ExtractFilePath(manager->PluginInitSettings()->DefaultPluginLocation());
        if (!folder.isEmpty())
            return folder + FFileName;
    }
    return Application().ExeFolder() + FFileName;
}

// Stops at the first dependency that is unregistered or not loaded and names it in aMissing. An
// exception also gives false but leaves aMissing empty, so callers must go by the result and not
// by the text. Without dependencies the answer is true.
bool TkxPluginRegistration::CheckPluginDependency(QString &aMissing) const
{
    aMissing.clear();
    try {
        auto *regs = qobject_cast<TkxPluginRegistrations *>(Collection());
        for (const QString &name : PluginDependencies()) {
            TkxPluginRegistration *required = regs ? regs->RegistrationByFileName(name) : nullptr;
            if (!required || !required->GetPluginLoaded()) {
                aMissing = name;
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

QString TkxPluginRegistration::GetDisplayName() const
{
    const QString name = Name();
    return name.isEmpty() ? TCollectionItem::GetDisplayName() : name;
}

// Only clears the pointers and unloads nothing. Afterwards GetPluginLoaded is false and
// GetPluginState gives psUnknown.
void TkxPluginRegistration::ForgetPlugin()
{
    FPlugin = nullptr;
    FPluginAsInterface = nullptr;
}

void TkxPluginRegistration::AssignTo(TPersistent *dest)
{
    if (auto *target = qobject_cast<TkxPluginRegistration *>(dest)) {
        target->fAutoLoadPlugin = fAutoLoadPlugin;
        target->fEnabled = fEnabled;
        target->SetFileName(FFileName);
        target->fMandatory = fMandatory;
        target->FName = FName;
        // Must follow SetFileName, which derives a type from the extension; the source's type is
        // the one to keep. The plugin pointers are not copied, so the target does not become
        // loaded through an assignment.
        target->FPluginType = FPluginType;
        target->fPluginVersion = fPluginVersion;
        target->fPluginAuthor = fPluginAuthor;
        target->fModuleSha256 = fModuleSha256;
        target->fDesignTimePlugin = fDesignTimePlugin;
        return;
    }
    TCollectionItem::AssignTo(dest);
}

// ---- TkxPluginRegistrations -------------------------------------------------------------------

namespace {
// Generations of the registrations' identifier indexes; never repeated in the process.
std::atomic<std::uint64_t> g_indexGenerations{0};

// Relaxed order is enough, because the atomic increment alone makes each number unique. The first
// number is 1, which leaves 0 free to mean no generation.
std::uint64_t NextIndexGeneration()
{
    return g_indexGenerations.fetch_add(1, std::memory_order_relaxed) + 1;
}

#ifndef KX_STATIC_RUNTIME
// A thread's last identifier lookup: a sender names the same target again and again. (Not in a
// module's own runtime copy: a thread-local object with a destructor would keep the module
// mapped until the thread ends.) Its 40 bytes are in the static thread-local block, reached
// without a call; a program that loads the runtime later has that much to spare there.
struct LookupMemo {
    // 0 belongs to no index, so a thread's first lookup always misses the memo.
    std::uint64_t generation = 0;
    // Holding the string keeps its buffer alive, which is what makes the pointer comparison in
    // RegistrationByID valid: no other text can occupy that address meanwhile.
    QString id;
    TkxPluginRegistration *reg = nullptr;
};
constinit thread_local LookupMemo t_lookupMemo __attribute__((tls_model("initial-exec")));
#endif
} // namespace

// Each collection starts with its own generation, so a memo left by a destroyed collection cannot
// match a new one, even at the same address.
TkxPluginRegistrations::TkxPluginRegistrations(TkxPluginManager *aPluginManager)
    : TCollection(&TkxPluginRegistration::staticMetaObject, &TCollection::MakeItem<TkxPluginRegistration>),
      FPluginManager(aPluginManager),
      m_byIdGeneration(NextIndexGeneration())
{
    SetPropName(QStringLiteral("RegisteredPlugins"));
}

TkxPluginRegistrations::~TkxPluginRegistrations()
{
    // Items unload their plugins when destroyed and find the manager through this collection; that
    // cast would fail once the base destructor is running.
    Clear();
}

TkxPluginRegistration *TkxPluginRegistrations::Add()
{
    return static_cast<TkxPluginRegistration *>(TCollection::Add());
}

TkxPluginRegistration *TkxPluginRegistrations::Items(int Index) const
{
    // Returns null outside the range, unlike TkxPluginParameters::Items, which raises an error.
    if (Index < 0 || Index >= Count())
        return nullptr;
    return static_cast<TkxPluginRegistration *>(TCollection::Items(Index));
}

TkxPluginRegistration *TkxPluginRegistrations::FindItemID(int ID) const
{
    return static_cast<TkxPluginRegistration *>(TCollection::FindItemID(ID));
}

std::unique_ptr<TStringList> TkxPluginRegistrations::GetList() const
{
    auto list = std::make_unique<TStringList>();
    for (int i = 0; i < Count(); ++i) {
        const TkxPluginRegistration *reg = Items(i);
        list->Add(reg->PluginID() + QLatin1Char('=') + reg->Description());
    }
    return list;
}

// Folders are ignored on both sides: "x/a.dll" finds a registration for "y/A.dll". With several
// matches the first in the collection wins.
TkxPluginRegistration *TkxPluginRegistrations::RegistrationByFileName(const QString &aFileName) const
{
    const QString name = ExtractFileName(aFileName);
    for (int i = 0; i < Count(); ++i) {
        TkxPluginRegistration *reg = Items(i);
        if (AnsiSameText(ExtractFileName(reg->FileName()), name))
            return reg;
    }
    return nullptr;
}

// Nothing is rebuilt here; the next LookUpID does that under the same lock. The new generation
// makes every thread's memo miss, so no removed registration is returned from one.
void TkxPluginRegistrations::InvalidateIndex() const
{
    std::lock_guard guard(m_byIdLock);
    m_byIdValid = false;
    m_byIdGeneration.store(NextIndexGeneration(), std::memory_order_release);
}

TkxPluginRegistration *TkxPluginRegistrations::RegistrationByID(const QString &aPluginID) const
{
#ifdef KX_STATIC_RUNTIME
    return LookUpID(aPluginID);
#else
    LookupMemo &memo = t_lookupMemo;
    // Read before the lookup on purpose. If the index is invalidated in between, the result is
    // stored under the old generation and is never used again.
    const std::uint64_t generation = m_byIdGeneration.load(std::memory_order_acquire);
    // The same text as last time is usually the same string: its characters are then not compared.
    if (memo.generation == generation &&
        ((memo.id.constData() == aPluginID.constData() && memo.id.size() == aPluginID.size()) || memo.id == aPluginID))
        return memo.reg;
    TkxPluginRegistration *reg = LookUpID(aPluginID);
    memo.generation = generation;
    memo.id = aPluginID;
    // A failed lookup is remembered as null too, and is dropped with the next generation.
    memo.reg = reg;
    return reg;
#endif
}

TkxPluginRegistration *TkxPluginRegistrations::LookUpID(const QString &aPluginID) const
{
    std::lock_guard guard(m_byIdLock);
    if (!m_byIdValid) {
        m_byId.clear();
        m_byExactId.clear();
        // Runs backwards because insert replaces an existing key, so the first registration wins.
        // With "Abc" at 0 and "abc" at 1, key "abc" first maps to 1 and then to 0.
        for (int i = Count() - 1; i >= 0; --i) {
            TkxPluginRegistration *reg = Items(i);
            m_byId.insert(reg->PluginID().toCaseFolded(), reg);
        }
        // Filled from the folded map and not from the collection, so both maps agree on
        // duplicates: in that example "abc" is absent here and falls through to registration 0.
        for (TkxPluginRegistration *reg : std::as_const(m_byId))
            m_byExactId.insert(reg->PluginID(), reg);
        m_byIdValid = true;
    }
    // An exactly spelled ID is found without folding its case; other spellings take the second
    // lookup.
    if (TkxPluginRegistration *reg = m_byExactId.value(aPluginID, nullptr))
        return reg;
    return m_byId.value(aPluginID.toCaseFolded(), nullptr);
}

TPersistent *TkxPluginRegistrations::GetOwner() const
{
    return FPluginManager;
}

void TkxPluginRegistrations::Update(TCollectionItem *item)
{
    // Comes first so that a lookup made during the refresh below rebuilds the index from the
    // current items.
    InvalidateIndex();
    // An item added or changed is refreshed on its own; one just removed is no longer in the
    // list, which makes the directory rebuild everything.
    if (FPluginManager)
        FPluginManager->RefreshPluginDirectory(qobject_cast<TkxPluginRegistration *>(item));
}

// ---- TkxRequiredPlugin(s) ---------------------------------------------------------------------

QString TkxRequiredPlugin::GetDisplayName() const
{
    // The most readable text available wins: description, then file name, then the base class's
    // name.
    if (!FDescription.isEmpty())
        return FDescription;
    if (!FPluginFileName.isEmpty())
        return FPluginFileName;
    return TCollectionItem::GetDisplayName();
}

void TkxRequiredPlugin::AssignTo(TPersistent *dest)
{
    if (auto *target = qobject_cast<TkxRequiredPlugin *>(dest)) {
        target->FDescription = FDescription;
        target->FPluginFileName = FPluginFileName;
        target->FPluginID = FPluginID;
        target->FSubSystemID = FSubSystemID;
        return;
    }
    TCollectionItem::AssignTo(dest);
}

TkxRequiredPlugins::TkxRequiredPlugins(TkxPlugin *aPlugin)
    : TCollection(&TkxRequiredPlugin::staticMetaObject, &TCollection::MakeItem<TkxRequiredPlugin>), FPlugin(aPlugin)
{
    SetPropName(QStringLiteral("RequiredPlugins"));
}

TkxRequiredPlugins::~TkxRequiredPlugins()
{
    // Empties the collection while it is still a TkxRequiredPlugins, before the base destructor
    // takes over.
    Clear();
}

TPersistent *TkxRequiredPlugins::GetOwner() const
{
    return FPlugin;
}

} // namespace kx
