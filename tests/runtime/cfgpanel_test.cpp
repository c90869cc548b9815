// The configuration panel: published properties, layout, the list's rows, and the user's edits.

#include "cfgpanel_support.h"

#include "kxTypInfo.h"

#include <QHeaderView>

using namespace kx;
using kxtest::PanelTest;

namespace {

// Each column must already have a header item when this is called, since the item's text is read
// straight away.
QStringList Headers(const QTableWidget &list)
{
    QStringList out;
    for (int c = 0; c < list.columnCount(); ++c)
        out << list.horizontalHeaderItem(c)->text();
    return out;
}

QList<int> Widths(const QTableWidget &list)
{
    QList<int> out;
    for (int c = 0; c < list.columnCount(); ++c)
        out << list.columnWidth(c);
    return out;
}

} // namespace

// The properties object is made on its own, without a panel or a manager, so what is read first is
// what its constructor sets.
TEST(ConfigPanelProperties, PublishedPropertiesDefaultsAndStoredRules)
{
    TkxPSCPanelProperties props;
    QStringList names;
    for (const TPropInfo &p : GetPropList(&TkxPSCPanelProperties::staticMetaObject))
        names << p.Name;
    // Both the order and the spelling are compared, so renaming, moving or adding a published
    // property fails here.
    EXPECT_EQ(names, QStringList({"ButtonsAllign", "Caption", "Columns", "ShowCaption", "PluginManager",
                                  "IncludeFileName", "FlatButtons", "GridLines", "ShowStatus"}));
    // Caption and PluginManager are left out of this loop; the caption has a stored rule of its
    // own, checked below.
    for (const char *name : {"ButtonsAllign", "Columns", "ShowCaption", "IncludeFileName", "FlatButtons",
                             "GridLines", "ShowStatus"})
        EXPECT_TRUE(IsDefaultPropValue(&props, PropInfoOf(&props, name))) << name;
    EXPECT_EQ(GetPropValue(&props, "Columns").ToString(), "ctName,ctVersion,ctAuthor");
    EXPECT_EQ(GetPropValue(&props, "ButtonsAllign").ToString(), "baRight");

    const TPropInfo &caption = PropInfoOf(&props, "Caption");
    EXPECT_EQ(props.Caption(), "Plug-in List:");
    EXPECT_FALSE(IsStoredProp(&props, caption));
    props.SetCaption("  plug-in list:  ");  // trimmed, and compared with case
    EXPECT_EQ(props.Caption(), "plug-in list:");
    // After trimming, the new text differs from the default "Plug-in List:" only in the case of
    // two letters, and that is enough for it to count as stored.
    EXPECT_TRUE(IsStoredProp(&props, caption));

    // The name column is always there.
    SetPropValue(&props, "Columns", Variant(QStringLiteral("[ctVersion]")));
    EXPECT_EQ(props.Columns(), TkxCfgColumnType({ctName, ctVersion}));
    // The set is given directly here and as text above. Both ways have to end with ctName in it,
    // even when the caller passes no column at all.
    props.SetColumns({});
    EXPECT_EQ(props.Columns(), TkxCfgColumnType({ctName}));
}

// ReadOnly depends on the kind of store alone, while Add also needs a place to write to. The third
// case separates the two rules: a registry store without a location is editable, yet Add is
// disabled.
TEST_F(PanelTest, ReadOnlyStateCaptionAndAddRule)
{
    struct Case {
        TkxConfigType type;
        const char *location;
        bool readOnly;
        bool add;
    };
    const Case cases[] = {
        {cfgFolder, "", true, false},
        {cfgCustom, "x", true, false},
        {cfgRegistry, "", false, false},  // editable, but nowhere to add to
        {cfgRegistry, "HKEY_CURRENT_USER\\Software\\Test\\Plugins", false, true},
        {cfgIniFile, "store.ini", false, true},
    };
    Attach();
    for (const Case &c : cases) {
        UseStore(c.type, QString::fromLatin1(c.location));
        // UseStore writes to the manager's settings and not to the panel, so the test asks for the
        // new state itself before reading it.
        panel.UpdatePanelState();
        EXPECT_EQ(Props().ReadOnly(), c.readOnly) << int(c.type) << c.location;
        EXPECT_EQ(Props().CaptionLabel()->text(), c.readOnly ? "Plug-in List: (Read Only)" : "Plug-in List:");
        EXPECT_EQ(Props().BitBtnAdd()->isEnabled(), c.add) << int(c.type) << c.location;
    }
    // Without a manager the panel falls back to read-only, although the last case had left it
    // editable with Add enabled.
    Props().SetPluginManager(nullptr);
    EXPECT_TRUE(Props().ReadOnly());
    EXPECT_FALSE(Props().BitBtnAdd()->isEnabled());
}

TEST_F(PanelTest, LayoutFollowsTheClientRectangleInBothButtonLayouts)
{
    UseStore(cfgFolder, QString());
    Attach(464, 300);
    const QLabel *label = Props().CaptionLabel();
    EXPECT_EQ(label->geometry(), QRect(5, 3, 464 - 6, label->height()));
    // The label's height depends on the font, so the expected positions start from the measured
    // label and not from a fixed number.
    const int top = label->y() + label->height();
    // Buttons stacked at the right, glyph above text.
    EXPECT_EQ(List().geometry(), QRect(5, top, 464 - 64, 300 - top));
    // With a panel of 464 by 300 the list is 400 wide and ends at x 405. Remove then sits at x
    // 410, y 252, and Add at y 200, which leaves 4 pixels between the two 48-pixel buttons.
    EXPECT_EQ(Props().BitBtnRemove()->geometry(), QRect(5 + 400 + 5, 300 - 48, 48, 48));
    EXPECT_EQ(Props().BitBtnAdd()->geometry(), QRect(5 + 400 + 5, 300 - 48 - 52, 48, 48));
    EXPECT_EQ(Props().BitBtnAdd()->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(Props().BitBtnAdd()->text(), "Add");
    EXPECT_EQ(Props().BitBtnRemove()->toolTip(), "Remove Plug-in registration");
    // W = 400 with all three columns: name trunc(318 / 1.5), version 60, author the rest.
    EXPECT_EQ(Headers(List()), QStringList({"Plug-in Name", "Version", "Author"}));
    // The columns share 378 of the 400 pixels. Taking off 60 for the version leaves 318; the name
    // gets 212 of it and the author the remaining 106.
    EXPECT_EQ(Widths(List()), QList<int>({212, 60, 106}));

    // A row of buttons under the list, glyph left of text; the resize is followed.
    Props().SetButtonsAllign(baBottom);
    // Below the list the buttons take no width, so a panel 410 wide gives the same 400-pixel list
    // as before, and the column widths checked further down must not change.
    panel.resize(410, 240);
    EXPECT_EQ(List().geometry(), QRect(5, top, 400, 240 - top - 28));
    // The label's height cancels out: the list ends at 212 and the buttons start 4 pixels lower,
    // at 216, whatever the font. Remove is at x 330 and Add at x 250, 5 pixels apart.
    const int buttonsTop = top + 240 - top - 28 + 4;
    EXPECT_EQ(Props().BitBtnRemove()->geometry(), QRect(5 + 400 - 75, buttonsTop, 75, 25));
    EXPECT_EQ(Props().BitBtnAdd()->geometry(), QRect(5 + 400 - 75 - 80, buttonsTop, 75, 25));
    EXPECT_EQ(Props().BitBtnAdd()->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(Widths(List()), QList<int>({212, 60, 106}));

    Props().SetFlatButtons(true);
    EXPECT_TRUE(Props().BitBtnAdd()->autoRaise());
    Props().SetGridLines(true);
    EXPECT_TRUE(List().showGrid());

    // No buttons, no caption: the list takes the rectangle; the controls are only hidden.
    Props().SetButtonsAllign(baNone);
    Props().SetShowCaption(false);
    EXPECT_EQ(List().geometry(), QRect(5, 5, 400, 240 - 5));
    // The label and the buttons were created by the earlier layouts, so they still exist and can
    // be asked whether they are hidden. A panel that starts with baNone has no buttons at all, as
    // NoButtonsFromTheStartStillLoads shows.
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(Props().BitBtnAdd()->isHidden());
    EXPECT_TRUE(Props().ReadOnly());  // still computed from the store kind
}

TEST_F(PanelTest, ColumnSetsAndTheirWidths)
{
    struct Case {
        TkxCfgColumnType columns;
        QStringList headers;
        QList<int> widths;  // for a list 400 wide
    };
    // Every set shares 378 pixels. Name and author split them as 252 and 126, the version always
    // takes 60, and a name without an author takes all that is left: 378 - 60 = 318, or the full
    // 378.
    const Case cases[] = {
        {{ctName, ctAuthor}, {"Plug-in Name", "Author"}, {252, 126}},
        {{ctName, ctVersion}, {"Plug-in Name", "Version"}, {318, 60}},
        {{ctName}, {"Plug-in Name"}, {378}},
        {{ctName, ctVersion, ctAuthor}, {"Plug-in Name", "Version", "Author"}, {212, 60, 106}},
    };
    Module("spell.bpl");
    UseIni("[PLUGIN.spell]\nFileName=spell.bpl\nAuthor=Kex\nVersion=2.0\n");
    Props().SetButtonsAllign(baNone);
    // Without buttons the list is 10 pixels narrower than the panel, so a width of 410 gives the
    // 400 that the table of widths assumes.
    Attach(410, 200);
    for (const Case &c : cases) {
        // The columns change while the manager is attached, so the row has to be filled again for
        // each set without a new read being asked for by the test.
        Props().SetColumns(c.columns);
        EXPECT_EQ(Headers(List()), c.headers);
        EXPECT_EQ(Widths(List()), c.widths);
        // The cells follow their columns.
        for (int col = 1; col < List().columnCount(); ++col)
            EXPECT_EQ(List().item(0, col)->text(), c.headers[col] == "Author" ? "Kex" : "2.0");
    }
    // With the status column, it keeps its width and the others share the rest.
    Props().SetShowStatus(true);
    EXPECT_EQ(Headers(List()).last(), "Status");
    // The status column takes 160 of the 400, which leaves 240. Less 82 that is 158, split into
    // 105 for the name and 53 for the author; with 60 and 160 the sum is again 378.
    EXPECT_EQ(Widths(List()), QList<int>({int((240 - 82) / 1.5), 60, 158 - int(158 / 1.5), 160}));
}

TEST_F(PanelTest, RowsShowTheStoredRegistrations)
{
    Module("spell.bpl");
    Module("bare.bpl");
    Module("core.bpl");
    // Each section covers one variation: a disabled entry, an empty description, a mandatory
    // entry, and an entry whose module file was never written.
    UseIni("[PLUGIN.spell]\nFileName=spell.bpl\nDescription=Spell checker\nEnabled=0\n"
           "[PLUGIN.bare]\nFileName=bare.bpl\nDescription=\n"
           "[PLUGIN.core]\nFileName=core.bpl\nDescription=Core\nMandatory=1\n"
           "[PLUGIN.gone]\nFileName=gone.bpl\n");
    Attach();
    // The entry whose module is missing is not listed without the status column.
    EXPECT_EQ(Captions(), QStringList({"Spell checker (spell.bpl)", "bare.bpl", "Core (core.bpl)"}));
    EXPECT_EQ(List().item(0, 0)->checkState(), Qt::Unchecked);
    // This section has no Enabled value, and a missing value counts as enabled.
    EXPECT_EQ(List().item(1, 0)->checkState(), Qt::Checked);
    // The mandatory row has the lock mark and a bold font.
    EXPECT_FALSE(List().item(2, 0)->font().bold() == List().item(1, 0)->font().bold());
    EXPECT_TRUE(List().item(2, 0)->font().bold());
    // Column 2 is the author cell, so the bold font belongs to the whole row and not just to its
    // name.
    EXPECT_TRUE(List().item(2, 2)->font().bold());
    // QIcon has no comparison of its own, so both marks are rendered at the same size and compared
    // as images.
    const QImage lock = List().item(2, 0)->icon().pixmap(16, 16).toImage();
    const QImage blank = List().item(1, 0)->icon().pixmap(16, 16).toImage();
    EXPECT_NE(lock, blank);
    // The first row is selected; the list is unchanged.
    EXPECT_EQ(List().currentRow(), 0);
    EXPECT_TRUE(List().item(0, 0)->isSelected());
    // Filling the list sets check states too, and that must not be taken for an edit by the user.
    EXPECT_FALSE(Props().ListChanged());

    Props().SetIncludeFileName(false);
    // An entry without a description keeps its file name as the caption even when file names are
    // switched off, since the row would otherwise have no text.
    EXPECT_EQ(Captions(), QStringList({"Spell checker", "bare.bpl", "Core"}));
}

// The edit path runs from the key press through the list widget to the entry in FileInfo, then to
// the ListChanged flag and the change event. A mandatory entry has to come out of it unchanged,
// with no event.
TEST_F(PanelTest, CheckBoxesChangeEntriesAndMandatoryRowsSnapBack)
{
    Module("spell.bpl");
    Module("core.bpl");
    UseIni("[PLUGIN.spell]\nFileName=spell.bpl\n[PLUGIN.core]\nFileName=core.bpl\nMandatory=1\n");
    Attach();
    QList<QObject *> senders;
    QStringList changed;
    panel.SetOnRegistrationChange([&](TObject *Sender, const TkxFileInfo &entry) {
        senders << Sender;
        changed << entry.FileName;
    });
    ToggleRow(0);
    EXPECT_EQ(List().item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(Props().FileInfo()[0].Enabled);
    EXPECT_TRUE(Props().ListChanged());
    // The event names the panel as its sender, not the properties object that holds the list.
    EXPECT_EQ(senders, QList<QObject *>({&panel}));
    // The store holds the bare name "spell.bpl", but the loaded entry carries it with the plugin
    // folder in front.
    EXPECT_EQ(changed, QStringList({plugins.File("spell.bpl")}));

    ToggleRow(1);
    EXPECT_EQ(List().item(1, 0)->checkState(), Qt::Checked);
    EXPECT_TRUE(Props().FileInfo()[1].Enabled);
    EXPECT_EQ(changed.size(), 1);  // nothing changed
    // ToggleRow also selects its row, so row 1 is current here. Remove follows the current row and
    // becomes available again as soon as row 0 is selected.
    EXPECT_FALSE(Props().BitBtnRemove()->isEnabled());  // a mandatory row cannot be removed
    SelectRow(0);
    EXPECT_TRUE(Props().BitBtnRemove()->isEnabled());
}

// Add checks the name after the dialog closes and before it touches the list. A refusal shows one
// error box, fires no event and leaves FileInfo as it was.
TEST_F(PanelTest, AddRefusesDuplicatesAndEmptyNamesAndShowsANewRowAtOnce)
{
    Module("spell.bpl");
    Module("tool.bpl");
    UseIni("[PLUGIN.spell]\nFileName=spell.bpl\n[PLUGIN.tool]\nFileName=tool.bpl\n");
    Attach();
    TRecordingDialogLayer layer;
    QList<TkxFileInfo> added;
    panel.SetOnRegistrationAdded([&](TObject *Sender, const TkxFileInfo &entry) {
        EXPECT_EQ(Sender, &panel);
        added << entry;
    });
    // Remove tool.bpl without saving: it still counts as registered.
    SelectRow(1);
    layer.MessageAnswers = {mrYes};
    QTest::mouseClick(Props().BitBtnRemove(), Qt::LeftButton);

    const QString alreadyRegistered = "kxPLUGIN ERROR: Cannot register plug-in. Already registered.";
    // Only the file name counts, without its folder and without regard to case, so
    // "/other/SPELL.BPL" collides with spell.bpl. A name of blanks and a path that ends in a slash
    // both leave no file name.
    const std::pair<QString, QString> refused[] = {
        {"/other/SPELL.BPL", alreadyRegistered},
        {"Tool.bpl", alreadyRegistered},
        {"   ", "kxPLUGIN ERROR: Cannot register plug-in. File name required."},
        {"/some/folder/", "kxPLUGIN ERROR: Cannot register plug-in. File name required."},
    };
    for (const auto &[name, error] : refused) {
        layer.Calls.clear();
        layer.DialogAnswers = {TypeAndOk(name)};
        QTest::mouseClick(Props().BitBtnAdd(), Qt::LeftButton);
        // The first call is the registration dialog and the second the error box. The list of
        // calls is emptied in each round so that these positions hold.
        ASSERT_EQ(layer.Calls.size(), 2) << qPrintable(name);
        EXPECT_EQ(layer.Calls[1].Kind, "MessageDlg");
        EXPECT_EQ(layer.Calls[1].Type, mtError);
        EXPECT_EQ(layer.Calls[1].Text, error);
    }
    // The removed tool.bpl is still one of the two entries; it is only marked as deleted.
    EXPECT_EQ(Props().FileInfo().size(), 2);
    EXPECT_TRUE(added.isEmpty());

    // Cancel adds nothing.
    layer.DialogAnswers = {[](QDialog &) { return int(mrCancel); }};
    QTest::mouseClick(Props().BitBtnAdd(), Qt::LeftButton);
    EXPECT_EQ(Props().FileInfo().size(), 2);

    Module("new.bpl");
    // The description and the author of the new entry come from this file, which lies beside the
    // module and shares its base name.
    kxtest::WriteFile(plugins.File("new.plg"),
                      "<configuration><plugin><description>New one</description><author>me</author></plugin></configuration>");
    Props().SetColumns({ctName});  // the columns are recreated
    layer.DialogAnswers = {TypeAndOk("new.bpl")};
    QTest::mouseClick(Props().BitBtnAdd(), Qt::LeftButton);
    ASSERT_EQ(added.size(), 1);
    const TkxFileInfo &entry = Props().FileInfo().last();
    // The name stays as it was typed, whereas entries loaded from the store carry the plugin
    // folder.
    EXPECT_EQ(entry.FileName, "new.bpl");
    EXPECT_EQ(entry.Description, "New one");
    EXPECT_EQ(entry.Author, "me");
    EXPECT_EQ(entry.PliginType, ptPackage);
    EXPECT_TRUE(entry.Enabled);
    EXPECT_FALSE(entry.Mandatory || entry.Registered || entry.DesignTimePlugin || entry.Deleted);
    // The event is handed the entry with its description and author already filled in, equal to
    // the one kept in the list.
    EXPECT_EQ(added[0], entry);
    EXPECT_TRUE(Props().ListChanged());
    // The new row shows at once, selected, in italics.
    ASSERT_EQ(List().rowCount(), 3);
    EXPECT_EQ(List().item(2, 0)->text(), "New one (new.bpl)");
    EXPECT_TRUE(List().item(2, 0)->font().italic());
    EXPECT_EQ(List().currentRow(), 2);
    // The dialog started in the default plugin folder.
    EXPECT_EQ(layer.Calls.last().Kind, "ShowModal");
}

TEST_F(PanelTest, AddRefusesNamesTheStoreWouldGiveBackChanged)
{
    // Each is a module file of its own; the stores trim what they read, and an INI file turns a
    // line break into a blank, so each would come back as another module's name.
    const struct {
        const char *name;
        bool chosen;  // picked in the file dialog rather than typed
    } names[] = {
        {" spell.bpl", false},
        {"spell.bpl ", false},
        {"spell.bpl\t", true},
        {"spe\nll.bpl", true},
        {"spe\rll.bpl", true},
    };
    UseIni("");
    Attach();
    TRecordingDialogLayer layer;
    for (const auto &c : names) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(name.toStdString());
        // The module exists under exactly this name, so the refusal comes from the name itself and
        // not from a missing file.
        Module(name);
        layer.Calls.clear();
        if (c.chosen) {
            layer.FileAnswers = {plugins.File(name)};
            layer.DialogAnswers = {[](QDialog &d) {
                // The click opens the file dialog from inside the registration dialog, which is
                // then accepted with the chosen path.
                QTest::mouseClick(static_cast<TfrmNewRegistration &>(d).btnFileOpen, Qt::LeftButton);
                return int(mrOk);
            }};
        } else {
            layer.DialogAnswers = {TypeAndOk(name)};
        }
        QTest::mouseClick(Props().BitBtnAdd(), Qt::LeftButton);
        // A chosen name adds the file dialog to the recorded calls, hence three in place of two;
        // the error box is the last in both cases.
        ASSERT_EQ(layer.Calls.size(), c.chosen ? 3 : 2);
        EXPECT_EQ(layer.Calls.last().Type, mtError);
        EXPECT_EQ(layer.Calls.last().Text,
                  "kxPLUGIN ERROR: Cannot register plug-in. The file name begins or ends with a blank or holds a line "
                  "break, which the store cannot keep.");
        EXPECT_TRUE(Props().FileInfo().isEmpty());
        EXPECT_FALSE(Props().ListChanged());
    }
}

// Remove asks in a fixed order: first the deleting handler, which may veto, then the user. The
// entry is marked and the deleted event fired only if both agree. Three clicks walk through veto,
// No and Yes.
TEST_F(PanelTest, RemoveAsksTheHandlerThenTheUser)
{
    Module("My Tool.bpl");
    // The section name has no blank but the file name does. A blank inside the name is kept,
    // unlike one at either end.
    UseIni("[PLUGIN.MyTool]\nFileName=My Tool.bpl\n");
    Attach();
    TRecordingDialogLayer layer;
    bool allow = false;
    int deleted = 0;
    panel.SetOnRegistrationDeleting([&](TObject *Sender, const TkxFileInfo &, bool &aAllow) {
        EXPECT_EQ(Sender, &panel);
        EXPECT_TRUE(aAllow);
        aAllow = allow;
    });
    panel.SetOnRegistrationDeleted([&](TObject *, const TkxFileInfo &entry) {
        EXPECT_TRUE(entry.Deleted);
        ++deleted;
    });
    // Attach has already selected the first row, so Remove has a target without a call to
    // SelectRow.
    QTest::mouseClick(Props().BitBtnRemove(), Qt::LeftButton);  // vetoed: nobody is asked
    EXPECT_TRUE(layer.Calls.isEmpty());
    allow = true;
    layer.MessageAnswers = {mrNo, mrYes};
    QTest::mouseClick(Props().BitBtnRemove(), Qt::LeftButton);
    // This is the only call so far, since the vetoed click recorded none. The answers are used in
    // order: No for this click, Yes for the next.
    ASSERT_EQ(layer.Calls.size(), 1);
    EXPECT_EQ(layer.Calls[0].Text, "Remove registration for \"My Tool.bpl\" plugin?");
    EXPECT_EQ(layer.Calls[0].Type, mtConfirmation);
    EXPECT_EQ(layer.Calls[0].Buttons, mbYesNo);
    EXPECT_FALSE(Props().FileInfo()[0].Deleted);
    QTest::mouseClick(Props().BitBtnRemove(), Qt::LeftButton);
    EXPECT_TRUE(Props().FileInfo()[0].Deleted);
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(Props().ListChanged());
    // The row stays, struck through and without a check box to change, until the next read.
    ASSERT_EQ(List().rowCount(), 1);
    EXPECT_TRUE(List().item(0, 0)->font().strikeOut());
    EXPECT_FALSE(List().item(0, 0)->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(Props().BitBtnRemove()->isEnabled());
    // Nothing was saved, so the section is still in the store. Reading it again brings the entry
    // back without its mark and resets the changed flag.
    panel.Refresh();
    EXPECT_FALSE(Props().FileInfo()[0].Deleted);
    EXPECT_FALSE(Props().ListChanged());
}

namespace {

// Answers message boxes like TRecordingDialogLayer, after running `BeforeAnswer` (what else
// runs while a real message box waits for the user).
class BusyDialogLayer : public TRecordingDialogLayer {
public:
    std::function<void()> BeforeAnswer;
    // The hook runs before the base class records the call and gives its answer. Whatever it does
    // to the panel therefore happens after Remove has picked its entry and before it learns the
    // user's choice.
    int MessageDlg(QWidget *parent, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) override
    {
        // Calling an empty std::function throws, and the case that reads again in the handler
        // leaves this one unset.
        if (BeforeAnswer)
            BeforeAnswer();
        return TRecordingDialogLayer::MessageDlg(parent, text, type, buttons);
    }
};

} // namespace

TEST_F(PanelTest, RemoveMarksTheChosenEntryWhenTheListIsReadAgainMeanwhile)
{
    const struct {
        const char *name;
        bool inHandler;       // read again by OnRegistrationDeleting, or while the user is asked
        const char *erased;   // the section erased from the store before reading it again
        const char *deleted;  // the entry marked deleted afterwards ("" for none)
    } cases[] = {
        {"HandlerReadsAgain", true, "PLUGIN.a", "b.bpl"},
        {"ReadAgainWhileAsked", false, "PLUGIN.a", "b.bpl"},
        {"ChosenEntryGoneFromTheStore", false, "PLUGIN.b", ""},
    };
    for (const char *name : {"a.bpl", "b.bpl", "c.bpl"})
        Module(QString::fromLatin1(name));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UseIni("[PLUGIN.a]\nFileName=a.bpl\n[PLUGIN.b]\nFileName=b.bpl\n[PLUGIN.c]\nFileName=c.bpl\n");
        Attach();
        // Later rounds attach the same manager again, so the rewritten store is read explicitly to
        // start from three entries without marks.
        panel.Refresh();
        const auto readAgain = [&] {
            TIniFile(plugins.File("store.ini")).EraseSection(QString::fromLatin1(c.erased));
            panel.Refresh();
        };
        BusyDialogLayer layer;
        layer.MessageAnswers = {mrYes};
        if (c.inHandler)
            panel.SetOnRegistrationDeleting([&](TObject *, const TkxFileInfo &entry, bool &) {
                readAgain();
                EXPECT_EQ(ExtractFileName(entry.FileName), "b.bpl");  // still the chosen entry
            });
        else
            layer.BeforeAnswer = readAgain;
        SelectRow(1);
        QTest::mouseClick(Props().BitBtnRemove(), Qt::LeftButton);
        // The handler refers to variables of this round and must be taken off before they go out
        // of scope.
        panel.SetOnRegistrationDeleting({});
        ASSERT_EQ(Props().FileInfo().size(), 2);
        for (const TkxFileInfo &entry : Props().FileInfo())
            EXPECT_EQ(entry.Deleted, ExtractFileName(entry.FileName) == QLatin1String(c.deleted))
                << entry.FileName.toStdString();
    }
}

TEST_F(PanelTest, NoButtonsFromTheStartStillLoads)
{
    Module("spell.bpl");
    UseIni("[PLUGIN.spell]\nFileName=spell.bpl\n");
    // The alignment is set before the panel is attached, so no layout with buttons ever runs. Both
    // pointers stay null, and the code that works out the button states has to cope with that
    // while loading.
    Props().SetButtonsAllign(baNone);
    Attach();
    EXPECT_EQ(List().rowCount(), 1);
    EXPECT_EQ(Props().BitBtnAdd(), nullptr);
    EXPECT_EQ(Props().BitBtnRemove(), nullptr);
    EXPECT_FALSE(Props().GetButtonStateAdd());
}

TEST_F(PanelTest, DestroyingTheManagerClearsThePanel)
{
    Module("spell.bpl");
    UseIni("[PLUGIN.spell]\nFileName=spell.bpl\n");
    // The test needs a manager it can destroy while the panel lives on. Attach is not used at
    // first because it would set the fixture's own manager.
    auto other = std::make_unique<TkxPluginManager>();
    other->PluginInitSettings()->SetDefaultPluginLocation(plugins.Path());
    other->PluginInitSettings()->SetConfigType(cfgIniFile);
    other->PluginInitSettings()->SetConfigLocation("store.ini");
    panel.show();
    Props().SetPluginManager(other.get());
    EXPECT_EQ(List().rowCount(), 1);
    TRecordingDialogLayer layer;
    // Gone while Add's dialog is open: nothing is added.
    layer.DialogAnswers = {[&](QDialog &d) {
        other.reset();
        return TypeAndOk("new.bpl")(d);
    }};
    Props().BtnAddClick();
    EXPECT_EQ(Props().PluginManager(), nullptr);
    EXPECT_EQ(List().rowCount(), 0);
    EXPECT_TRUE(Props().ReadOnly());
    EXPECT_TRUE(Props().FileInfo().isEmpty());
    EXPECT_FALSE(Props().ListChanged());
    // Gone before: Add asks nothing and adds nothing.
    layer.Calls.clear();
    layer.DialogAnswers = {TypeAndOk("spell.bpl")};
    // Add is disabled without a manager, so a mouse click would do nothing. The direct call
    // reaches the method's own check.
    Props().BtnAddClick();
    EXPECT_TRUE(layer.Calls.isEmpty());
    EXPECT_TRUE(Props().FileInfo().isEmpty());
    EXPECT_FALSE(Props().ListChanged());
    // And a panel may go first.
    Attach();
    // Here the order is reversed: the manager outlives the panel and must not reach for it when it
    // is destroyed with the fixture.
    auto early = std::make_unique<TkxPluginConfigPanel>();
    early->Properties()->SetPluginManager(&manager);
    early.reset();
}

TEST_F(PanelTest, AssignCopiesRectangleCaptionShowCaptionAndManager)
{
    Attach();
    TkxPSCPanelProperties source;
    source.SetClientRect(QRect(0, 0, 300, 150));
    source.SetCaption("Extensions:");
    source.SetShowCaption(false);
    source.SetButtonsAllign(baNone);
    source.SetPluginManager(nullptr);
    // The values are copied into the panel's own properties object; the source is not adopted. The
    // alignment shows this, as baNone in the source leaves the panel at baRight.
    panel.SetProperties(&source);
    EXPECT_EQ(Props().ClientRect(), QRect(0, 0, 300, 150));
    EXPECT_EQ(Props().Caption(), "Extensions:");
    EXPECT_FALSE(Props().ShowCaption());
    EXPECT_EQ(Props().PluginManager(), nullptr);
    EXPECT_EQ(Props().ButtonsAllign(), baRight);  // not copied
}
