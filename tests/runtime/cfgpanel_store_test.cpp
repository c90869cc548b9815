// The configuration panel writing its list into registry and INI stores, and the status column.

#include "cfgpanel_support.h"

#include "kxPluginLoadMonitor.h"

#include <QDir>
#include <QFile>

using namespace kx;
using kxtest::PanelTest;

namespace {

// The tests fill a store, attach the panel, change its list through the button handlers with
// scripted dialog answers, and call SavePluginList. Results are then read straight from the
// registry or INI file, and often once more through the panel after a Refresh, so that writing and
// reading are checked separately. Changes stay pending in the panel until a save succeeds. The
// status tests let the manager load its modules before the panel is attached, and the last test
// asks for the status without a panel. This helper returns an empty array if the file cannot be
// opened.
QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(PanelTest, RegistryRoundTrip)
{
    Module("My Tool.bpl");
    Module("spell.bpl");
    Module("core.bpl");
    Module("lib.dll");
    UseStore(cfgRegistry, kRegistryLocation);
    // This key holds an absolute path while the next ones hold bare names; both forms must lead to
    // the module in the plugin folder.
    WriteKey("PLUGIN.MyTool", {{"FileName", plugins.File("My Tool.bpl")}});
    // An installer's own key name: updated in place, and deleted with its entry.
    WriteKey("PLUGIN.Speller", {{"FileName", "spell.bpl"}, {"Description", "Spell checker"}});
    WriteKey("PLUGIN.core", {{"FileName", "core.bpl"}, {"Mandatory", 1}, {"Author", "kept"}});
    // A design-time registration: listed, never written.
    TkxPluginRegistration *design = manager.RegisteredPlugins()->Add();
    design->SetFileName(plugins.File("lib.dll"));
    design->SetMandatory(false);
    Attach();
    ASSERT_EQ(List().rowCount(), 4);
    TRecordingDialogLayer layer;
    // One answer for each of the three BtnRemoveClick calls below.
    layer.MessageAnswers = {mrYes, mrYes, mrYes};
    // Remove My Tool, disable spell, remove the mandatory and the design-time entry by code.
    SelectRow(0);
    Props().BtnRemoveClick();
    // Row numbers are still those from before the removal: spell stays row 1, core row 2 and
    // lib.dll row 3.
    ToggleRow(1);
    SelectRow(2);
    Props().BtnRemoveClick();
    SelectRow(3);
    EXPECT_FALSE(Props().BitBtnRemove()->isEnabled());  // would change nothing
    // The direct call bypasses the disabled button. The mandatory and the design-time entry must
    // survive it, as the key list and the captions below show.
    Props().BtnRemoveClick();
    Module("new.bpl");
    layer.DialogAnswers = {[](QDialog &d) {
        auto &dialog = static_cast<TfrmNewRegistration &>(d);
        // The file name has to come first: setting it fills the other fields with defaults, which
        // would overwrite a type or description set earlier.
        dialog.SetFileName("new.bpl");
        dialog.SetPluginType(ptLibrary);
        dialog.SetDescription("New");
        return int(mrOk);
    }};
    Props().BtnAddClick();
    Props().SavePluginList();
    EXPECT_FALSE(Props().ListChanged());

    // My Tool's key is gone, Speller keeps the installer's key name although its file is
    // spell.bpl, and the added entry gets a key made from its file name without the extension.
    EXPECT_EQ(RegistryKeys(), QStringList({"PLUGIN.Speller", "PLUGIN.core", "PLUGIN.new"}));
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Test\\Plugins\\PLUGIN.Speller"));
    EXPECT_EQ(reg.ReadInteger("Enabled"), 0);
    // The key had no such value before: saving a changed entry also writes the values it lacked,
    // here with their defaults.
    EXPECT_EQ(reg.ReadInteger("Mandatory"), 0);
    EXPECT_EQ(reg.ReadString("FileName"), "spell.bpl");  // as the installer wrote it
    EXPECT_EQ(reg.ReadString("PluginType"), "auto");
    EXPECT_EQ(reg.ReadString("Version"), "1.0");
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Test\\Plugins\\PLUGIN.core"));
    EXPECT_EQ(reg.ReadString("Author"), "kept");
    // A rewritten entry gains a PluginType, as Speller did, so its absence shows that the refused
    // removal did not cause core's key to be written.
    EXPECT_FALSE(reg.ValueExists("PluginType"));  // untouched
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Test\\Plugins\\PLUGIN.new"));
    EXPECT_EQ(reg.ReadString("PluginType"), "dll");
    EXPECT_EQ(reg.ReadInteger("Enabled"), 1);  // a module without .plg file comes enabled

    // Refresh reads the store again. Stored entries come first and the design-time one last, so
    // New is listed before lib.dll.
    panel.Refresh();
    EXPECT_EQ(Captions(), QStringList({"Spell checker (spell.bpl)", "core.bpl (core.bpl)", "New (new.bpl)", "lib.dll"}));
    EXPECT_EQ(List().item(0, 0)->checkState(), Qt::Unchecked);
}

TEST_F(PanelTest, IniRoundTripKeepsOtherContentAndCreatesAMissingFile)
{
    Module("spell.bpl");
    Module("spell.dll");
    UseIni("; written by the installer\n[Window]\nWidth=5\n[PLUGIN.spell]\nFileName=spell.bpl\n");
    Attach();
    TRecordingDialogLayer layer;
    // Same name, other extension: its own section, the first one stays.
    layer.DialogAnswers = {TypeAndOk("spell.dll")};
    QTest::mouseClick(Props().BitBtnAdd(), Qt::LeftButton);
    ASSERT_EQ(Props().FileInfo().size(), 2);
    Props().SavePluginList();
    const QByteArray text = ReadAll(plugins.File("store.ini"));
    // Comparing the raw bytes also covers the comment line, which the INI reader would not report.
    EXPECT_TRUE(text.startsWith("; written by the installer\n[Window]\nWidth=5\n")) << text.constData();
    TIniFile ini(plugins.File("store.ini"));
    // Both file names give PLUGIN.spell; as that section is taken by spell.bpl, the second entry
    // gets the suffix _2.
    EXPECT_EQ(ini.ReadSections(), QStringList({"Window", "PLUGIN.spell", "PLUGIN.spell_2"}));
    EXPECT_EQ(ini.ReadString("PLUGIN.spell", "FileName", ""), "spell.bpl");
    EXPECT_EQ(ini.ReadString("PLUGIN.spell_2", "FileName", ""), "spell.dll");
    panel.Refresh();
    EXPECT_EQ(Captions(), QStringList({"spell.bpl (spell.bpl)", "spell.dll (spell.dll)"}));

    // Removing one deletes only its own section.
    SelectRow(0);
    layer.MessageAnswers = {mrYes};
    QTest::mouseClick(Props().BitBtnRemove(), Qt::LeftButton);
    Props().SavePluginList();
    // The remaining section keeps its suffix even though the plain name is free again.
    EXPECT_EQ(TIniFile(plugins.File("store.ini")).ReadSections(), QStringList({"Window", "PLUGIN.spell_2"}));

    // A store file that does not exist yet is created by the first registration saved.
    QFile::remove(plugins.File("store.ini"));
    // Reading a missing store gives an empty list and no error.
    panel.Refresh();
    EXPECT_EQ(List().rowCount(), 0);
    layer.DialogAnswers = {TypeAndOk("spell.bpl")};
    QTest::mouseClick(Props().BitBtnAdd(), Qt::LeftButton);
    Props().SavePluginList();
    panel.Refresh();
    EXPECT_EQ(Captions(), QStringList({"spell.bpl (spell.bpl)"}));
}

// A store that travels with its application names its modules relative to the plugin folder:
// saving keeps each entry's own text while it names the same module.
TEST_F(PanelTest, SavingKeepsTheStoresOwnFileNames)
{
    // A folder outside the plugin folder, so that this module can only be named by its full path.
    kxtest::TempFolder elsewhere;
    const QString absolute = elsewhere.File("abs.bpl");
    kxtest::WriteFile(absolute, "module");
    Module("spell.bpl");
    Module("sub/tool.bpl");
    Module("calc.bpl");
    // Four ways to name a module: a bare name, a path below the plugin folder, the {DEFAULT}
    // prefix and an absolute path.
    const QStringList stored = {"spell.bpl", "sub/tool.bpl", "{DEFAULT}/calc.bpl", absolute};
    QByteArray ini;
    for (int i = 0; i < stored.size(); ++i) {
        ini += "[PLUGIN." + QByteArray::number(i) + "]\nFileName=" + stored[i].toUtf8() + "\n";
        // The registry gets the same entries now, ready for the second pass of the loop below.
        WriteKey(QStringLiteral("PLUGIN.%1").arg(i), {{"FileName", stored[i]}});
    }
    for (const TkxConfigType type : {cfgIniFile, cfgRegistry}) {
        SCOPED_TRACE(int(type));
        if (type == cfgIniFile)
            UseIni(ini);
        else
            UseStore(cfgRegistry, kRegistryLocation);
        Attach();
        // In the second pass the panel has already shown the INI store; Refresh makes it read the
        // one just chosen.
        panel.Refresh();
        ASSERT_EQ(List().rowCount(), stored.size());
        // Every row is changed, because an unchanged entry may be left unwritten and would then
        // keep its text without proving anything.
        for (int row = 0; row < stored.size(); ++row)
            ToggleRow(row);
        Props().SavePluginList();
        for (int i = 0; i < stored.size(); ++i) {
            const QString key = QStringLiteral("PLUGIN.%1").arg(i);
            if (type == cfgIniFile) {
                const TIniFile file(plugins.File("store.ini"));
                EXPECT_EQ(file.ReadString(key, "FileName", ""), stored[i]);
                // The default is 1 and the store had no Enabled value, so 0 shows that this entry
                // really was written.
                EXPECT_EQ(file.ReadInteger(key, "Enabled", 1), 0);
            } else {
                TRegistry reg(HKEY_CURRENT_USER);
                ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Test\\Plugins\\" + key));
                EXPECT_EQ(reg.ReadString("FileName"), stored[i]);
                EXPECT_EQ(reg.ReadInteger("Enabled"), 0);
            }
        }
        // Read again, every entry names the module it named before.
        panel.Refresh();
        // The stored texts differ in form, but the panel resolves them to full paths:
        // {DEFAULT}/calc.bpl becomes calc.bpl in the plugin folder. cleanPath evens out
        // differences in spelling before the comparison.
        const QStringList meant = {plugins.File("spell.bpl"), plugins.File("sub/tool.bpl"), plugins.File("calc.bpl"), absolute};
        ASSERT_EQ(Props().FileInfo().size(), meant.size());
        for (int i = 0; i < meant.size(); ++i)
            EXPECT_EQ(QDir::cleanPath(Props().FileInfo()[i].FileName), QDir::cleanPath(meant[i]));
    }
}

TEST_F(PanelTest, NothingIsWrittenWithoutAUsableLocation)
{
    Module("spell.bpl");
    // The empty store only serves to get one pending entry into the list. It is deleted before the
    // failing saves, so that the file listing further down would show any store written by
    // mistake.
    UseIni("");
    Attach();
    TRecordingDialogLayer layer;
    layer.DialogAnswers = {TypeAndOk("spell.bpl")};
    Props().BtnAddClick();
    ASSERT_TRUE(Props().ListChanged());
    QFile::remove(plugins.File("store.ini"));
    // The registry is kept in a file here; if that file does not exist after a refused save, no
    // key was written.
    const QString hive = TRegistry::HiveFile(HKEY_CURRENT_USER);
    // A location that names no store: the host learns that nothing was saved, and the user's
    // changes stay pending.
    const QPair<TkxConfigType, const char *> noStore[] = {
        {cfgRegistry, ""}, {cfgRegistry, "HKEY_CLASSES_ROOT\\Software\\Test"}, {cfgIniFile, "  "}};
    for (const auto &[type, location] : noStore) {
        UseStore(type, QString::fromLatin1(location));
        // The message quotes the location unchanged, so the blank one appears with its two spaces.
        // All three rounds use the same pending entry, which a failed save must therefore keep.
        EXPECT_EQ(kxtest::MessageOf<EkxPluginException>([&] { Props().SavePluginList(); }),
                  QStringLiteral("kxPLUGIN ERROR: Cannot save the plug-in list: \"%1\" names no registry key or INI file.")
                      .arg(QLatin1String(location)));
        EXPECT_TRUE(Props().ListChanged()) << location;
        EXPECT_FALSE(QFile::exists(hive)) << location;
    }
    // With a folder as the source there is no list to write: the call returns without an error and
    // the folder still holds only the module.
    UseStore(cfgFolder, QString());
    Props().SavePluginList();
    EXPECT_EQ(QDir(plugins.Path()).entryList(QDir::Files), QStringList({"spell.bpl"}));
    // Without a manager there are no settings to take a location from, and the error says so
    // instead of quoting one.
    Props().SetPluginManager(nullptr);
    EXPECT_EQ(kxtest::MessageOf<EkxPluginException>([&] { Props().SavePluginList(); }),
              "kxPLUGIN ERROR: Plugin Manager Instance not specified.");
}

TEST_F(PanelTest, KeyNamesCannotLeadElsewhere)
{
    UseStore(cfgRegistry, kRegistryLocation);
    Attach();
    TRecordingDialogLayer layer;
    // A backslash is an ordinary character in a Linux file name, but it separates keys in a
    // registry path.
    Module("a\\b [x].bpl");
    layer.DialogAnswers = {TypeAndOk("a\\b [x].bpl")};
    Props().BtnAddClick();
    Props().SavePluginList();
    // The backslash becomes an underscore, the space and the opening bracket together leave one,
    // and the closing bracket leaves the last. The result is a single key directly below the
    // store's location.
    EXPECT_EQ(RegistryKeys(), QStringList({"PLUGIN.a_b_x_"}));
}

TEST_F(PanelTest, AStoreThatCannotBeWrittenRaises)
{
    Module("spell.bpl");
    // A regular file stands where a folder is needed, so creating the store fails whatever rights
    // the test runs with.
    kxtest::WriteFile(plugins.File("blocker"), "a file where the store's folder should be");
    UseStore(cfgIniFile, plugins.File("blocker/store.ini"));
    Attach();
    TRecordingDialogLayer layer;
    layer.DialogAnswers = {TypeAndOk("spell.bpl")};
    Props().BtnAddClick();
    EXPECT_THROW(Props().SavePluginList(), std::exception);
    EXPECT_TRUE(Props().ListChanged());  // nothing claims success
}

// ---- the status column ------------------------------------------------------------------------

TEST_F(PanelTest, StatusColumnTellsWhyEachPluginIsAsItIs)
{
    for (const char *name : {"Base.bpl", "Hello.bpl"})
        QFile::copy(QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/") + name, plugins.File(name));
    QFile::copy(QStringLiteral(KX_FIXTURE_DIR "/Throwing.bpl"), plugins.File("Throwing.bpl"));
    Module("off.bpl");
    // The section order fixes the rows checked below: Base 0, Hello 1, Throwing 2, off 3 and gone
    // 4. No file is created for gone.bpl.
    UseIni("[PLUGIN.Base]\nFileName=Base.bpl\n[PLUGIN.Hello]\nFileName=Hello.bpl\n"
           "[PLUGIN.Throwing]\nFileName=Throwing.bpl\n[PLUGIN.off]\nFileName=off.bpl\nEnabled=0\n"
           "[PLUGIN.gone]\nFileName=gone.bpl\nDescription=Gone\n");
    manager.SetUnregisterDelay(0);
    manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);
    manager.PluginInitSettings()->SetIgnorePluginLoadError(true);
    QStringList hostErrors;
    // Set before the monitor is attached, so the check after loading shows that the monitor does
    // not displace a handler already in place.
    manager.OnError = [&](TObject *, const std::exception &, const QString &text, bool &) { hostErrors << text; };
    TkxPluginLoadMonitor::Attach(&manager);
    manager.Loaded();
    EXPECT_FALSE(hostErrors.isEmpty());  // the host's own handler still runs

    Props().SetShowStatus(true);
    Attach(700, 250);
    // The module appears after the manager has loaded its list and is added only in the panel. The
    // manager does not know it, hence "not registered" in row 5.
    Module("later.bpl");
    TRecordingDialogLayer layer;
    layer.DialogAnswers = {TypeAndOk("later.bpl")};
    Props().BtnAddClick();
    ASSERT_EQ(List().rowCount(), 6);
    QStringList status;
    for (int r = 0; r < List().rowCount(); ++r)
        status << List().item(r, 3)->text();
    // The time in brackets comes from the attached monitor; the pin test below runs without one
    // and expects a plain "loaded". The length varies, so only the start and the end of the text
    // are compared.
    EXPECT_TRUE(status[0].startsWith("loaded (")) << qPrintable(status[0]);
    EXPECT_TRUE(status[1].endsWith(" ms)")) << qPrintable(status[1]);
    EXPECT_EQ(status[2], "failed: the plugin cannot start up here");
    EXPECT_EQ(status[3], "disabled");
    EXPECT_EQ(status[4], "module missing");
    EXPECT_EQ(status[5], "not registered");
    // Zero is accepted, as a load can take less than a millisecond.
    EXPECT_GE(Props().GetPluginStatus(0).LoadMilliseconds, 0);

    // The missing module's entry can be removed, and the removal is saved.
    SelectRow(4);
    EXPECT_TRUE(Props().BitBtnRemove()->isEnabled());
    layer.MessageAnswers = {mrYes};
    QTest::mouseClick(Props().BitBtnRemove(), Qt::LeftButton);
    Props().SavePluginList();
    EXPECT_FALSE(TIniFile(plugins.File("store.ini")).SectionExists("PLUGIN.gone"));
}

TEST_F(PanelTest, StatusColumnShowsPinnedModulesAndPinMismatches)
{
    for (const char *name : {"Base.bpl", "Hello.bpl", "Calc.dll"})
        QFile::copy(QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/") + name, plugins.File(name));
    const QString basePin = kxModuleSha256(plugins.File("Base.bpl"));
    // A well-formed hash of another module: Hello's pin can be read but does not match its file.
    const QString wrongPin = kxModuleSha256(plugins.File("Calc.dll"));
    UseIni("[PLUGIN.Base]\nFileName=Base.bpl\nSha256=" + basePin.toLatin1() +
           "\n[PLUGIN.Hello]\nFileName=Hello.bpl\nSha256=" + wrongPin.toLatin1() +
           "\n[PLUGIN.Calc]\nFileName=Calc.dll\nPluginType=dll\n");
    manager.SetUnregisterDelay(0);
    manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);
    manager.PluginInitSettings()->SetIgnorePluginLoadError(true);
    // No load monitor is attached here, so the pin states must come from the manager itself.
    manager.Loaded();

    Props().SetShowStatus(true);
    Attach(700, 250);
    ASSERT_EQ(List().rowCount(), 3);
    EXPECT_TRUE(List().item(0, 3)->text().startsWith("loaded")) << qPrintable(List().item(0, 3)->text());
    EXPECT_TRUE(List().item(0, 3)->text().endsWith(", pinned")) << qPrintable(List().item(0, 3)->text());
    EXPECT_EQ(List().item(1, 3)->text(), "pin mismatch");
    // The row shows only a short text; the details, including the expected hash, are in Error.
    EXPECT_TRUE(Props().GetPluginStatus(1).Error.contains(wrongPin));
    EXPECT_EQ(List().item(2, 3)->text(), "loaded");  // not pinned
    EXPECT_TRUE(panel.grab().save(QStringLiteral(KX_SCREENSHOT_DIR "/cfgpanel_status_pins.png")));

    // Saving the list keeps the pins in the store.
    ToggleRow(2);
    Props().SavePluginList();
    const TIniFile ini(plugins.File("store.ini"));
    EXPECT_EQ(ini.ReadString("PLUGIN.Base", "Sha256", QString()), basePin);
    EXPECT_EQ(ini.ReadString("PLUGIN.Hello", "Sha256", QString()), wrongPin);
    EXPECT_FALSE(ini.ValueExists("PLUGIN.Calc", "Sha256"));
}

TEST(PluginStatus, WithoutMonitorOrManager)
{
    kxtest::TempFolder plugins;
    kxtest::WriteFile(plugins.File("x.bpl"), "module");
    TkxFileInfo entry;
    entry.FileName = plugins.File("x.bpl");
    // Without a manager nothing can be registered, although the module file exists.
    EXPECT_EQ(kxGetPluginStatus(nullptr, entry).Text(), "not registered");
    TkxPluginManager manager;
    manager.PluginInitSettings()->SetDefaultPluginLocation(plugins.Path());
    manager.RegisteredPlugins()->Add()->SetFileName(entry.FileName);
    // The entry is registered, but nothing has asked the manager to load it.
    EXPECT_EQ(kxGetPluginStatus(&manager, entry).Text(), "not loaded");
    // An event-log line naming the module (as a whole name) explains a failure.
    manager.GetPluginEventLog()->Add(QString(), "Library /p/xx.bpl could not be loaded: no");
    // The text x.bpl also occurs inside xx.bpl; a plain substring search would wrongly report a
    // failure here.
    EXPECT_EQ(kxGetPluginStatus(&manager, entry).Text(), "not loaded");
    manager.GetPluginEventLog()->Add(QString(), "Library " + entry.FileName + " could not be loaded: bad ELF");
    // The whole log line is used as the reason after "failed: ".
    EXPECT_EQ(kxGetPluginStatus(&manager, entry).Text(), "failed: Library " + entry.FileName +
                                                             " could not be loaded: bad ELF");
    manager.RegisteredPlugins()->Items(0)->SetEnabled(false);
    // Being disabled takes precedence over the failure that is still in the log.
    EXPECT_EQ(kxGetPluginStatus(&manager, entry).Text(), "disabled");
    entry.FileName = "y.bpl";  // a bare name lies in the default plugin folder
    // No y.bpl exists in that folder, and it is not registered either; the missing module is
    // reported first.
    EXPECT_EQ(kxGetPluginStatus(&manager, entry).Text(), "module missing");
}
