// The registration dialog: its controls, the type box, filling itself from a module's .plg file,
// and the file dialog it asks through the dialog layer.

#include "kxPluginCfgForm.h"
#include "kxPluginSettings.h"
#include "kxTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kx;

namespace {

// A plugin folder with Spell.bpl, its .plg file, and Bare.dll without one.
class RegistrationDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kxtest::WriteFile(plugins.File("Spell.bpl"), "module");
        kxtest::WriteFile(plugins.File("Bare.dll"), "module");
        kxSavePluginSettings(ptLibrary, plugins.Path(), "Spell.bpl", "TSpell", "Spell checker", "{S}", "tools",
                             "Kex Moor", "2.5", false, false);
        dialog.SetDefaultPluginLocation(plugins.Path());
    }
    kxtest::TempFolder plugins;
    TfrmNewRegistration dialog;
};

} // namespace

TEST_F(RegistrationDialogTest, ControlsTextsAndTabOrder)
{
    EXPECT_EQ(dialog.windowTitle(), "Registration");
    EXPECT_GE(dialog.width(), 355);
    EXPECT_GE(dialog.height(), 198);
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());  // a dialog border: not resizable
    const std::pair<QLabel *, QWidget *> labels[] = {
        {dialog.lblFileName, dialog.edFileName},   {dialog.lblPluginType, dialog.cbPluginType},
        {dialog.lblDescription, dialog.edDescription}, {dialog.lblAuthor, dialog.edAuthor},
        {dialog.lblVersion, dialog.edVersion}};
    QStringList texts;
    for (const auto &[label, box] : labels) {
        texts << label->text();
        EXPECT_EQ(label->buddy(), box);
        EXPECT_EQ(box->parentWidget(), dialog.GroupBox1);
    }
    EXPECT_EQ(texts, QStringList({"Plug-in File Name", "Plug-in Type", "Description", "Author", "Version"}));
    EXPECT_EQ(dialog.cbEnabled->text(), "Enabled");
    EXPECT_EQ(dialog.cbEnabled->layoutDirection(), Qt::RightToLeft);  // caption left of the box
    EXPECT_FALSE(dialog.cbEnabled->isChecked());
    EXPECT_EQ(dialog.cbPluginType->currentIndex(), -1);
    ASSERT_EQ(dialog.cbPluginType->count(), 3);
    EXPECT_EQ(dialog.cbPluginType->itemText(1), "Borland Package Library (BPL)");
    EXPECT_EQ(dialog.edVersion->text(), "1.0");
    EXPECT_TRUE(dialog.edFileName->text().isEmpty());
    EXPECT_TRUE(dialog.btnFileOpen->autoRaise());
    EXPECT_TRUE(dialog.btnOK->isDefault());
    EXPECT_EQ(dialog.btnCancel->text(), "Cancel");

    const QList<QWidget *> order{dialog.edFileName,    dialog.btnFileOpen, dialog.cbPluginType,
                                 dialog.edDescription, dialog.edAuthor,    dialog.edVersion,
                                 dialog.cbEnabled,     dialog.btnOK,       dialog.btnCancel};
    // The next widget the Tab key reaches from each control.
    const auto nextTabStop = [](QWidget *w) {
        do
            w = w->nextInFocusChain();
        while (!(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        EXPECT_EQ(nextTabStop(order[i]), order[i + 1]) << i;

    EXPECT_EQ(dialog.OpenDialog1.Title, "Select Plugin");
    EXPECT_EQ(dialog.OpenDialog1.DefaultExt, "bpl");
    EXPECT_EQ(dialog.OpenDialog1.Filter, "Package (*.bpl)|*.bpl|DLL (*.dll)|*.dll|All Files (*.*)|*");
}

TEST_F(RegistrationDialogTest, TypeBoxTable)
{
    EXPECT_EQ(dialog.GetPluginType(), ptAutoDetect);  // OK without touching the box
    const std::pair<TkxPluginType, int> rows[] = {{ptAutoDetect, 0}, {ptPackage, 1}, {ptLibrary, 2}};
    for (const auto &[type, index] : rows) {
        dialog.SetPluginType(type);
        EXPECT_EQ(dialog.cbPluginType->currentIndex(), index);
        EXPECT_EQ(dialog.GetPluginType(), type);
    }
}

TEST_F(RegistrationDialogTest, TypingABareNameFillsTheFieldsFromItsSettings)
{
    dialog.edDescription->setText("typed before");
    // Part of the name names no file: nothing changes until the whole name is typed.
    QTest::keyClicks(dialog.edFileName, "Spell.bp");
    EXPECT_EQ(dialog.GetDescription(), "typed before");
    QTest::keyClicks(dialog.edFileName, "l");
    EXPECT_EQ(dialog.GetPluginType(), ptLibrary);
    EXPECT_EQ(dialog.GetDescription(), "Spell checker");
    EXPECT_EQ(dialog.GetAuthor(), "Kex Moor");
    EXPECT_EQ(dialog.GetVersion(), "2.5");
    EXPECT_FALSE(dialog.Get_Enabled());
    EXPECT_EQ(dialog.GetFileName(), "Spell.bpl");  // the name stays as typed

    // A module without settings: the reader's defaults, with the type left to the extension.
    dialog.SetFileName(plugins.File("Bare.dll"));
    EXPECT_EQ(dialog.GetPluginType(), ptAutoDetect);
    EXPECT_EQ(dialog.GetDescription(), "Bare.dll");
    EXPECT_EQ(dialog.GetAuthor(), "");
    EXPECT_EQ(dialog.GetVersion(), "1.0");
    EXPECT_TRUE(dialog.Get_Enabled());

    // A missing file and a folder change nothing.
    dialog.SetFileName(plugins.File("Missing.bpl"));
    dialog.SetFileName(plugins.Path());
    EXPECT_EQ(dialog.GetDescription(), "Bare.dll");
}

TEST_F(RegistrationDialogTest, ADamagedSettingsFileLeavesTheFieldsAndSaysWhy)
{
    kxtest::WriteFile(plugins.File("Broken.bpl"), "module");
    kxtest::WriteFile(plugins.File("Broken.plg"), "<configuration><plugin><enabled>perhaps</enabled>");
    dialog.SetDescription("mine");
    dialog.SetFileName("Broken.bpl");
    EXPECT_EQ(dialog.GetDescription(), "mine");
    EXPECT_FALSE(dialog.edFileName->toolTip().isEmpty());
    dialog.SetFileName("Spell.bpl");
    EXPECT_TRUE(dialog.edFileName->toolTip().isEmpty());
}

TEST_F(RegistrationDialogTest, TheFileButtonAsksTheDialogLayer)
{
    TRecordingDialogLayer layer;
    layer.FileAnswers = {"", plugins.File("Spell.bpl")};
    QTest::mouseClick(dialog.btnFileOpen, Qt::LeftButton);  // cancelled
    EXPECT_TRUE(dialog.GetFileName().isEmpty());
    dialog.SetDefaultPluginLocation("/elsewhere/");  // the starting folder is kept once set
    QTest::mouseClick(dialog.btnFileOpen, Qt::LeftButton);
    ASSERT_EQ(layer.Calls.size(), 2);
    EXPECT_EQ(layer.Calls[0].Kind, "OpenFile");
    EXPECT_EQ(layer.Calls[0].Open.Title, "Select Plugin");
    EXPECT_EQ(layer.Calls[1].Open.InitialDir, plugins.Path());
    EXPECT_EQ(dialog.GetFileName(), plugins.File("Spell.bpl"));
    EXPECT_EQ(dialog.GetDescription(), "Spell checker");
}

TEST_F(RegistrationDialogTest, OkAndCancelCloseWithTheirResults)
{
    TRecordingDialogLayer layer;
    layer.DialogAnswers = {[](QDialog &d) {
                               auto &reg = static_cast<TfrmNewRegistration &>(d);
                               QTest::mouseClick(reg.btnOK, Qt::LeftButton);
                               return d.result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
                           },
                           [](QDialog &d) {
                               QTest::keyClick(&d, Qt::Key_Escape);
                               return d.result() == QDialog::Accepted ? int(mrOk) : int(mrCancel);
                           }};
    EXPECT_EQ(DialogLayer().ShowModal(dialog), mrOk);
    EXPECT_EQ(DialogLayer().ShowModal(dialog), mrCancel);
    EXPECT_EQ(layer.Calls[0].Text, "Registration");
}

TEST_F(RegistrationDialogTest, TheFileDialogOffersModulesWithoutAnExtension)
{
    // A module file need not have an extension on Linux: "All Files" lists it, and its name is
    // taken as it is. A name typed without its extension still gets the default one. The real
    // file dialog is driven while it runs, as a user would: choose the last filter, wait until
    // the folder is listed, type the name and press Return.
    kxtest::WriteFile(plugins.File("Tool"), "module");
    const QPair<QString, QString> typedAndChosen[] = {{"Tool", "Tool"}, {"Spell", "Spell.bpl"}};
    for (const auto &[typed, chosen] : typedAndChosen) {
        SCOPED_TRACE(typed.toStdString());
        dialog.SetFileName(QString());
        bool listed = false, entered = false, asked = false;
        QTimer driver;
        driver.setInterval(20);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                asked = true;  // the dialog refused the name
                box->reject();
                return;
            }
            auto *files = qobject_cast<QFileDialog *>(modal);
            if (!files)
                return;
            auto *types = files->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            auto *model = files->findChild<QFileSystemModel *>();
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            if (!types || !model || !name) {
                ADD_FAILURE() << "not the file dialog this test knows";
                files->reject();
                return;
            }
            if (types->currentIndex() != types->count() - 1) {
                types->setFocus();
                QTest::keyClick(types, Qt::Key_End);
                return;
            }
            // Listed once the module with an extension shows.
            if (!model->index(plugins.File("Spell.bpl")).isValid())
                return;
            listed = model->index(plugins.File("Tool")).isValid();
            if (asked || entered || !listed) {
                files->reject();
                return;
            }
            entered = true;
            if (typed == QLatin1String("Tool"))
                EXPECT_TRUE(files->grab().save(QStringLiteral(KX_SCREENSHOT_DIR "/registration_file_dialog_all_files.png")));
            // Typed after this tick: the dialog may ask something in a loop of its own meanwhile.
            QTimer::singleShot(0, name, [name, typed] {
                name->setFocus();
                QTest::keyClicks(name, typed);
                QTest::keyClick(name, Qt::Key_Return);
            });
        });
        driver.start();
        QTest::mouseClick(dialog.btnFileOpen, Qt::LeftButton);
        driver.stop();
        EXPECT_TRUE(listed);
        EXPECT_FALSE(asked);
        EXPECT_EQ(dialog.GetFileName(), plugins.File(chosen));
    }
}
