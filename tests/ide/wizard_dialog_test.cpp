// The wizard's dialog driven as a developer uses it: what it shows first, the checks on OK in
// their order, the folder browser, the remembered project folder, and Execute() around it.

#include "kxWizardFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

using namespace kx;
using namespace kxtest;

namespace {

using WizardDialog = WizardFixture;

// Replaces the text through key events, so the edit reacts as it does to a user, unlike with
// setText(). An empty text just leaves the field blank.
void Retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    if (!text.isEmpty())
        QTest::keyClicks(edit, text);
}

// Finds the caption that belongs to a field through the label's buddy link, which also makes the
// label's & shortcut move the focus there. A field without such a label gives an empty string and
// so fails the comparison.
QString BuddyText(QWidget *dialog, QWidget *field)
{
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (label->buddy() == field)
            return label->text();
    return QString();
}

TEST_F(WizardDialog, ShowsTheDefaults)
{
    {
        // The location has to be stored before the dialog is built, because the fields are already
        // filled when the constructor returns.
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(KXPH_INSTALLATION_KEY, true));
        reg.WriteString(QStringLiteral("DefaultProjectLocation"), QStringLiteral("/work/plugins/"));
    }
    TkxPSWizard wizard(wtCBuilder, services);
    TfrmKXPluginWizard dialog(nullptr, &wizard);
    EXPECT_EQ(dialog.windowTitle(), "KX Plugin Wizard");
    // The designed size, unless the font needs more room; the user cannot resize it.
    const QSize least = dialog.minimumSizeHint();
    // Width and height grow independently: a minimum hint of 500 by 400 would give a dialog of 500
    // by 419.
    EXPECT_EQ(dialog.size(), QSize(std::max(489, least.width()), std::max(419, least.height())));
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.findChildren<QLabel *>().size() > 0);

    // The environment reports one personality: the box holds it, selected and disabled.
    EXPECT_EQ(dialog.cbPersonality->count(), 1);
    EXPECT_EQ(dialog.cbPersonality->currentText(), "C++ Personality");
    EXPECT_FALSE(dialog.cbPersonality->isEnabled());
    EXPECT_EQ(dialog.cbPluginType->itemText(0), "Borland Package Library (BPL)");
    EXPECT_EQ(dialog.cbPluginType->itemText(1), "Dynamic Link Library (DLL)");

    // Upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12, enclosed in braces.
    const QRegularExpression guid(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"));
    struct Field {
        QLineEdit *edit;
        const char *label;
        const char *text; // null: a new GUID
    };
    // An empty text and a null one mean different things here: author and version must be blank,
    // while the two IDs must hold a generated value that can only be checked by its form.
    const Field fields[] = {
        {dialog.edProjectFolder, "Project &Folder", "/work/plugins/"},
        {dialog.edProjectName, "Project &Name", "UserPlugin"},
        {dialog.edClassName, "Plugin &Class Name", "pmUserPlugin"},
        {dialog.edDescription, "Plugin &Description", "Default Description"},
        {dialog.edPluginID, "Plugin &ID", nullptr},
        {dialog.edSubSystemID, "&SubSystem ID", nullptr},
        {dialog.edAuthor, "Plugin &Author", ""},
        {dialog.edVersion, "Plugin &Version", ""},
    };
    for (const Field &f : fields) {
        EXPECT_EQ(BuddyText(&dialog, f.edit), QLatin1String(f.label));
        if (f.text)
            EXPECT_EQ(f.edit->text(), QLatin1String(f.text)) << f.label;
        else
            EXPECT_TRUE(guid.match(f.edit->text()).hasMatch()) << f.edit->text().toStdString();
    }
    // Each ID needs a GUID of its own; using one for both would still pass the pattern check
    // above.
    EXPECT_NE(dialog.edPluginID->text(), dialog.edSubSystemID->text());
    EXPECT_EQ(BuddyText(&dialog, dialog.cbPersonality), "&Personality");
    EXPECT_EQ(BuddyText(&dialog, dialog.cbPluginType), "Plug-in &Type");
    EXPECT_EQ(dialog.chkEnabled->text(), "Plug-in &Enabled (Configuration File Only)");
    EXPECT_TRUE(dialog.chkEnabled->isChecked());
    EXPECT_EQ(dialog.chkMandatory->text(), "&System Plug-in   (Configuration File Only)");
    EXPECT_FALSE(dialog.chkMandatory->isChecked());
    EXPECT_EQ(dialog.chkNewProjectGroup->text(), "Create New Project &Group");
    EXPECT_FALSE(dialog.chkNewProjectGroup->isChecked());
    EXPECT_EQ(dialog.chkGenerateCfg->text(), "Generate Configuration File");
    EXPECT_TRUE(dialog.chkGenerateCfg->isChecked());

    // The focus chain follows the boxes in their order.
    const QWidget *order[] = {dialog.cbPersonality, dialog.cbPluginType, dialog.edProjectFolder,
                              dialog.btnProjectFolder, dialog.edProjectName, dialog.edClassName,
                              dialog.edDescription, dialog.edPluginID, dialog.edSubSystemID, dialog.edAuthor,
                              dialog.edVersion, dialog.chkEnabled, dialog.chkMandatory,
                              dialog.chkNewProjectGroup, dialog.chkGenerateCfg};
    // Walk the chain from the first box, skipping what Tab never stops at (labels, bands).
    const QWidget *w = order[0];
    // The focus chain is a ring through all widgets of the window, so the inner loop also stops on
    // coming back to the first box. A box missing from the chain then fails the comparison and
    // does not loop forever.
    for (size_t i = 1; i < std::size(order); ++i) {
        do
            w = w->nextInFocusChain();
        while (w != order[0] && !(w->focusPolicy() & Qt::TabFocus));
        EXPECT_EQ(w, order[i]) << i << " is " << w->objectName().toStdString();
    }
}

// A desktop with a larger font: the dialog grows so that no text is cut off.
TEST_F(WizardDialog, GrowsForALargerFont)
{
    // The application font is shared by the whole test program. The guard puts it back even when
    // an ASSERT leaves the test early, and as it is declared before the dialog, it runs after the
    // dialog is gone.
    const QFont before = QApplication::font();
    QFont large = before;
    large.setPointSizeF(before.pointSizeF() * 1.4);
    // The font must be set before the dialog is constructed, since the fixed size is worked out
    // from the font in use then.
    QApplication::setFont(large);
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    TkxPSWizard wizard(wtCBuilder, services);
    TfrmKXPluginWizard dialog(nullptr, &wizard);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(KX_SCREENSHOT_DIR "/plugin_wizard_large_font.png")));
    EXPECT_GT(dialog.width(), 489);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    for (const QWidget *w : dialog.findChildren<QWidget *>()) {
        const auto *label = qobject_cast<const QLabel *>(w);
        // Labels that show a picture are skipped, as there is no text to cut off. Check boxes and
        // push buttons are both QAbstractButton. The size hint is the width the text needs in the
        // current font, so anything narrower would clip it.
        if ((label && label->pixmap().isNull()) || qobject_cast<const QAbstractButton *>(w))
            EXPECT_GE(w->width(), w->sizeHint().width()) << w->objectName().toStdString();
    }
}

// The unknown personality between the two known ones must not appear in the box. The wizard is
// created as wtCBuilder in both passes, so the selected entry can only come from the environment's
// current personality.
TEST_F(WizardDialog, PersonalitiesFollowTheEnvironment)
{
    services.PersonalityList = {DelphiPersonality, QStringLiteral("Other.Personality"), CBuilderPersonality};
    for (const QString &current : {DelphiPersonality, CBuilderPersonality}) {
        services.Current = current;
        TkxPSWizard wizard(wtCBuilder, services);
        TfrmKXPluginWizard dialog(nullptr, &wizard);
        ASSERT_EQ(dialog.cbPersonality->count(), 2);
        EXPECT_EQ(dialog.cbPersonality->itemText(0), "Delphi Personality");
        EXPECT_EQ(dialog.cbPersonality->itemData(0).toInt(), 0);
        EXPECT_EQ(dialog.cbPersonality->itemText(1), "C++ Personality");
        EXPECT_EQ(dialog.cbPersonality->itemData(1).toInt(), 1);
        EXPECT_TRUE(dialog.cbPersonality->isEnabled());
        EXPECT_EQ(dialog.GetProjectOptions().Personality, current == DelphiPersonality ? wtDelphi : wtCBuilder);
    }
}

// All five fields start empty, and each click on OK must report just the first one still missing.
// The loop then fills that field, so the next click gets as far as the next check.
TEST_F(WizardDialog, OkChecksTheFieldsInOrderAndRemembersTheFolder)
{
    TkxPSWizard wizard(wtCBuilder, services);
    TfrmKXPluginWizard dialog(nullptr, &wizard);
    for (QLineEdit *e : {dialog.edProjectName, dialog.edClassName, dialog.edPluginID, dialog.edSubSystemID,
                         dialog.edProjectFolder})
        Retype(e, QString());
    const char *expected[] = {"Please specify Project Name for new plug-in.", "Please specify Plug-in Class Name.",
                              "Plugin ID cannot be blank.", "Plugin SubSystem ID cannot be blank.",
                              "Project folder cannot be empty"};
    QLineEdit *fill[] = {dialog.edProjectName, dialog.edClassName, dialog.edPluginID, dialog.edSubSystemID,
                         dialog.edProjectFolder};
    // The IDs are only checked for being blank: "{A}" and "{B}" are no GUIDs, yet OK accepts them
    // at the end of the test.
    const char *values[] = {"Tools", "TTools", "{A}", "{B}", "  "};
    for (int i = 0; i < 5; ++i) {
        services.Messages.clear();
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        // The messages are cleared in each round, so a count of one shows that the checks stop at
        // the first failure.
        ASSERT_EQ(services.Messages.size(), 1) << i;
        EXPECT_EQ(services.Messages[0].Text, expected[i]);
        // The four fields checked first are reported as errors, the project folder only as a
        // warning.
        EXPECT_EQ(services.Messages[0].Type, i < 4 ? mtError : mtWarning);
        EXPECT_EQ(services.Messages[0].Buttons, MsgDlgButton(mbCancel));
        // A dialog that was never accepted also has the result Rejected, so this says that the
        // click did not accept it.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        QTest::keyClicks(fill[i], QString::fromLatin1(values[i]));
    }
    // Blanks count as empty for the folder only; a hostile name is refused in its place.
    EXPECT_EQ(ReadDefaultProjectLocation(), QString());
    // With a proper folder in place and the other fields filled, the project name is the only
    // thing left to refuse. "../Tools" is not blank but would lead out of the project folder.
    Retype(dialog.edProjectFolder, projects.Path());
    Retype(dialog.edProjectName, QStringLiteral("../Tools"));
    services.Messages.clear();
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    ASSERT_EQ(services.Messages.size(), 1);
    EXPECT_TRUE(services.Messages[0].Text.startsWith(QLatin1String("Project name \"../Tools\" cannot be used")));

    Retype(dialog.edProjectName, QStringLiteral("Tools"));
    services.Messages.clear();
    QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
    EXPECT_TRUE(services.Messages.isEmpty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The folder was still unset after the refused attempts, so it is stored only once the checks
    // pass.
    EXPECT_EQ(ReadDefaultProjectLocation(), projects.Path());
    const TkxProjectOptions o = dialog.GetProjectOptions();
    EXPECT_EQ(o.ProjectName, "Tools");
    EXPECT_EQ(o.PluginID, "{A}");
    EXPECT_EQ(o.ProjectFolder, projects.Path());
}

// The browser is given the folder without its trailing delimiter, while the field gets the chosen
// one with a delimiter added.
TEST_F(WizardDialog, BrowseStartsAtTheFolderAndAddsTheDelimiter)
{
    TkxPSWizard wizard(wtCBuilder, services);
    TfrmKXPluginWizard dialog(nullptr, &wizard);
    Retype(dialog.edProjectFolder, QStringLiteral("/start/here/"));
    // One answer for each click, in order; the empty string stands for a cancelled browser.
    services.FolderAnswers = {QStringLiteral("/chosen/folder"), QString()};
    QTest::mouseClick(dialog.btnProjectFolder, Qt::LeftButton);
    EXPECT_EQ(dialog.edProjectFolder->text(), "/chosen/folder/");
    QTest::mouseClick(dialog.btnProjectFolder, Qt::LeftButton); // cancelled: unchanged
    EXPECT_EQ(dialog.edProjectFolder->text(), "/chosen/folder/");
    // The second call starts at the folder chosen in the first, so the start is read from the
    // field on each click.
    EXPECT_EQ(services.Calls, QStringList({"SelectDirectory Select Project Folder at /start/here",
                                           "SelectDirectory Select Project Folder at /chosen/folder"}));
    // The options always end with a delimiter, typed or not.
    Retype(dialog.edProjectFolder, QStringLiteral("/typed"));
    // Code that appends file names to ProjectFolder depends on this: without the delimiter
    // "/typed" and "Lib.h" would join to "/typedLib.h".
    EXPECT_EQ(dialog.GetProjectOptions().ProjectFolder, "/typed/");
}

// Execute() creates its dialog itself, so the test reaches it through a callback in the dialog
// layer, which has to be in place before the call. The callback fills the fields, clicks OK and
// returns the modal result that Execute() acts on.
TEST_F(WizardDialog, ExecuteCreatesWhatTheDialogWasGiven)
{
    InstallTemplates();
    // The templates go below Plugin.DLL because the callback selects the second plug-in type.
    // PRJNAME in the file name and the {$...} marks in the content are both replaced, so with
    // project Lib and class TLib this becomes Lib.h containing "class TLib;".
    Template("_PRJNAME.h", "class {$CLASSNAME};", QStringLiteral("Plugin.DLL"));
    Template("CMakeLists.txt", "project({$PRJNAME})", QStringLiteral("Plugin.DLL"));
    TRecordingDialogLayer layer;
    const QString folder = projects.File("made/");
    layer.DialogAnswers << [&](QDialog &d) {
        // Casting to a reference throws if some other dialog is shown, so the test fails there and
        // does not go on with a wrong object.
        auto &dialog = dynamic_cast<TfrmKXPluginWizard &>(d);
        dialog.cbPluginType->setCurrentIndex(1);
        Retype(dialog.edProjectFolder, folder);
        Retype(dialog.edProjectName, QStringLiteral("Lib"));
        Retype(dialog.edClassName, QStringLiteral("TLib"));
        QTest::mouseClick(dialog.btnOk, Qt::LeftButton);
        // OK can be refused by the field checks, so the answer follows the dialog's result. A
        // refusal turns into a cancel, and the assertion on Execute() below fails.
        return dialog.result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
    };
    TkxPSWizard wizard(wtCBuilder, services);
    ASSERT_TRUE(wizard.Execute());
    EXPECT_EQ(Read(folder + "Lib.h"), "class TLib;");
    // No template carries this name; the box for generating a configuration file is checked by
    // default and was left so.
    EXPECT_TRUE(QFileInfo::exists(folder + "Lib.plg"));
    // value(0) gives an empty string if nothing was logged, where operator[] would be out of
    // range. The 0 for the group agrees with the project group box, which is unchecked by default.
    EXPECT_EQ(services.Calls.value(0), "OpenProject " + folder + "CMakeLists.txt group=0");

    // Cancel: nothing is written.
    layer.DialogAnswers << [](QDialog &) { return int(mrCancel); };
    // The project opened by the first run is still in the log and has to go before the cancelled
    // run is checked.
    services.Calls.clear();
    EXPECT_FALSE(wizard.Execute());
    EXPECT_TRUE(services.Calls.isEmpty());
}

} // namespace
