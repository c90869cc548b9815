// Loads the two modules built beside it and runs the package plugin's command; uses the
// library's collections through their interfaces, as code across a module boundary does.
#include <kxInterfacedCollection.h>
#include <kxPluginCommand.h>
#include <kxPluginManager.h>

#include <QCoreApplication>

#include <cstdio>

namespace {

// A collection of the consumer's own, reached only through ICollection: an optimiser that sees the
// one implementation calls the library's functions (and its adjusting thunks) directly.
class TNotes : public kx::TInterfacedCollection {
public:
    TNotes() : kx::TInterfacedCollection(&kx::TInterfacedCollectionItem::staticMetaObject, &MakeNote) {}
    static kx::TCollectionItem *MakeNote(kx::TCollection *collection) { return new kx::TInterfacedCollectionItem(collection); }
};

int UseThroughInterfaces(kx::ICollection &notes)
{
    int sum = 0;
    for (int i = 0; i < 100; ++i) {
        kx::ICollectionItem *note = notes.Add();
        note->SetDisplayName(QStringLiteral("note"));
        sum += note->GetIndex() + note->GetID() + notes.GetCount();
    }
    notes.BeginUpdate();
    notes.Delete(0);
    notes.Insert(0)->SetIndex(1);
    notes.EndUpdate();
    sum += notes.FindItemID(5) ? 1 : 0;
    sum += notes.GetItem(0)->GetCollection() == &notes ? 1 : 0;
    notes.Clear();
    return notes.GetCount() == 0 ? sum : -1;
}

kx::TCollectionItem *MakeItem(kx::TCollection *collection)
{
    return new kx::TInterfacedCollectionItem(collection);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TNotes notes;
    if (UseThroughInterfaces(notes) <= 0)
        return 1;
    // The library's class itself, derived from by nobody: its every entry, and the thunks that
    // adjust an interface pointer to it, come from the library.
    kx::TInterfacedCollection plain(&kx::TInterfacedCollectionItem::staticMetaObject, &MakeItem);
    if (UseThroughInterfaces(plain) <= 0 || plain.GetOwner() || plain.Owner() || plain.AddRef() != -1 ||
        plain.Release() != -1)
        return 1;
    kx::TkxPluginManager manager;
    manager.PluginInitSettings()->SetPluginInitMode(kx::pimRegisterAndLoad);
    const QString dir = QCoreApplication::applicationDirPath() + "/";
    manager.RegisteredPlugins()->Add()->SetFileName(dir + "Echo.bpl");
    manager.RegisteredPlugins()->Add()->SetFileName(dir + "EchoLib.dll");
    manager.Loaded();
    kx::TkxPluginCommand *echo = manager.FindCommand("Echo", true);
    if (!echo || manager.GetLoadedPluginList(true)->Count() != 2)
        return 1;
    echo->GetParameters()->ParameterByName("In")->SetAsString("round trip");
    echo->Execute();
    const QString out = echo->GetParameters()->ParameterByName("Out")->GetAsString();
    std::printf("%s\n", qPrintable(out));
    return out == "round trip" ? 0 : 1;
}
