// The new-plugin wizard: its identity, the installation checks, and the project it writes from
// the templates (names, placeholders, exclusions, the overwrite question, the .plg file, opening).

#include "kxWizardFixture.h"

#include "kxPluginSettings.h"

#include <QDirIterator>
#include <QRegularExpression>

using namespace kx;
using namespace kxtest;

namespace {

// Requires braces and upper-case hex digits in groups of 8, 4, 4, 4 and 12; a lower-case GUID does
// not match.
const QRegularExpression kGuid(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));

// ID, name and personality vary with the wizard type and come from the table; the other properties
// must be the same for both types.
TEST(PluginWizard, IdentityPerPersonality)
{
    struct Row {
        TkxPSWizardType type;
        const char *id, *name, *personality;
    };
    const Row rows[] = {
        {wtDelphi, "Kexmoor.PluginManagerWizard.D32", "PluginManager Wizard - Delphi personality", "Delphi.Personality"},
        {wtCBuilder, "Kexmoor.PluginManagerWizard.CPP", "PluginManager Wizard - C++Builder personality",
         "CPlusPlusBuilder.Personality"},
    };
    TkxRecordingDesignServices services;
    for (const Row &row : rows) {
        TkxPSWizard wizard(row.type, services);
        EXPECT_EQ(wizard.GetIDString(), QLatin1String(row.id));
        EXPECT_EQ(wizard.GetName(), QLatin1String(row.name));
        // The comment repeats the name, so one column of the table serves both checks.
        EXPECT_EQ(wizard.GetComment(), QLatin1String(row.name));
        EXPECT_EQ(wizard.GetPersonality(), QLatin1String(row.personality));
        EXPECT_EQ(wizard.GetAuthor(), "Kex Moor");
        EXPECT_EQ(wizard.GetPage(), "Kex Moor");
        // An empty and a null QString compare equal, so either one passes.
        EXPECT_EQ(wizard.GetDesigner(), QString());
        EXPECT_EQ(wizard.GetState(), TkxPSWizard::wsEnabled);
        EXPECT_EQ(wizard.GetGalleryCategory(), "category:Delphi Projects");
        // A QIcon can be non-null and still have no image to draw; asking for a pixmap shows that
        // the picture really loads.
        EXPECT_FALSE(wizard.GetGlyph().pixmap(32, 32).isNull());
    }
}

using WizardInstall = WizardFixture;

// The template lookup fails in two different ways, and each makes Execute return false after one
// error message.
TEST_F(WizardInstall, MissingKeyOrTemplateFolderStopsWithItsMessage)
{
    TkxPSWizard wizard(wtCBuilder, services);
    EXPECT_FALSE(wizard.Execute(Options(projects.File("p"))));
    // Only the DLL root: the package root is missing.
    QDir().mkpath(install.Path() + QStringLiteral("Templates/Plugin.DLL/CBuilder"));
    Install(install.Path());
    EXPECT_FALSE(wizard.Execute(Options(projects.File("p"))));
    // The recorder keeps the messages of both runs, so entry 0 belongs to the run without a key
    // and entry 1 to the run with an incomplete template folder.
    ASSERT_EQ(services.Messages.size(), 2);
    EXPECT_EQ(services.Messages[0].Text, "No KXPH registry settings found.");
    EXPECT_EQ(services.Messages[1].Text, "Template folder not found. Please check installation settings.");
    for (const auto &m : services.Messages) {
        EXPECT_EQ(m.Type, mtError);
        EXPECT_EQ(m.Buttons, MsgDlgButton(mbCancel));
    }
    // The lookup comes before any output: not even the project folder may exist after a failed
    // check.
    EXPECT_FALSE(QFileInfo::exists(projects.File("p")));
}

// The folders a program gives (its own installed templates) serve when the installation settings
// name none or a folder without templates; the settings come first, and --common-dir alone counts
// when given.
TEST_F(WizardInstall, DefaultFoldersServeWhenTheSettingsDoNot)
{
    // None leaves a source unset, Empty names a folder that has no templates, and Templates names
    // one that has both the package and the library root.
    enum Where { None, Empty, Templates };
    struct Case {
        const char *name;
        Where key;           // the installation key: absent, naming an empty folder, or the templates
        Where fallback;      // the program's default folder
        Where commonDir;     // --common-dir
        const char *chosen;  // "key", "fallback", "common" or the message shown
    };
    const Case cases[] = {
        {"no key, own templates", None, Templates, None, "fallback"},
        {"stale key, own templates", Empty, Templates, None, "fallback"},
        {"key first", Templates, Templates, None, "key"},
        {"no key, no templates", None, Empty, None, "Template folder not found. Please check installation settings."},
        {"no key, no default folder", None, None, None, "No KXPH registry settings found."},
        {"common dir alone", Templates, Templates, Templates, "common"},
        {"common dir without templates", Templates, Templates, Empty,
         "Template folder not found. Please check installation settings."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets three folders of its own, so templates made for one row cannot satisfy the
        // next.
        TempFolder key, fallback, common;
        for (const auto &[where, folder] : {std::pair{c.key, &key}, std::pair{c.fallback, &fallback},
                                            std::pair{c.commonDir, &common}}) {
            // For None and Empty nothing is created here; the two differ only in whether the
            // folder is handed to the wizard further down.
            if (where != Templates)
                continue;
            // Both roots are made because one alone counts as missing, as the test above shows.
            // They can stay empty: the lookup needs the folders, not files in them.
            QDir().mkpath(folder->File("Templates/Plugin.BPL/CBuilder"));
            QDir().mkpath(folder->File("Templates/Plugin.DLL/CBuilder"));
        }
        kx::TRegistry reg(kx::HKEY_LOCAL_MACHINE);
        // The key outlasts a pass of the loop. Without this, a row with no key would still see the
        // folder that an earlier row installed.
        reg.DeleteKey(kx::KXPH_INSTALLATION_KEY);
        if (c.key != None)
            Install(key.Path());
        // A new recorder for each row keeps the message count at zero or one, whatever the rows
        // before it did.
        TkxRecordingDesignServices calls;
        TkxPSWizard wizard(wtCBuilder, calls);
        if (c.fallback != None)
            wizard.SetDefaultCommonFileDirs({fallback.Path()});
        if (c.commonDir != None)
            wizard.SetCommonFileDir(common.Path());
        QString base;
        // Asks for the lookup alone, without writing a project; on success the chosen root comes
        // back in base.
        const bool found = wizard.TemplateBase(base);
        const QString chosen = QLatin1String(c.chosen);
        // The last column has two uses: one of these three words names the folder that must win,
        // and any other text is the message expected on failure. For the stale key, the key's
        // folder has no templates, so base must be the fallback's path and nothing is shown.
        if (chosen == "key" || chosen == "fallback" || chosen == "common") {
            ASSERT_TRUE(found);
            EXPECT_EQ(base, chosen == "key" ? key.Path() : chosen == "fallback" ? fallback.Path() : common.Path());
            EXPECT_TRUE(calls.Messages.isEmpty());
        } else {
            EXPECT_FALSE(found);
            ASSERT_EQ(calls.Messages.size(), 1);
            EXPECT_EQ(calls.Messages[0].Text, chosen);
        }
    }
}

// Installs a small template set in which each file stands for one rule of the copy: names,
// placeholder case, binary data, group files and subfolders.
class WizardProject : public WizardFixture {
protected:
    // Prepares the templates for every test of this class, so a test only has to choose options
    // and call Execute.
    void SetUp() override
    {
        WizardFixture::SetUp();
        InstallTemplates();
        // Mixed case in the file name and in the placeholders checks that both are matched without
        // regard to case. The GUID appears twice to show that one file gets a single value.
        Template("_prjnameUnit.pas", "a={$guid} b={$GUID} n={$PrjName} c={$CLASSNAME} i={$PLUGINID} "
                                     "s={$SUBSYSTEMID} d={$DESCRIPTION} w={$AUTHOR} v={$VERSION} "
                                     "r={$SYSTEMBPL} k={$COREBPL}");
        Template("Other_PRJNAME.txt", "{$GUID}");
        // The explicit length of 12 covers the ten characters of the placeholder, the zero byte
        // and 0xff; without it the array would end at the zero. The placeholder inside must
        // survive, since resources are not treated as text.
        Template("Data.RES", QByteArray("{$PRJNAME}\0\xff", 12));
        // Of the two group files, this one is copied only when a new project group is asked for,
        // and the .bpg below is left out even then.
        Template("_PRJNAMEGroup.bdsgroup", "group {$PRJNAME}");
        Template("_PRJNAME.bpg", "old group");
        Template("CMakeLists.txt", "project({$PRJNAME})");
        // Only the top level of the template folder is copied, so neither this file nor its folder
        // may show up in a project.
        Template("sub/Nested.txt", "not copied");
    }
    // None of these folders exists at first, which lets a test check for "new" to learn whether
    // anything was created. The trailing slash lets file names be appended directly.
    QString folder = projects.File("new/nested/Tools/");
};

TEST_F(WizardProject, WritesTheProjectFromTheTemplates)
{
    TkxPSWizard wizard(wtCBuilder, services);
    ASSERT_TRUE(wizard.Execute(Options(folder)));

    // The folder is created with its parents; names and placeholders are filled in.
    QStringList written = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // This sort compares character codes, so Tools.plg comes before ToolsUnit.pas because the dot
    // sorts before U.
    written.sort();
    // Four entries come from templates and Tools.plg is generated. Folders are listed too, so a
    // copied "sub" would be noticed.
    EXPECT_EQ(written, QStringList({"CMakeLists.txt", "Data.RES", "OtherTools.txt", "Tools.plg", "ToolsUnit.pas"}));
    const QString unit = QString::fromUtf8(Read(folder + "ToolsUnit.pas"));
    // Captures the two GUIDs, each ending at a blank, and then the rest of the line for an exact
    // comparison.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^a=(\\S+) b=(\\S+) (.*)$")).match(unit);
    ASSERT_TRUE(m.hasMatch()) << unit.toStdString();
    EXPECT_TRUE(kGuid.match(m.captured(1)).hasMatch()) << m.captured(1).toStdString();
    EXPECT_EQ(m.captured(1), m.captured(2)); // one GUID per file ...
    const QString other = QString::fromUtf8(Read(folder + "OtherTools.txt"));
    EXPECT_TRUE(kGuid.match(other).hasMatch());
    EXPECT_NE(other, m.captured(1)); // ... and another one in the next file
    // The template has no comma after the r= placeholder, so the one behind rtl belongs to the
    // text that replaces {$SYSTEMBPL}.
    EXPECT_EQ(m.captured(3), "n=Tools c=TToolsPlugin i={11111111-2222-3333-4444-555555555555} "
                             "s={66666666-7777-8888-9999-000000000000} d=Tool box w=Ann v=2.1 r=rtl, k=kxPluginHost");
    // Binary resources are copied byte for byte.
    EXPECT_EQ(Read(folder + "Data.RES"), QByteArray("{$PRJNAME}\0\xff", 12));

    // The settings file reads back as the options gave it.
    const TkxPluginSettings plg = kxLoadPluginSettings(folder, QStringLiteral("Tools.bpl"));
    // No Tools.bpl has been built; the loader gets only the module's future name and still finds
    // the settings written next to it.
    EXPECT_EQ(plg.PluginType, ptPackage);
    EXPECT_EQ(plg.ClassName, "TToolsPlugin");
    EXPECT_EQ(plg.Description, "Tool box");
    EXPECT_EQ(plg.PluginID, "{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(plg.SubSystemID, "{66666666-7777-8888-9999-000000000000}");
    EXPECT_EQ(plg.Author, "Ann");
    EXPECT_EQ(plg.Version, "2.1");
    EXPECT_TRUE(plg.Enabled);
    EXPECT_FALSE(plg.Mandatory);

    // Without a new group the CMake project is opened, then described.
    EXPECT_EQ(services.Calls, QStringList({"OpenProject " + folder + "CMakeLists.txt group=0",
                                           "SetActiveProjectOption ExeDescription=Tool box"}));
}

// Turns on the group and turns off the settings file, the reverse of the run above, and checks
// which files appear and which one is opened.
TEST_F(WizardProject, ANewGroupCopiesAndOpensTheGroupFile)
{
    TkxPSWizard wizard(wtCBuilder, services);
    TkxProjectOptions o = Options(folder);
    o.NewProjectGroup = true;
    o.GenerateCfg = false;
    o.PluginType = ptPackage;
    ASSERT_TRUE(wizard.Execute(o));
    EXPECT_EQ(Read(folder + "ToolsGroup.bdsgroup"), "group Tools");
    EXPECT_FALSE(QFileInfo::exists(folder + "Tools.bpg"));
    EXPECT_FALSE(QFileInfo::exists(folder + "Tools.plg"));
    // value(0) gives an empty string when nothing was recorded, so the check fails normally
    // instead of reading past the end of the list.
    EXPECT_EQ(services.Calls.value(0), "OpenProject " + folder + "ToolsGroup.bdsgroup group=0");
}

// Declining to overwrite skips that one file and is not an error: Execute still returns true.
TEST_F(WizardProject, AnExistingFileIsReplacedOnlyWhenTheAnswerIsYes)
{
    WriteFile(folder + "OtherTools.txt", "keep me");
    WriteFile(folder + "ToolsUnit.pas", "keep me too");
    // One answer for each of the two files already in the way.
    services.MessageAnswers = {mrNo, mrNo};
    TkxPSWizard wizard(wtCBuilder, services);
    ASSERT_TRUE(wizard.Execute(Options(folder)));
    ASSERT_EQ(services.Messages.size(), 2);
    // Sorted so that the check does not depend on the order in which the templates are visited.
    QStringList asked{services.Messages[0].Text, services.Messages[1].Text};
    asked.sort();
    EXPECT_EQ(asked, QStringList({"File " + folder + "OtherTools.txt already exists. Overwrite?",
                                  "File " + folder + "ToolsUnit.pas already exists. Overwrite?"}));
    EXPECT_EQ(services.Messages[0].Type, mtWarning);
    EXPECT_EQ(services.Messages[0].Buttons, mbYesNo);
    // Both kept; the files after them were still written.
    EXPECT_EQ(Read(folder + "OtherTools.txt"), "keep me");
    EXPECT_EQ(Read(folder + "ToolsUnit.pas"), "keep me too");
    EXPECT_EQ(Read(folder + "CMakeLists.txt"), "project(Tools)");

    // A second run: every file exists now; Yes replaces.
    TkxRecordingDesignServices yes;
    // More answers than the four questions expected, so an extra question shows up as a wrong
    // count rather than as a lack of answers.
    yes.MessageAnswers = QList<int>(8, mrYes);
    TkxPSWizard again(wtCBuilder, yes);
    ASSERT_TRUE(again.Execute(Options(folder)));
    // Tools.plg also exists from the first run, but it is rewritten without a question and so is
    // not counted.
    EXPECT_EQ(yes.Messages.size(), 4); // CMakeLists.txt, Data.RES, OtherTools.txt, ToolsUnit.pas
    // The kept text began with "keep me", so this start can only come from the template.
    EXPECT_TRUE(Read(folder + "ToolsUnit.pas").startsWith("a={"));
}

// Each row spoils one input and expects a single error message and no output at all.
TEST_F(WizardProject, NamesAndTextsThatCannotBeUsedAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char *name, *className, *description;
        // Only the beginning of the text: the comparison uses startsWith, so a row may leave the
        // end of the message open.
        const char *message;
    };
    // The first three names would lead out of the project folder or into a subfolder, and the next
    // two hold a blank or start with a digit. The remaining rows keep a usable project name, so
    // their refusal must come from the class name or the description.
    const Case cases[] = {
        {"../../outside", "TPlugin", "", "Project name \"../../outside\" cannot be used"},
        {"sub/Tools", "TPlugin", "", "Project name \"sub/Tools\" cannot be used"},
        {"..", "TPlugin", "", "Project name \"..\" cannot be used"},
        {"My Tools", "TPlugin", "", "Project name \"My Tools\" cannot be used"},
        {"9Tools", "TPlugin", "", "Project name \"9Tools\" cannot be used"},
        {"Tools", "T::Plugin", "", "Plug-in class name \"T::Plugin\" cannot be used"},
        {"Tools", "TPlugin", "say \"hi\"", "Plugin description cannot contain double quotes"},
        {"Tools", "TPlugin", "two\nlines", "Plugin description cannot contain"},
    };
    for (const Case &c : cases) {
        TkxRecordingDesignServices double_;
        TkxPSWizard wizard(wtCBuilder, double_);
        TkxProjectOptions o = Options(folder);
        o.ProjectName = QString::fromUtf8(c.name);
        o.PluginClassName = QString::fromUtf8(c.className);
        o.Description = QString::fromUtf8(c.description);
        EXPECT_FALSE(wizard.Execute(o)) << c.name;
        ASSERT_EQ(double_.Messages.size(), 1) << c.name;
        EXPECT_TRUE(double_.Messages[0].Text.startsWith(QLatin1String(c.message))) << double_.Messages[0].Text.toStdString();
        EXPECT_EQ(double_.Messages[0].Type, mtError);
        // A completed run without a group records two calls, opening the project and setting its
        // description; a refusal stops at one.
        EXPECT_EQ(double_.Calls.size(), 1);
    }
    // The target is new/nested/Tools/, from where "../../outside" leads to new/outside, so the
    // absence of "new" covers that path as well.
    EXPECT_FALSE(QFileInfo::exists(projects.File("new")));
    EXPECT_FALSE(QFileInfo::exists(projects.File("outside")));
}

// With no project file among the templates, the failure comes only at the opening step, after the
// files are written.
TEST_F(WizardInstall, TemplatesWithoutAProjectFileEndWithAMessage)
{
    InstallTemplates();
    Template("_PRJNAME.txt", "{$PRJNAME}", QStringLiteral("Plugin.DLL"));
    TkxPSWizard wizard(wtCBuilder, services);
    TkxProjectOptions o = Options(projects.Path());
    o.PluginType = ptLibrary;
    EXPECT_FALSE(wizard.Execute(o));
    // Execute returned false, yet its output stays: files already written are not rolled back.
    EXPECT_EQ(Read(projects.File("Tools.txt")), "Tools");
    EXPECT_EQ(kxLoadPluginSettings(projects.Path(), QStringLiteral("Tools.dll")).PluginType, ptLibrary);
    ASSERT_EQ(services.Messages.size(), 1);
    EXPECT_EQ(services.Messages[0].Text, "Cannot find KXPH project!");
    EXPECT_EQ(services.Messages[0].Buttons, MsgDlgButton(mbOK));
}

// Uses the real templates, whose folder the build passes in KX_WIZARD_COMMON_DIR, once for each
// plug-in type.
TEST_F(WizardInstall, InstalledTemplatesLeaveNoPlaceholderBehind)
{
    Install(QStringLiteral(KX_WIZARD_COMMON_DIR));
    for (TkxPluginType type : {ptPackage, ptLibrary}) {
        // Both passes create a project called Tools, so separate folders keep the second from
        // meeting the first one's files and asking to overwrite them.
        const QString folder = projects.File(type == ptPackage ? "pkg/" : "lib/");
        TkxProjectOptions o = Options(folder);
        o.PluginType = type;
        TkxPSWizard wizard(wtCBuilder, services);
        ASSERT_TRUE(wizard.Execute(o));
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
                  QStringList({"CMakeLists.txt", "Tools.cpp", "Tools.h", "Tools.kxform", "Tools.plg"}));
        for (const QString &name : QDir(folder).entryList(QDir::Files)) {
            const QString text = QString::fromUtf8(Read(folder + name));
            // Looking for the opening "{$" catches every leftover placeholder, including one the
            // wizard does not know. _PRJNAME is the form used in file names and is checked
            // separately.
            EXPECT_FALSE(text.contains(QLatin1String("{$"))) << name.toStdString();
            EXPECT_FALSE(text.contains(QLatin1String("_PRJNAME"))) << name.toStdString();
        }
        // Both types produce the same five file names; the KIND argument in the build file tells
        // them apart.
        EXPECT_TRUE(Read(folder + "CMakeLists.txt")
                        .contains(type == ptPackage ? "kx_add_plugin(Tools KIND package" : "kx_add_plugin(Tools KIND library"));
    }
}

} // namespace
