// Every program's windows on a real X server, in a light and a dark palette, at the scale the
// process runs at (CTest runs the suite once plain and once with QT_SCALE_FACTOR=2, each on a screen
// of 1280 x 720 logical pixels). Each window is saved as
// build/screenshots/<window>-<scale>-<palette>.png and checked for what a user would call broken:
// a window not wholly on the screen, text cut off (a label that cannot wrap or a button narrower
// than its text needs), a widget cut off by its parent, a control without a margin to the
// window's edge, and text too faint against its background.

#include "CommandWindow.h"
#include "DeskHost.h"
#include "DeskWindow.h"
#include "OptionsDialog.h"
#include "TrayHost.h"

#include "kxDesignServices.h"
#include "kxDialogs.h"
#include "kxMenuBinding.h"
#include "kxMenus.h"
#include "kxNotifyIcon.h"
#include "kxPluginCfgPanel.h"
#include "kxPluginLoadMonitor.h"
#include "kxPluginReg.h"
#include "kxPluginWizard.h"
#include "kxTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace kx;

namespace {

// ---- palettes ---------------------------------------------------------------------------------

// A dark desktop's colours, as a dark colour scheme hands them to Qt.
QPalette DarkPalette()
{
    const QColor window(0x2d, 0x2d, 0x2d), base(0x1e, 0x1e, 0x1e), text(0xe8, 0xe8, 0xe8), button(0x3a, 0x3a, 0x3a),
        dim(0x8c, 0x8c, 0x8c);
    QPalette p(button, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x26));
    p.setColor(QPalette::ToolTipBase, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dim);
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x6f, 0xb8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xff));
    p.setColor(QPalette::LinkVisited, QColor(0xc0, 0x9c, 0xff));
    p.setColor(QPalette::BrightText, QColor(0xff, 0x6b, 0x6b));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dim);
    return p;
}

struct PaletteCase {
    const char *name;
    std::function<QPalette()> make;
};

void PrintTo(const PaletteCase &c, std::ostream *os) { *os << c.name; }

const PaletteCase kPalettes[] = {
    {"light", [] { return QApplication::style()->standardPalette(); }},
    {"dark", DarkPalette},
};

// ---- checks -----------------------------------------------------------------------------------

// WCAG's relative luminance and contrast ratio (1 to 21).
double Luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor &a, const QColor &b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colours a widget's text is drawn in and on.
std::pair<QColor, QColor> TextColours(const QWidget *w)
{
    const QPalette &p = w->palette();
    const bool field = qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractItemView *>(w) ||
                       qobject_cast<const QPlainTextEdit *>(w) ||
                       (qobject_cast<const QComboBox *>(w) && static_cast<const QComboBox *>(w)->isEditable());
    if (field)
        return {p.color(QPalette::Text), p.color(QPalette::Base)};
    if (qobject_cast<const QPushButton *>(w) || qobject_cast<const QComboBox *>(w))
        return {p.color(QPalette::ButtonText), p.color(QPalette::Button)};
    return {p.color(QPalette::WindowText), p.color(QPalette::Window)};
}

bool ShowsText(const QWidget *w)
{
    if (const auto *label = qobject_cast<const QLabel *>(w))
        return !label->text().isEmpty();
    if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        return !button->text().isEmpty();
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

// Inside an item view or a scroll area, where the view scrolls what does not fit.
bool Scrolled(const QWidget *w)
{
    for (const QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (const auto *area = qobject_cast<const QAbstractScrollArea *>(p->parentWidget()); area && area->viewport() == p)
            return true;
    return false;
}

// The least size in which a widget shows its text uncut (empty for a widget without such text): a
// label that cannot wrap and a button need their size hint; a tool button with its text under
// its icon (a size fixed by design, with a font made to fit) needs its text's width.
QSize NeededSize(const QWidget *w)
{
    if (const auto *tool = qobject_cast<const QToolButton *>(w); tool && tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon)
        return {tool->fontMetrics().horizontalAdvance(QString(tool->text()).remove(QLatin1Char('&'))) +
                    2 * tool->style()->pixelMetric(QStyle::PM_DefaultFrameWidth),
                0};
    const auto *label = qobject_cast<const QLabel *>(w);
    if ((label && !label->wordWrap() && !label->text().isEmpty()) || qobject_cast<const QAbstractButton *>(w))
        return w->sizeHint();
    return {};
}

QString Describe(const QWidget *w)
{
    QString text;
    if (const auto *label = qobject_cast<const QLabel *>(w))
        text = label->text();
    else if (const auto *button = qobject_cast<const QAbstractButton *>(w))
        text = button->text();
    return QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text.left(60));
}

// A control on the window's edge: the window leaves no margin there.
bool OnTheEdge(const QWidget *w, const QWidget *window)
{
    const bool control = qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) ||
                         qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractScrollArea *>(w);
    const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    return control && (r.left() <= 0 || r.top() <= 0 || r.right() >= window->width() - 1 ||
                       r.bottom() >= window->height() - 1);
}

// What a user would call broken in a shown window, one line each.
QStringList Problems(const QWidget *window)
{
    QStringList problems;
    const QRect screen = window->screen()->availableGeometry();
    if (!screen.contains(window->frameGeometry()))
        problems << QStringLiteral("the window (%1,%2 %3x%4) is not wholly on the screen (%5x%6)")
                        .arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                        .arg(window->frameGeometry().width()).arg(window->frameGeometry().height())
                        .arg(screen.width()).arg(screen.height());
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->isWindow() || Scrolled(w))
            continue;
        if (!w->parentWidget()->rect().contains(w->geometry()))
            problems << Describe(w) + QStringLiteral(" is cut off by its parent");
        if (OnTheEdge(w, window))
            problems << Describe(w) + QStringLiteral(" touches the window's edge");
        const QSize needed = NeededSize(w);
        if (w->width() < needed.width() || w->height() < needed.height())
            problems << QStringLiteral("%1 is %2x%3, its text needs %4x%5")
                            .arg(Describe(w)).arg(w->width()).arg(w->height()).arg(needed.width()).arg(needed.height());
        if (w->isEnabled() && ShowsText(w)) {
            const auto [fg, bg] = TextColours(w);
            // WCAG's least contrast for body text.
            if (Contrast(fg, bg) < 4.5)
                problems << QStringLiteral("%1: text %2 on %3 is hard to read (contrast %4)")
                                .arg(Describe(w), fg.name(), bg.name()).arg(Contrast(fg, bg), 0, 'f', 1);
        }
    }
    return problems;
}

// Checks a window the program shows and saves it as <name>-<scale>-<palette>.png.
using Look = std::function<void(QWidget *window, const char *name)>;

// ---- the programs -----------------------------------------------------------------------------

QWidget *TopLevel(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    return nullptr;
}

// Answers the library's modal dialogs by showing each one (centred as it centres itself), looking
// at it and cancelling it.
class LookingDialogLayer : public TRecordingDialogLayer {
public:
    LookingDialogLayer(const Look &look, const char *name)
    {
        DialogAnswers << [look, name](QDialog &dialog) {
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            look(&dialog, name);
            return int(mrCancel);
        };
    }
};

// kxdesk on the sample plugins in an INI store: the main window after a refused action (the
// status line shows an error), its File menu, its Messages tab, the command window on a command
// with typed editors, the Settings dialog with the registration dialog of its panel, and the
// Report plugin's window.
void Desk(const Look &look)
{
    kxtest::TempFolder folder;
    kxdesk::StoreOptions store;
    store.type = cfgIniFile;
    store.location = folder.File(QStringLiteral("kxdesk.ini"));
    store.pluginFolder = QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/");
    kxdesk::DeskWindow w(store);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTreeWidget *list = w.PluginList();
    const auto base = list->findItems(QStringLiteral("Base.bpl"), Qt::MatchFixedString);
    ASSERT_EQ(base.size(), 1);
    list->setCurrentItem(base.first());
    // Unloaded, it cannot pause: the status line shows the error.
    QTest::mouseClick(w.ActionButton(QStringLiteral("unload")), Qt::LeftButton);
    QTest::mouseClick(w.ActionButton(QStringLiteral("pause")), Qt::LeftButton);
    EXPECT_TRUE(w.StatusLine()->text().contains(QStringLiteral("refused"))) << w.StatusLine()->text().toStdString();
    look(&w, "kxdesk");
    // The File menu with the plugins' items merged in, opened from the menu bar.
    TMenuItem *file = w.HostItem(QStringLiteral("mnuFile"));
    QMenu *fileMenu = w.MenuBinding()->SubMenuOf(file);
    QMenuBar *bar = w.menuBar();
    fileMenu->popup(bar->mapToGlobal(bar->actionGeometry(w.MenuBinding()->ActionOf(file)).bottomLeft()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fileMenu));
    look(fileMenu, "kxdesk-menu");
    fileMenu->close();
    auto *tabs = w.findChild<QTabWidget *>();
    ASSERT_NE(tabs, nullptr);
    tabs->setCurrentIndex(1);
    look(&w, "kxdesk-messages");

    w.ShowCommands();
    kxdesk::CommandWindow *commands = w.Commands();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(commands));
    ASSERT_TRUE(commands->Select(QStringLiteral("Calc.dll"), QStringLiteral("AddDays")));
    ASSERT_TRUE(kxtest::WaitUntil([&] { return commands->Editor(QStringLiteral("WorkdaysOnly"))->isVisible(); }, 5000));
    QTest::mouseClick(commands->ExecuteButton(), Qt::LeftButton);
    look(commands, "kxdesk-commands");
    commands->close();

    w.ShowSettings();
    ASSERT_TRUE(w.Settings() && QTest::qWaitForWindowExposed(w.Settings()));
    look(w.Settings(), "kxdesk-settings");
    {
        LookingDialogLayer dialogs(look, "kxdesk-registration");
        QTest::mouseClick(w.Settings()->Panel()->Properties()->BitBtnAdd(), Qt::LeftButton);
        EXPECT_EQ(dialogs.Calls.size(), 1);
    }
    w.Settings()->reject();

    for (int i = 0; i < file->Count(); ++i)
        if (file->Items(i)->Caption() == QLatin1String("Report &window"))
            file->Items(i)->Click();
    QWidget *report = nullptr;
    ASSERT_TRUE(kxtest::WaitUntil([&] { return (report = TopLevel(QStringLiteral("ReportWindow"))) != nullptr; }, 5000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(report));
    look(report, "kxdesk-report");
}

// kxoptions as it starts on its own: the options dialog over an INI store of the sample plugins and
// a module that fails to start (its status says why), and the registration dialog of its panel.
void Options(const Look &look)
{
    kxtest::TempFolder plugins;
    const QDir samples(QStringLiteral(KX_SAMPLE_PLUGIN_DIR));
    for (const QString &name : samples.entryList(QDir::Files))
        QFile::copy(samples.filePath(name), plugins.File(name));
    QFile::copy(QStringLiteral(KX_FIXTURE_DIR "/Throwing.bpl"), plugins.File(QStringLiteral("Throwing.bpl")));
    const QString ini = plugins.File(QStringLiteral("kxoptions.ini"));
    kxdesk::SeedIniStore(ini, plugins.Path());
    TkxPluginManager manager;
    TkxPluginInitSettings *settings = manager.PluginInitSettings();
    settings->SetDefaultPluginLocation(plugins.Path() + QStringLiteral("*.bpl;*.dll"));
    settings->SetConfigType(cfgIniFile);
    settings->SetConfigLocation(ini);
    settings->SetPluginInitMode(pimRegisterAndLoad);
    settings->SetIgnorePluginLoadError(true);
    manager.SetUnregisterDelay(0);
    TkxPluginLoadMonitor::Attach(&manager);
    try {
        manager.Loaded();
    } catch (const std::exception &) {
        // The status column says which module failed and why.
    }
    OptionsDialog dialog(&manager);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    look(&dialog, "kxoptions");
    LookingDialogLayer dialogs(look, "kxoptions-registration");
    QTest::mouseClick(dialog.Panel()->Properties()->BitBtnAdd(), Qt::LeftButton);
    EXPECT_EQ(dialogs.Calls.size(), 1);
}

// kxtrayhost's window with a tray to go to, and without one.
void TrayHost(const Look &look)
{
    for (const bool tray : {true, false}) {
        TRecordingNotifyIconLayer shell;
        kxtrayhost::TrayHost host([tray] { return tray; });
        host.Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.Window()));
        look(&host.Window(), tray ? "kxtrayhost" : "kxtrayhost-notray");
    }
}

// kxpluginwizard's dialog.
void Wizard(const Look &look)
{
    TkxRecordingDesignServices services;
    services.PersonalityList = {DelphiPersonality, CBuilderPersonality};
    TkxPSWizard wizard(wtCBuilder, services);
    TfrmKXPluginWizard dialog(nullptr, &wizard);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    look(&dialog, "kxpluginwizard");
}

struct ProgramCase {
    const char *name;
    void (*open)(const Look &);
};

void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.name; }

const ProgramCase kPrograms[] = {
    {"kxdesk", Desk},
    {"kxoptions", Options},
    {"kxtrayhost", TrayHost},
    {"kxpluginwizard", Wizard},
};

// ---- the table --------------------------------------------------------------------------------

using Case = std::tuple<ProgramCase, PaletteCase>;

class ProgramWindows : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        qputenv("KX_REGISTRY_DIR", registry.Path().toUtf8());
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(std::get<1>(GetParam()).make());
    }
    void TearDown() override
    {
        QApplication::setPalette(QApplication::style()->standardPalette());
        qunsetenv("KX_REGISTRY_DIR");
    }

    kxtest::TempFolder registry;
};

TEST_P(ProgramWindows, AreOnTheScreenUncutAndReadable)
{
    const auto &[program, palette] = GetParam();
    const QString scale = QStringLiteral("%1x").arg(qApp->devicePixelRatio());
    int looked = 0;
    program.open([&](QWidget *window, const char *name) {
        SCOPED_TRACE(name);
        ++looked;
        // A layout places new widgets with the next pass of the event loop.
        QCoreApplication::processEvents();
        const QString file = QStringLiteral(KX_SCREENSHOT_DIR "/%1-%2-%3.png")
                                 .arg(QLatin1String(name), scale, QLatin1String(palette.name));
        EXPECT_TRUE(window->grab().save(file)) << file.toStdString();
        for (const QString &problem : Problems(window))
            ADD_FAILURE() << problem.toStdString();
    });
    EXPECT_GT(looked, 0);
}

INSTANTIATE_TEST_SUITE_P(Screens, ProgramWindows,
                         ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::ValuesIn(kPalettes)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// The status line's error stays readable when the desktop's colours change while kxdesk runs.
TEST(DeskStatusLine, ErrorStaysReadableWhenThePaletteChanges)
{
    kxtest::TempFolder folder;
    kxdesk::StoreOptions store;
    store.location = folder.Path() + QStringLiteral("*.bpl");
    store.pluginFolder = folder.Path();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    kxdesk::DeskWindow w(store);
    w.Report(QStringLiteral("something went wrong"), true);
    for (const PaletteCase &palette : kPalettes) {
        SCOPED_TRACE(palette.name);
        QApplication::setPalette(palette.make());
        QCoreApplication::processEvents();  // the widgets hear of it through a posted event
        const QLabel *status = w.StatusLine();
        EXPECT_GE(Contrast(status->palette().color(QPalette::WindowText), w.palette().color(QPalette::Window)), 4.5);
        EXPECT_NE(status->palette().color(QPalette::WindowText), w.palette().color(QPalette::WindowText));
    }
    QApplication::setPalette(QApplication::style()->standardPalette());
}

} // namespace
