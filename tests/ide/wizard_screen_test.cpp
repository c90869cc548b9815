// The wizard's dialog in a real window: keyboard focus walks the boxes in order, typing fills
// them, and a screenshot shows the dialog as the developer sees it.

#include "kxWizardFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace kx;
using namespace kxtest;

namespace {

using WizardScreen = WizardFixture;

// Every key goes to a real, active window, so this test needs a platform that can show and
// activate one.
TEST_F(WizardScreen, TabWalksTheBoxesAndTheDialogIsShown)
{
    services.PersonalityList = {DelphiPersonality, CBuilderPersonality};
    TkxPSWizard wizard(wtCBuilder, services);
    TfrmKXPluginWizard dialog(nullptr, &wizard);
    dialog.show();
    // QApplication::focusWidget() is null while no window of the application has focus, so the key
    // clicks below would have no target if the dialog were not exposed and active.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    dialog.cbPersonality->setFocus();
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == dialog.cbPersonality; }));
    // The tab order after cbPersonality, where the walk starts: the first Tab must reach
    // cbPluginType and the sixteenth btnCancel.
    const QWidget *expected[] = {dialog.cbPluginType, dialog.edProjectFolder, dialog.btnProjectFolder,
                                 dialog.edProjectName, dialog.edClassName, dialog.edDescription, dialog.edPluginID,
                                 dialog.edSubSystemID, dialog.edAuthor, dialog.edVersion, dialog.chkEnabled,
                                 dialog.chkMandatory, dialog.chkNewProjectGroup, dialog.chkGenerateCfg,
                                 dialog.btnOk, dialog.btnCancel};
    for (const QWidget *w : expected) {
        // The key goes to whatever holds focus now, so after a mismatch the walk carries on from
        // where focus really landed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
    }

    // Typing into the focused name box, then Alt+F jumps to the folder box.
    dialog.edProjectName->setFocus();
    // With everything selected, the typed text replaces the box's content instead of joining it.
    dialog.edProjectName->selectAll();
    QTest::keyClicks(dialog.edProjectName, QStringLiteral("ToolBox"));
    EXPECT_EQ(dialog.GetProjectOptions().ProjectName, "ToolBox");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog.edProjectFolder);
    QTest::keyClicks(dialog.edProjectFolder, QStringLiteral("/home/dev/plugins/"));
    QTest::keyClicks(dialog.edAuthor, QStringLiteral("Ann Example"));
    QTest::keyClicks(dialog.edVersion, QStringLiteral("1.0"));

    // QStringLiteral accepts only a literal, so the build must define KX_SCREENSHOT_DIR as a
    // quoted string.
    const QString file = QStringLiteral(KX_SCREENSHOT_DIR) + QStringLiteral("/plugin_wizard.png");
    ASSERT_TRUE(dialog.grab().save(file)) << file.toStdString();
}

} // namespace
