/*
 * Keeps the library's message texts, each with a fixed name and a built-in wording that can be
 * replaced at run time. Two tables share the same index: a constant one with names and built-in
 * texts, and a changeable one, filled from it on first use, that LoadResString reads. Reads of the
 * current texts take a shared lock and changes an exclusive one, while name lookups touch only the
 * constant table and need no lock.
 */
#include "kxPluginConst.h"

#include <array>
#include <mutex>
#include <shared_mutex>

namespace kx {

namespace {

struct Entry {
    const char *name;
    const char16_t *text;
};

// A text's id is its row number here, so rows must stand in the order of the TkxTextId values; a
// row moved or left out gives the ids after it the wrong text. The %s marks are returned as they
// are, and filling them is left to the caller.
constexpr std::array<Entry, kxTextCount> kBuiltIn = {{
    {"KXPLG_ERR_PREF", u"kxPLUGIN ERROR: %s"},
    {"KXPLG_ERR_PLGINITIALIZED", u"Plugin is already initialized."},
    {"KXPLG_ERR_DEPEND_REQ", u"Plugin \"%s\" is required.\rCannot create \"%s\"."},
    {"KXPLG_ERR_CIRCREF", u"Cannot load plugin.\rCircular reference or plugin not found."},
    {"KXPLG_ERR_OPERNSUP", u"Operation is not supported for this plugin type."},
    {"KXPLG_ERR_FILENOTFOUND", u"File \"%s\" not found"},
    {"KXPLG_ERR_PLGBLANKFILENAME", u"File name is not specified. Cannot register plugin."},
    {"KXPLG_ERR_PLGDSGNMANDATORY", u"All plugins registered at design time are Mandatory."},
    {"KXPLG_ERR_PLGMGRNOTSPEC", u"Plugin Manager Instance not specified."},
    {"KXPLG_ERR_OLDCREATE", u"OldCreateOrder cannot be changed."},
    {"KXPLG_ERR_CMDNOTACTIVE", u"Command is not active. Cannot execute command."},
    {"KXPLG_ERR_SERIALCMD", u"Operation is not allowed for serialized command."},
    {"KXPLG_ERR_CONVERR_BOOL", u"%s : Cannot access to data as Boolean"},
    {"KXPLG_ERR_CONVERR_DT", u"%s : Cannot access to data as DataTime"},
    {"KXPLG_ERR_CONVERR_CURR", u"%s : Cannot access to data as Currency"},
    {"KXPLG_ERR_CONVERR_FLOAT", u"%s : Cannot access to data as Float"},
    {"KXPLG_ERR_CONVERR_INT", u"%s : Cannot access to data as Integer"},
    {"KXPLG_ERR_CONVERR_STR", u"%s : Cannot access to data as String"},
    {"KXPLG_ERR_CONVERR_VAR", u"%s : Cannot access to data as Variant"},
    {"KXPLG_ERR_CONVERR_OBJ", u"%s : Cannot access to data as TObject"},
    {"KXPLG_ERR_CONVERR_INTF", u"%s : Cannot access to data as IInterface"},
    {"KXPLG_ERR_NOCOLLECTIONINTF", u"ICollection interface not implemented by Collection"},
    {"KXPLG_ERR_NOCOLLECTIONITEMINTF", u"ICollectionItem interface not implemented by CollectionItem"},
    {"KXPLG_CFG_PLUGINLIST", u"Plug-in List:"},
    {"KXPLG_CFG_PLUGINNAME", u"Plug-in Name"},
    {"KXPLG_CFG_VERSION", u"Version"},
    {"KXPLG_CFG_AUTHOR", u"Author"},
    {"KXPLG_CFG_ADD", u"Add"},
    {"KXPLG_CFG_ADDHINT", u"Add Plug-in registration"},
    {"KXPLG_CFG_REMOVE", u"Remove"},
    {"KXPLG_CFG_REMOVEHINT", u"Remove Plug-in registration"},
    {"KXPLG_CFG_REMOVECONFIRM", u"Remove registration for \"%s\" plugin?"},
    {"KXPLG_CFG_READONLY", u"(Read Only)"},
    {"KXPLG_CFG_FILEREQUIRED", u"Cannot register plug-in. File name required."},
    {"KXPLG_CFG_ALREADYREGISTERED", u"Cannot register plug-in. Already registered."},
    {"KXPLG_CFG_FILENAMEBLANKS", u"Cannot register plug-in. The file name begins or ends with a blank or holds a "
                                 u"line break, which the store cannot keep."},
    {"KXPLG_CFG_NOSTORE", u"Cannot save the plug-in list: \"%s\" names no registry key or INI file."},
    {"KXPLG_PRM_BADTEXT", u"%s takes %s, not \"%s\"."},
    {"KXPLG_PRM_NOTEXT", u"%s takes %s, which cannot be given as text."},
    {"KXPLG_PRM_MISSING", u"No value for the required parameter %s (%s)."},
    {"KXPLG_PRM_KIND_BOOL", u"True or False"},
    {"KXPLG_PRM_KIND_DT", u"a date and time from the year 100 to 9999, such as %s"},
    {"KXPLG_PRM_KIND_INT", u"an integer from -2147483648 to 2147483647"},
    {"KXPLG_PRM_KIND_FLOAT", u"a number, such as %s"},
    {"KXPLG_PRM_KIND_TEXT", u"text"},
    {"KXPLG_PRM_KIND_DATA", u"an object"},
    {"KXPLG_PRM_KIND_INTF", u"an interface"},
    {"KXPLG_PRM_KIND_UNKNOWN", u"a value of no declared kind"},
}};

// The texts in force now, with the lock that guards them.
struct Table {
    std::shared_mutex lock;
    std::array<QString, kxTextCount> texts;
    Table() { Reset(); }
    // Takes no lock itself: the constructor runs before the table can be shared, and
    // ResetResStrings already holds the lock, which cannot be taken twice by one thread.
    void Reset()
    {
        for (int i = 0; i < kxTextCount; ++i)
            texts[i] = QString::fromUtf16(kBuiltIn[i].text);
    }
};

Table &Texts()
{
    // Built on the first call, and by one thread only even if several arrive together, so texts
    // can be loaded during static initialization too.
    static Table table;
    return table;
}

bool Valid(TkxTextId id)
{
    // kxTextCount itself is out of range, so the "not found" result of FindResString is rejected
    // here.
    return id >= 0 && id < kxTextCount;
}

} // namespace

QString LoadResString(TkxTextId id)
{
    if (!Valid(id))
        return QString();
    Table &t = Texts();
    std::shared_lock guard(t.lock);
    // The string is copied out before the lock is released, so a later SetResString does not
    // change what the caller holds.
    return t.texts[id];
}

void SetResString(TkxTextId id, const QString &text)
{
    if (!Valid(id))
        return;
    Table &t = Texts();
    std::unique_lock guard(t.lock);
    // An empty text is stored like any other and does not bring back the built-in one.
    t.texts[id] = text;
}

void ResetResStrings()
{
    Table &t = Texts();
    // Held over the whole refill, so no reader gets in while only some texts are back to their
    // built-in wording.
    std::unique_lock guard(t.lock);
    t.Reset();
}

QString ResStringName(TkxTextId id)
{
    return Valid(id) ? QString::fromLatin1(kBuiltIn[id].name) : QString();
}

TkxTextId FindResString(const QString &name)
{
    // The match is exact, including case. An unknown name gives kxTextCount, for which
    // LoadResString returns an empty string and SetResString does nothing.
    for (int i = 0; i < kxTextCount; ++i)
        if (name == QLatin1String(kBuiltIn[i].name))
            return TkxTextId(i);
    return kxTextCount;
}

} // namespace kx
