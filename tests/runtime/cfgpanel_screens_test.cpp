// The configuration UI on a real X server: screenshots of the panel in both button layouts, of
// the registration dialog filled from a .plg file, of the example options dialog, and of the
// glyphs at twice the pixel density.

#include "cfgpanel_support.h"

#include "OptionsDialog.h"
#include "kxPluginCfgGlyphs.h"
#include "kxPluginLoadMonitor.h"
#include "kxPluginSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPainter>
#include <QPushButton>

using namespace kx;
using kxtest::PanelTest;

namespace {

// Each test shows a window, puts it into a known state, checks a few properties and saves a
// picture of it. The pictures are not compared with stored ones: a test fails on a wrong property
// or a failed save, not on a changed look. The panel tests share the store that the fixture writes
// first, so their row numbers follow its section order. The options dialog test uses real modules
// and reads the INI file back to tell Cancel from Save.
QString Shot(const char *name) { return QStringLiteral(KX_SCREENSHOT_DIR "/") + QLatin1String(name); }

// The ASSERT leaves only this helper when the window is not exposed in time; the calling test goes
// on with its next line.
void Save(QWidget &w, const char *name)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_TRUE(w.grab().save(Shot(name)));
}

// A panel with a normal, a disabled and a mandatory row.
class ScreenTest : public PanelTest {
protected:
    // The section order gives the rows: spell is 0, the disabled export is 1 and the mandatory
    // core is 2. Attaching is left to each test, so that it can set panel properties first.
    void SetUp() override
    {
        Module("spell.bpl");
        Module("export.bpl");
        Module("core.bpl");
        UseIni("[PLUGIN.spell]\nFileName=spell.bpl\nDescription=Spell checker\nAuthor=Kex Moor\nVersion=2.1\n"
               "[PLUGIN.export]\nFileName=export.bpl\nDescription=PDF export\nAuthor=Jane Doe\nEnabled=0\n"
               "[PLUGIN.core]\nFileName=core.bpl\nDescription=Core services\nAuthor=Kex Moor\nMandatory=1\n");
    }
};

} // namespace

TEST_F(ScreenTest, PanelWithButtonsAtTheRight)
{
    Attach(464, 220);
    SelectRow(0);
    Save(panel, "cfgpanel_buttons_right.png");
    // The same panel drawn at 200 %: the glyphs and the lock come from their 2x renderings.
    QPixmap hiDpi(panel.size() * 2);
    // With the ratio set before rendering, the pixmap of twice the size covers exactly the panel's
    // logical area; a panel of 464 x 220 is drawn on 928 x 440 pixels.
    hiDpi.setDevicePixelRatio(2);
    hiDpi.fill(Qt::white);
    panel.render(&hiDpi);
    EXPECT_TRUE(hiDpi.save(Shot("cfgpanel_buttons_right@2x.png")));
}

TEST_F(ScreenTest, PanelWithButtonsBelowAndGridLines)
{
    Props().SetButtonsAllign(baBottom);
    Props().SetGridLines(true);
    Attach(410, 220);
    SelectRow(2);
    EXPECT_FALSE(Props().BitBtnRemove()->isEnabled());  // the mandatory row is selected
    Save(panel, "cfgpanel_buttons_bottom.png");
}

TEST_F(ScreenTest, RegistrationDialogFilledFromItsSettingsFile)
{
    // The settings must be on disk before the name is typed, because the dialog fills its fields
    // when the text names an existing module.
    kxSavePluginSettings(ptPackage, plugins.Path(), "spell.bpl", "TSpell", "Spell checker", "{S}", "tools",
                         "Kex Moor", "2.1", true, false);
    TfrmNewRegistration dialog;
    dialog.SetDefaultPluginLocation(plugins.Path());
    dialog.show();
    QTest::keyClicks(dialog.edFileName, "spell.bpl");
    // The type box starts with nothing chosen, so this text can only come from the saved
    // ptPackage.
    EXPECT_EQ(dialog.cbPluginType->currentText(), "Borland Package Library (BPL)");
    EXPECT_TRUE(dialog.cbEnabled->isChecked());
    Save(dialog, "cfgform_filled.png");
    // Centred on the desktop.
    const QRect screen = dialog.screen()->availableGeometry();
    // One pixel of difference is allowed because QRect centres are rounded to whole numbers.
    EXPECT_LE(std::abs(dialog.frameGeometry().center().x() - screen.center().x()), 1);
}

TEST_F(ScreenTest, GlyphsAreDrawnForEveryPixelRatio)
{
    const QString names[] = {KXPH_LOCK, KXPH_BTNADD, KXPH_BTNREM};
    // The 2x renderings, each pixel drawn 3 times as large, so that the screenshot shows them.
    QImage sheet(5 * 104, 104, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    int x = 4;
    for (const QString &name : names) {
        // The lock has one image and each button glyph two, which makes 1 + 2 + 2 = 5 tiles of 96
        // pixels with a gap of 8. The last starts at x = 420 and ends at 516, inside the 520 pixel
        // sheet; another glyph needs a wider sheet.
        for (int index = 0; index < (name == KXPH_LOCK ? 1 : 2); ++index) {
            const QPixmap one = kxGlyphPixmap(name, index, 1);
            const QPixmap two = kxGlyphPixmap(name, index, 2);
            EXPECT_EQ(one.size(), QSize(16, 16));
            EXPECT_EQ(two.size(), QSize(32, 32));
            EXPECT_EQ(two.devicePixelRatio(), 2);
            // Drawn at 2x, not scaled up: the 2x image is not the 1x image's pixel doubling.
            EXPECT_NE(two.toImage(), one.toImage().scaled(32, 32));
            painter.drawImage(QRect(x, 4, 96, 96), two.toImage());
            x += 104;
        }
        EXPECT_NE(kxGlyphPixmap(name, 0, 1).toImage(), QImage());
    }
    EXPECT_NE(kxGlyphPixmap(KXPH_BTNADD, 0, 1).toImage(), kxGlyphPixmap(KXPH_BTNADD, 1, 1).toImage());
    // An index past the glyph's images and an unknown name both give a null pixmap.
    EXPECT_TRUE(kxGlyphPixmap(KXPH_LOCK, 1, 1).isNull());
    EXPECT_TRUE(kxGlyphPixmap("KXPH_NONE", 0, 1).isNull());
    painter.end();
    EXPECT_TRUE(sheet.save(Shot("glyphs@2x.png")));
}

TEST_F(PanelTest, ExampleOptionsDialogSavesOrCancels)
{
    for (const char *name : {"Base.bpl", "Hello.bpl", "Calc.dll"})
        QFile::copy(QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/") + name, plugins.File(name));
    QFile::copy(QStringLiteral(KX_FIXTURE_DIR "/Throwing.bpl"), plugins.File("Throwing.bpl"));
    // Old.bpl is named here but never copied, so its entry points to a missing module.
    UseIni("[PLUGIN.Base]\nFileName=Base.bpl\nDescription=Shared base\nAuthor=kx samples\n"
           "[PLUGIN.Hello]\nFileName=Hello.bpl\nDescription=Greets and adds\nVersion=2.0\n"
           "[PLUGIN.Calc]\nFileName=Calc.dll\nPluginType=dll\nDescription=Calculator\n"
           "[PLUGIN.Throwing]\nFileName=Throwing.bpl\nDescription=Fails to start\n"
           "[PLUGIN.Old]\nFileName=Old.bpl\nDescription=Removed long ago\n");
    manager.SetUnregisterDelay(0);
    manager.PluginInitSettings()->SetPluginInitMode(pimRegisterAndLoad);
    // One module fails to start and one is missing; loading must still get through the rest of the
    // list.
    manager.PluginInitSettings()->SetIgnorePluginLoadError(true);
    TkxPluginLoadMonitor::Attach(&manager);
    manager.Loaded();
    {
        // This scope destroys the cancelled dialog before the second one is built.
        OptionsDialog dialog(&manager);
        dialog.show();
        Save(dialog, "options_dialog.png");
        QTableWidget &list = *dialog.Panel()->Properties()->ListView();
        ASSERT_EQ(list.rowCount(), 5);
        list.setCurrentCell(1, 0);
        QTest::keyClick(&list, Qt::Key_Space);
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // The section was written without Enabled, so the default 1 comes back as long as Cancel
    // stored nothing. After Save the same call returns 0, which can only come from the file.
    EXPECT_EQ(TIniFile(plugins.File("store.ini")).ReadInteger("PLUGIN.Hello", "Enabled", 1), 1);
    OptionsDialog dialog(&manager);
    dialog.show();
    QTableWidget &list = *dialog.Panel()->Properties()->ListView();
    list.setCurrentCell(1, 0);
    QTest::keyClick(&list, Qt::Key_Space);
    QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(TIniFile(plugins.File("store.ini")).ReadInteger("PLUGIN.Hello", "Enabled", 1), 0);
}
