// The design-time package against the design-services double: what Register() registers and in
// which order, the MainMenu editor's filtering, and the commands editor's double-click.

#include "kxDesignServices.h"
#include "kxPluginCommand.h"
#include "kxPluginManager.h"
#include "kxPluginPropEdit.h"
#include "kxPluginReg.h"
#include "kxTestSupport.h"

#include "kxMenus.h"
#include "kxPlugin.h"

#include <QListWidget>
#include <QTest>

using namespace kx;
using namespace kxtest;

namespace {

// Each case gets its own services and package, so Calls holds the log of a single Register() run.
// Comparing the whole list checks the order of the registrations as well as their presence.
TEST(DesignPackage, RegisterAddsAWizardPerInstalledPersonality)
{
    struct Case {
        QStringList personalities;
        QList<TkxPSWizardType> wizards;
    };
    // The second case lists C++Builder first but expects the Delphi wizard first, so the wizard
    // order is fixed by the package and not by PersonalityList. The third holds only an unknown
    // personality: it gets no wizard, yet the module, components and property editors must still
    // be registered.
    const Case cases[] = {
        {{CBuilderPersonality}, {wtCBuilder}},
        {{CBuilderPersonality, DelphiPersonality}, {wtDelphi, wtCBuilder}},
        {{QStringLiteral("Other.Personality")}, {}},
    };
    for (const Case &c : cases) {
        TkxRecordingDesignServices services;
        services.PersonalityList = c.personalities;
        TkxDesignPackage package;
        package.Register(services);
        QStringList expected = {"RegisterCustomModule TkxPlugin",
                                "RegisterComponents Kex Moor: TkxPluginManager,TkxPluginConfigPanel"};
        // The wizards sit between the components and the property editors. With two personalities
        // the log has 2 + 2 + 2 = 6 entries, with the unknown one 4.
        for (int i = 0; i < c.wizards.size(); ++i)
            expected << "AddProjectWizard";
        expected << "RegisterPropertyEditor TkxPluginCommandsProperty" << "RegisterPropertyEditor TkxMenuLinkComponentProperty";
        EXPECT_EQ(services.Calls, expected);
        // The log entry reads the same for both kinds of wizard, so their types have to be taken
        // from the registered objects.
        QList<TkxPSWizardType> types;
        for (TkxPSWizard *w : services.Wizards)
            types << w->WizardType();
        EXPECT_EQ(types, c.wizards);
        // This must stop the test when it fails, because the lines below index both entries.
        ASSERT_EQ(services.PropertyEditors.size(), 2);
        EXPECT_EQ(services.PropertyEditors[0].PropertyType, "TkxPluginCommands");
        // The commands editor is bound to its property type alone. The second editor is registered
        // for the very general type TComponent and is therefore narrowed by both class and
        // property name.
        EXPECT_TRUE(services.PropertyEditors[0].ComponentClass.isEmpty());
        EXPECT_TRUE(services.PropertyEditors[0].PropertyName.isEmpty());
        EXPECT_EQ(services.PropertyEditors[1].PropertyType, "TComponent");
        EXPECT_EQ(services.PropertyEditors[1].ComponentClass, "TkxMenuSettings");
        EXPECT_EQ(services.PropertyEditors[1].PropertyName, "MainMenu");
    }
    // A class has one static meta object, so comparing addresses is enough to identify the editor
    // class.
    EXPECT_EQ(TkxPluginCommandsProperty::GetEditorClass(), &TkxPluginCommandsEditor::staticMetaObject);
}

// The form owns five named components, of which only the main menu and the popup menu may be
// offered. The plain component, the plugin manager and the menu item without a menu must be left
// out.
TEST(DesignPackage, MainMenuEditorOffersOnlyMenusAnAdapterServes)
{
    TComponent form;
    form.setObjectName(QStringLiteral("MainForm"));
    (new TMainMenu(&form))->SetName(QStringLiteral("MainMenu1"));
    (new TComponent(&form))->SetName(QStringLiteral("Helper"));
    (new TkxPluginManager(&form))->SetName(QStringLiteral("PluginManager1"));
    (new TPopupMenu(&form))->SetName(QStringLiteral("PopupMenu1"));
    (new TMenuItem(&form))->SetName(QStringLiteral("LooseItem"));
    TkxRecordingFormDesigner designer(&form);
    TkxRecordingDesignServices services;
    services.Designer = &designer;

    TkxMenuLinkComponentProperty editor(services);
    QStringList offered;
    editor.GetValues([&](const QString &name) { offered << name; });
    EXPECT_EQ(offered, QStringList({"MainMenu1", "PopupMenu1"}));

    // Without a designer nothing is offered.
    services.Designer = nullptr;
    // The callback only appends, so names from the first run would otherwise remain. The same
    // editor object is used again, which means GetValues() has to look up the designer on each
    // call and not keep it from construction.
    offered.clear();
    editor.GetValues([&](const QString &name) { offered << name; });
    EXPECT_TRUE(offered.isEmpty());
}

// Gives each test a plugin with five commands and services that point to the fixture's own
// designer. That designer starts without a root; a test assigns a new value into the same object,
// so the pointer in services stays valid.
class CommandsEditor : public ::testing::Test {
protected:
    void SetUp() override
    {
        plugin = TkxPlugin::Create<TkxPlugin>(nullptr);
        plugin->SetName(QStringLiteral("pmUserPlugin"));
        // Indexes 0 and 2 are named, while 1, 3 and 4 stay blank so that the fallback to the index
        // can be tested.
        for (const char *name : {"Open", "", "Save", "", ""})
            plugin->GetCommands()->Add()->SetName(QLatin1String(name));
        services.Designer = &designer;
    }
    void TearDown() override { plugin->Free(); }

    // The single click comes first so that the row is selected, since the editor acts on the
    // selection. visualItemRect() answers in viewport coordinates, hence the events go to the
    // viewport and not to the list itself.
    void DoubleClickRow(TkxPluginCommandsEditor &editor, int row)
    {
        QListWidget *list = editor.ListView;
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    TkxPlugin *plugin = nullptr;
    TkxRecordingDesignServices services;
    TkxRecordingFormDesigner designer{nullptr};
};

TEST_F(CommandsEditor, DoubleClickCreatesOrShowsTheHandler)
{
    designer = TkxRecordingFormDesigner(plugin);
    // Items(2) gets its handler before the editor is used. The designer logs this call too, so the
    // log is cleared afterwards to keep it out of the expected list.
    designer.SetMethod(plugin->GetCommands()->Items(2), QStringLiteral("OnExecute"), QStringLiteral("SaveHandler"));
    designer.Calls.clear();
    TkxPluginCommandsEditor editor(nullptr, services, plugin->GetCommands());
    editor.resize(300, 200);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    ASSERT_EQ(editor.ListView->count(), 5);
    EXPECT_EQ(editor.ListView->item(0)->text(), "0 - Open");
    EXPECT_EQ(editor.ListView->item(3)->text(), "3 - TkxPluginCommand");

    // Nothing selected: nothing happens.
    editor.DoDblClick();
    EXPECT_TRUE(designer.Calls.isEmpty());

    DoubleClickRow(editor, 0); // a named command without handler
    DoubleClickRow(editor, 3); // an unnamed one: its index names it
    DoubleClickRow(editor, 2); // a handler exists: shown, not created
    DoubleClickRow(editor, 0); // the handler made before is shown again
    // A new handler is named from the plugin name, "Commands", the command's name or index, and
    // "Execute": row 0 gives pmUserPluginCommandsOpenExecute, row 3 gives
    // pmUserPluginCommands3Execute. Creating one logs four calls, showing an existing one only
    // ShowMethod and Modified.
    EXPECT_EQ(designer.Calls,
              QStringList({"CreateMethod pmUserPluginCommandsOpenExecute TkxCommandExecuteEvent",
                           "SetMethod OnExecute=pmUserPluginCommandsOpenExecute",
                           "ShowMethod pmUserPluginCommandsOpenExecute", "Modified",
                           "CreateMethod pmUserPluginCommands3Execute TkxCommandExecuteEvent",
                           "SetMethod OnExecute=pmUserPluginCommands3Execute", "ShowMethod pmUserPluginCommands3Execute",
                           "Modified", "ShowMethod SaveHandler", "Modified", "ShowMethod pmUserPluginCommandsOpenExecute",
                           "Modified"}));

    // Without a form designer for the current module nothing happens.
    services.Designer = nullptr;
    designer.Calls.clear();
    // Row 1 has no handler yet, so with a designer this double-click would log a creation.
    DoubleClickRow(editor, 1);
    EXPECT_TRUE(designer.Calls.isEmpty());
}

} // namespace
