// The desktop host on an X server, driven through its widgets as a user would: the sample plugins'
// merged menus, the command window, the plugin list's actions, the message console, the samples'
// heartbeat and window of their own, and the Settings dialog whose changes a second host on the
// same store picks up.

#include "CommandWindow.h"
#include "DeskWindow.h"
#include "OptionsDialog.h"

#include "kxIniFile.h"
#include "kxMenuBinding.h"
#include "kxMenus.h"
#include "kxPlugin.h"
#include "kxPluginCfgPanel.h"
#include "kxPluginRegistration.h"
#include "kxSysUtils.h"
#include "kxTestSupport.h"
#include "kxVariant.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace kx;
using kxdesk::DeskWindow;

namespace {

struct Desk {
    kxtest::TempFolder folder;
    kxdesk::StoreOptions store;
    Desk()
    {
        store.type = cfgIniFile;
        store.location = folder.File(QStringLiteral("kxdesk.ini"));
        store.pluginFolder = QStringLiteral(KX_SAMPLE_PLUGIN_DIR "/");
    }
};

bool ShowWindow(QWidget &w)
{
    w.move(0, 0);
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

void Screenshot(QWidget &w, const char *name)
{
    EXPECT_TRUE(w.grab().save(QStringLiteral(KX_SCREENSHOT_DIR "/") + QLatin1String(name)));
}

bool TextShows(const QPlainTextEdit *view, const QString &text)
{
    return kxtest::WaitUntil([&] { return view->toPlainText().contains(text); }, 10000);
}

QTreeWidgetItem *Row(QTreeWidget *list, const QString &module)
{
    const auto found = list->findItems(module, Qt::MatchFixedString, 0);
    return found.isEmpty() ? nullptr : found.first();
}

QString StateOf(QTreeWidget *list, const QString &module)
{
    QTreeWidgetItem *row = Row(list, module);
    return row ? row->text(4) : QStringLiteral("(no row)");
}

void ClickRow(QTreeWidget *list, const QString &module)
{
    QTreeWidgetItem *row = Row(list, module);
    ASSERT_NE(row, nullptr) << qPrintable(module);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());
    ASSERT_EQ(list->currentItem(), row);
}

// Replaces the text of an editor by typing; empty text clears it.
void Type(QWidget *editor, const QString &text)
{
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
}

// Types a date and time into a date-time editor, section by section as a user would after clicking
// into each section.
void TypeDateTime(QDateTimeEdit *editor, const QDateTime &value)
{
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    const QPair<QDateTimeEdit::Section, const char *> sections[] = {
        {QDateTimeEdit::YearSection, "yyyy"}, {QDateTimeEdit::MonthSection, "MM"},
        {QDateTimeEdit::DaySection, "dd"},    {QDateTimeEdit::HourSection, "HH"},
        {QDateTimeEdit::MinuteSection, "mm"}, {QDateTimeEdit::SecondSection, "ss"}};
    for (const auto &[section, format] : sections) {
        editor->setSelectedSection(section);
        QTest::keyClicks(editor, value.toString(QLatin1String(format)));
    }
}

TMenuItem *ChildByCaption(TMenuItem *parent, const QString &caption)
{
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Items(i)->Caption() == caption)
            return parent->Items(i);
    return nullptr;
}

// Chooses an item of the host's File menu by keyboard, as a user would.
void ChooseFromFileMenu(DeskWindow &w, const QString &caption)
{
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    TMenuItem *file = w.HostItem(QStringLiteral("mnuFile"));
    TMenuItem *item = ChildByCaption(file, caption);
    ASSERT_NE(item, nullptr) << qPrintable(caption);
    QTest::keyClick(&w, Qt::Key_F, Qt::AltModifier);
    QMenu *fileMenu = w.MenuBinding()->SubMenuOf(file);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return fileMenu->isVisible(); }, 5000));
    fileMenu->setActiveAction(w.MenuBinding()->ActionOf(item));
    QTest::keyClick(fileMenu, Qt::Key_Return);
}

// The top-level window of that object name, or null.
QWidget *TopLevel(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name)
            return widget;
    return nullptr;
}

// The row of the configuration panel whose cells mention `module`.
int PanelRow(QTableWidget *table, const char *module = "Calc")
{
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            if (table->item(r, c) && table->item(r, c)->text().contains(QLatin1String(module)))
                return r;
    return -1;
}

} // namespace

TEST(Desk, MenusCommandsPluginActionsAndMessagesWorkThroughTheWindow)
{
    Desk d;
    DeskWindow w(d.store);
    ASSERT_TRUE(ShowWindow(w));
    QTreeWidget *list = w.PluginList();
    for (const char *module : {"Base.bpl", "Hello.bpl", "Report.bpl", "Calc.dll"})
        EXPECT_EQ(StateOf(list, QLatin1String(module)), "running") << module;
    Screenshot(w, "kxdesk_main_window.png");

    // The Hello plugin's submenu sits in the host's File menu; its item runs Greet and logs the greeting.
    TMenuBinding *binding = w.MenuBinding();
    TMenuItem *file = w.HostItem(QStringLiteral("mnuFile"));
    TMenuItem *hello = ChildByCaption(file, QStringLiteral("&Hello"));
    ASSERT_NE(hello, nullptr);
    QMenuBar *bar = w.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(binding->ActionOf(file)).center());
    QMenu *fileMenu = binding->SubMenuOf(file);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return fileMenu->isVisible(); }, 5000));
    fileMenu->setActiveAction(binding->ActionOf(hello));
    QTest::keyClick(fileMenu, Qt::Key_Right);
    QMenu *helloMenu = binding->SubMenuOf(hello);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return helloMenu->isVisible(); }, 5000));
    helloMenu->setActiveAction(binding->ActionOf(hello->Items(0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(helloMenu));
    QCoreApplication::processEvents();
    const QPixmap menuShot = w.screen()->grabWindow(0, 0, 0, w.width(), w.height());
    EXPECT_TRUE(menuShot.save(QStringLiteral(KX_SCREENSHOT_DIR "/kxdesk_merged_menu.png")));
    QTest::keyClick(helloMenu, Qt::Key_Return);
    EXPECT_TRUE(TextShows(w.LogView(), QStringLiteral("Hello.bpl: Hello, world!"))) << qPrintable(w.LogView()->toPlainText());

    // A command with typed parameters runs as a copy; its output parameters are shown.
    w.ShowCommands();
    kxdesk::CommandWindow *commands = w.Commands();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(commands));
    struct CommandCase {
        const char *module, *command;
        QList<QPair<QString, QString>> inputs;
        const char *output;
    };
    const CommandCase cases[] = {
        {"Calc.dll", "Multiply", {{"X", "6"}, {"Y", "-7"}}, "Product = -42"},
        {"Hello.bpl", "Greet", {{"Name", "Ada"}, {"Times", "2"}}, "Greeting = Hello, Ada! Hello, Ada!"},
        {"Hello.bpl", "Add", {{"A", "1.25"}, {"B", "2"}}, "Sum = 3.25"},
    };
    for (const CommandCase &c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_TRUE(commands->Select(QLatin1String(c.module), QLatin1String(c.command)));
        for (const auto &[name, value] : c.inputs)
            Type(commands->Editor(name), value);
        QTest::mouseClick(commands->ExecuteButton(), Qt::LeftButton);
        EXPECT_EQ(commands->Output()->toPlainText(),
                  QStringLiteral("%1 completed\n%2").arg(QLatin1String(c.command), QLatin1String(c.output)));
    }
    // The plugin's own command keeps its values: only the copy got the typed ones.
    ASSERT_TRUE(commands->Select(QStringLiteral("Calc.dll"), QStringLiteral("Multiply")));
    auto *x = qobject_cast<QLineEdit *>(commands->Editor(QStringLiteral("X")));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->text(), QString());
    EXPECT_EQ(x->placeholderText(), QStringLiteral("an integer from -2147483648 to 2147483647, required"));
    ASSERT_TRUE(commands->Select(QStringLiteral("Hello.bpl"), QStringLiteral("Greet")));
    EXPECT_NE(qobject_cast<QLineEdit *>(commands->Editor(QStringLiteral("Times"))), nullptr);
    EXPECT_NE(qobject_cast<QLineEdit *>(commands->Editor(QStringLiteral("Name"))), nullptr);
    Type(commands->Editor(QStringLiteral("Name")), QStringLiteral("Grace"));
    QTest::mouseClick(commands->ExecuteButton(), Qt::LeftButton);
    // A layout shows new editors with the next pass of the event loop.
    ASSERT_TRUE(kxtest::WaitUntil([&] { return commands->Editor(QStringLiteral("Times"))->isVisible(); }, 5000));
    Screenshot(*commands, "kxdesk_command_window.png");
    commands->close();

    // Stop and start again from the list; the state column follows the plugin's notifications.
    // A package and a library plugin alike.
    const QPair<const char *, const char *> steps[] = {
        {"stop", "stopped"}, {"start", "running"}, {"pause", "paused"}, {"continue", "running"}};
    for (const QString &module : {QStringLiteral("Calc.dll"), QStringLiteral("Hello.bpl")}) {
        ClickRow(list, module);
        for (const auto &[action, state] : steps) {
            QTest::mouseClick(w.ActionButton(QLatin1String(action)), Qt::LeftButton);
            EXPECT_TRUE(kxtest::WaitUntil([&] { return StateOf(list, module) == QLatin1String(state); }, 5000))
                << qPrintable(module) << " after " << action << ": " << qPrintable(StateOf(list, module));
        }
    }

    // A message posted to Hello is delivered by the pool: the console says so and the plugin logs it.
    QComboBox *target = w.MessageTarget();
    const int helloIndex = target->findText(QStringLiteral("Greets and adds"));
    ASSERT_GE(helloIndex, 0);
    target->setFocus();
    while (target->currentIndex() != helloIndex) {
        const int before = target->currentIndex();
        QTest::keyClick(target, before < helloIndex ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_NE(target->currentIndex(), before);
    }
    Type(w.MessageID(), QStringLiteral("ping"));
    QTest::mouseClick(w.PostButton(), Qt::LeftButton);
    // Report's heartbeats to Base pass through the pool too: look for this message's own line.
    EXPECT_TRUE(TextShows(w.Console(), QStringLiteral("posted ping to Hello.bpl: delivered")))
        << qPrintable(w.Console()->toPlainText());
    EXPECT_TRUE(TextShows(w.LogView(), QStringLiteral("Hello.bpl: got ping from {22222222")));
    // Sent to Calc directly: its answer comes back at once.
    Type(w.MessageID(), QStringLiteral("ping"));
    const TkxPluginRegistration *calc = w.Manager().RegisteredPlugins()->RegistrationByFileName(QStringLiteral("Calc.dll"));
    target->setCurrentIndex(target->findData(calc->PluginID()));
    QTest::mouseClick(w.SendButton(), Qt::LeftButton);
    EXPECT_TRUE(w.Console()->toPlainText().contains(QStringLiteral("answer true"))) << qPrintable(w.Console()->toPlainText());
}

TEST(Desk, SamplesShowTypedInputsAHeartbeatAndAWindowOfTheirOwn)
{
    Desk d;
    DeskWindow w(d.store);
    ASSERT_TRUE(ShowWindow(w));
    QTreeWidget *list = w.PluginList();

    // Calc's AddDays takes a date-time, an integer and a boolean, typed into their editors.
    w.ShowCommands();
    kxdesk::CommandWindow *commands = w.Commands();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(commands));
    ASSERT_TRUE(commands->Select(QStringLiteral("Calc.dll"), QStringLiteral("AddDays")));
    auto *start = qobject_cast<QDateTimeEdit *>(commands->Editor(QStringLiteral("Start")));
    auto *workdays = qobject_cast<QCheckBox *>(commands->Editor(QStringLiteral("WorkdaysOnly")));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(workdays, nullptr);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return workdays->isVisible(); }, 5000));
    const QDateTime friday(QDate(2026, 1, 2), QTime(9, 30));
    TypeDateTime(start, friday);
    ASSERT_EQ(start->dateTime(), friday) << qPrintable(start->text());
    struct DaysCase {
        const char *days;
        bool workdaysOnly;
        QDate result;
        const char *weekday;
    };
    const DaysCase cases[] = {
        {"1", false, QDate(2026, 1, 3), "Saturday"},
        {"1", true, QDate(2026, 1, 5), "Monday"},
        {"5", true, QDate(2026, 1, 9), "Friday"},
        {"-6", true, QDate(2025, 12, 25), "Thursday"},
    };
    for (const DaysCase &c : cases) {
        SCOPED_TRACE(std::string(c.days) + (c.workdaysOnly ? " workdays" : " days"));
        Type(commands->Editor(QStringLiteral("Days")), QLatin1String(c.days));
        if (workdays->isChecked() != c.workdaysOnly) {
            workdays->setFocus();
            QTest::keyClick(workdays, Qt::Key_Space);
        }
        ASSERT_EQ(workdays->isChecked(), c.workdaysOnly);
        QTest::mouseClick(commands->ExecuteButton(), Qt::LeftButton);
        // The date-time output is shown as the runtime writes a date-time as text.
        EXPECT_EQ(commands->Output()->toPlainText(),
                  QStringLiteral("AddDays completed\nResult = %1\nWeekday = %2")
                      .arg(DateTimeToStr(DateTimeFromQt(QDateTime(c.result, QTime(9, 30)))), QLatin1String(c.weekday)));
    }
    Screenshot(*commands, "kxdesk_typed_command.png");
    commands->close();

    // Report posts a heartbeat to Base through the pool while it runs, and only then.
    TkxPlugin *report = w.Manager().PluginByID(QStringLiteral("{5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1003}"));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->property("HeartbeatInterval").toInt(), 2000);
    EXPECT_TRUE(TextShows(w.LogView(), QStringLiteral("Base.bpl: message heartbeat \"beat 1\" from {5A0F3C41-0B7E-4B43-9D1C-0F4E2B6A1003}")))
        << qPrintable(w.LogView()->toPlainText());
    auto *heartbeat = report->findChild<QTimer *>(QStringLiteral("HeartbeatTimer"));
    ASSERT_NE(heartbeat, nullptr);
    ClickRow(list, QStringLiteral("Report.bpl"));
    const QPair<const char *, bool> beats[] = {{"pause", false}, {"continue", true}, {"stop", false}, {"start", true}};
    for (const auto &[action, beating] : beats) {
        QTest::mouseClick(w.ActionButton(QLatin1String(action)), Qt::LeftButton);
        EXPECT_EQ(heartbeat->isActive(), beating) << action;
    }
    // Started again, it beats on.
    const qsizetype beatsBefore = w.LogView()->toPlainText().count(QStringLiteral("message heartbeat"));
    EXPECT_TRUE(kxtest::WaitUntil(
        [&] { return w.LogView()->toPlainText().count(QStringLiteral("message heartbeat")) > beatsBefore; }, 10000));

    // Its menu item opens a window of its own; stopping the plugin closes it, so does unloading.
    for (const char *ending : {"stop", "unload"}) {
        SCOPED_TRACE(ending);
        ChooseFromFileMenu(w, QStringLiteral("Report &window"));
        QPointer<QWidget> window;
        ASSERT_TRUE(kxtest::WaitUntil([&] { return (window = TopLevel(QStringLiteral("ReportWindow"))) && window->isVisible(); }, 5000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        auto *text = window->findChild<QLabel *>(QStringLiteral("ReportText"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), QStringLiteral("4 plugins loaded; Hello, report!"));
        if (QLatin1String(ending) == QLatin1String("stop"))
            Screenshot(*window, "kxdesk_report_window.png");
        w.activateWindow();
        ClickRow(list, QStringLiteral("Report.bpl"));
        QTest::mouseClick(w.ActionButton(QLatin1String(ending)), Qt::LeftButton);
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(TopLevel(QStringLiteral("ReportWindow")), nullptr);
        if (QLatin1String(ending) == QLatin1String("stop")) {
            // A stopped plugin opens no window; it says so in the log.
            ChooseFromFileMenu(w, QStringLiteral("Report &window"));
            EXPECT_TRUE(TextShows(w.LogView(), QStringLiteral("Report.bpl: the report window opens only while the plugin runs")));
            EXPECT_EQ(TopLevel(QStringLiteral("ReportWindow")), nullptr);
            ClickRow(list, QStringLiteral("Report.bpl"));
            QTest::mouseClick(w.ActionButton(QStringLiteral("start")), Qt::LeftButton);
            ASSERT_TRUE(kxtest::WaitUntil([&] { return StateOf(list, QStringLiteral("Report.bpl")) == QLatin1String("running"); }, 5000));
        }
    }
    EXPECT_EQ(w.Manager().RegisteredPlugins()->RegistrationByFileName(QStringLiteral("Report.bpl"))->GetPluginLoaded(), false);
    EXPECT_TRUE(w.isVisible());
}

// Input that does not fit the parameter's kind, a required input left empty, and a plugin that is
// not running stop the command before it runs; the window says why. (A boolean is a check box
// and the form names only the command's own parameters, so neither a "maybe" nor an unknown
// name can be typed here.)
TEST(Desk, CommandInputThatDoesNotFitStopsTheCommand)
{
    Desk d;
    DeskWindow w(d.store);
    ASSERT_TRUE(ShowWindow(w));
    w.ShowCommands();
    kxdesk::CommandWindow *commands = w.Commands();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(commands));

    // An empty editor gives no value: the default stands in, or the required input is missing.
    ASSERT_TRUE(commands->Select(QStringLiteral("Hello.bpl"), QStringLiteral("Greet")));
    auto *times = qobject_cast<QLineEdit *>(commands->Editor(QStringLiteral("Times")));
    ASSERT_NE(times, nullptr);
    EXPECT_EQ(times->placeholderText(), QStringLiteral("1 (default)"));
    Type(commands->Editor(QStringLiteral("Name")), QStringLiteral("Ada"));
    QTest::mouseClick(commands->ExecuteButton(), Qt::LeftButton);
    EXPECT_EQ(commands->Output()->toPlainText(), QStringLiteral("Greet completed\nGreeting = Hello, Ada!"));

    const QString integer = QStringLiteral("an integer from -2147483648 to 2147483647");
    struct InputCase {
        const char *module, *command;
        QList<QPair<QString, QString>> inputs;  // typed into the editors ("" empties one)
        QString output;
    };
    const InputCase cases[] = {
        {"Calc.dll", "Multiply", {{"X", "abc"}, {"Y", "2"}},
         "Multiply was not run\nX takes " + integer + ", not \"abc\"."},
        {"Calc.dll", "Multiply", {{"X", "2147483648"}, {"Y", "2"}},
         "Multiply was not run\nX takes " + integer + ", not \"2147483648\"."},
        {"Calc.dll", "Multiply", {{"X", ""}, {"Y", "2"}},
         "Multiply was not run\nNo value for the required parameter X (" + integer + ")."},
        {"Hello.bpl", "Add", {{"A", "1"}, {"B", "2,25"}}, "Add was not run\nB takes a number, such as 2.5, not \"2,25\"."},
        {"Hello.bpl", "Add", {{"A", "0.0"}, {"B", "2"}}, "Add completed\nSum = 2"},
        {"Calc.dll", "AddDays", {{"Days", "2147483647"}}, "AddDays did not complete"},
    };
    for (const InputCase &c : cases) {
        SCOPED_TRACE(c.output.toStdString());
        ASSERT_TRUE(commands->Select(QLatin1String(c.module), QLatin1String(c.command)));
        for (const auto &[name, value] : c.inputs)
            Type(commands->Editor(name), value);
        QTest::mouseClick(commands->ExecuteButton(), Qt::LeftButton);
        EXPECT_EQ(commands->Output()->toPlainText(), c.output);
        // The main window reports it: an error when the command did not run or complete.
        const QString summary = c.output.section(QLatin1Char('\n'), 0, 0);
        EXPECT_TRUE(w.StatusLine()->text().startsWith(summary)) << qPrintable(w.StatusLine()->text());
        const bool failed = !c.output.contains(QStringLiteral(" completed"));
        EXPECT_EQ(w.LogView()->toPlainText().contains(QStringLiteral("host: error: ") + summary), failed);
    }

    // A date-time whose day the user is still typing does not read as a date (Execute by its
    // keyboard shortcut, which leaves the editor as it is).
    ASSERT_TRUE(commands->Select(QStringLiteral("Calc.dll"), QStringLiteral("AddDays")));
    auto *start = qobject_cast<QDateTimeEdit *>(commands->Editor(QStringLiteral("Start")));
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return start->isVisible(); }, 5000));
    commands->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(commands));
    Type(commands->Editor(QStringLiteral("Days")), QStringLiteral("1"));
    commands->Output()->clear();
    TypeDateTime(start, QDateTime(QDate(2026, 1, 2), QTime(9, 30)));
    start->setSelectedSection(QDateTimeEdit::DaySection);
    QTest::keyClick(start, Qt::Key_Backspace);
    QTest::keyClick(start, Qt::Key_Backspace);
    ASSERT_FALSE(start->hasAcceptableInput()) << qPrintable(start->text());
    QTest::keyClick(start, Qt::Key_E, Qt::AltModifier);
    // The shortcut clicks the button as a user sees it: pressed, and released a moment later.
    ASSERT_TRUE(kxtest::WaitUntil([&] { return !commands->Output()->toPlainText().isEmpty(); }, 5000));
    EXPECT_EQ(commands->Output()->toPlainText(),
              QStringLiteral("AddDays was not run\nStart takes a date and time from the year 100 to 9999, such as "
                             "2026-01-02 09:30:00, not \"%1\".").arg(start->text()));
    Screenshot(*commands, "kxdesk_command_refused.png");

    // A stopped plugin's command would report success without running.
    w.activateWindow();
    ClickRow(w.PluginList(), QStringLiteral("Calc.dll"));
    QTest::mouseClick(w.ActionButton(QStringLiteral("stop")), Qt::LeftButton);
    ASSERT_TRUE(kxtest::WaitUntil([&] { return StateOf(w.PluginList(), QStringLiteral("Calc.dll")) == "stopped"; }, 5000));
    ASSERT_TRUE(commands->Select(QStringLiteral("Calc.dll"), QStringLiteral("Multiply")));
    Type(commands->Editor(QStringLiteral("X")), QStringLiteral("6"));
    Type(commands->Editor(QStringLiteral("Y")), QStringLiteral("7"));
    QTest::mouseClick(commands->ExecuteButton(), Qt::LeftButton);
    EXPECT_EQ(commands->Output()->toPlainText(),
              QStringLiteral("Multiply was not run\nThe plugin is stopped: its commands run only while it is running."));
}

TEST(Desk, ErrorsOfAnActionGoToTheLogAndTheStatusLine)
{
    Desk d;
    DeskWindow w(d.store);
    ASSERT_TRUE(ShowWindow(w));
    // Base is required by Hello: unloading it is refused, and the window says why.
    ClickRow(w.PluginList(), QStringLiteral("Base.bpl"));
    QTest::mouseClick(w.ActionButton(QStringLiteral("unload")), Qt::LeftButton);
    EXPECT_TRUE(w.StatusLine()->text().contains(QStringLiteral("Base.bpl"))) << qPrintable(w.StatusLine()->text());
    EXPECT_TRUE(w.LogView()->toPlainText().contains(w.StatusLine()->text()));
    EXPECT_TRUE(w.isVisible());
}

TEST(Desk, APluginDisabledInSettingsStaysDisabledInTheNextHost)
{
    Desk d;
    {
        DeskWindow w(d.store);
        ASSERT_TRUE(ShowWindow(w));
        // Through the File menu's Settings item.
        ChooseFromFileMenu(w, QStringLiteral("&Settings..."));
        ASSERT_TRUE(kxtest::WaitUntil([&] { return w.Settings() && w.Settings()->isVisible(); }, 5000));
        OptionsDialog *settings = w.Settings();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
        QTableWidget *table = settings->Panel()->Properties()->ListView();
        const int calcRow = PanelRow(table);
        ASSERT_GE(calcRow, 0);
        table->setCurrentCell(calcRow, 0);
        QTest::keyClick(table, Qt::Key_Space);
        Screenshot(*settings, "kxdesk_settings.png");
        QTest::mouseClick(settings->SaveButton(), Qt::LeftButton);
        EXPECT_TRUE(kxtest::WaitUntil([&] { return !w.Settings(); }, 5000));
        EXPECT_EQ(TIniFile(d.store.location).ReadInteger(QStringLiteral("PLUGIN.Calc"), QStringLiteral("Enabled"), 1), 0);
        // The store keeps naming its modules relative to the plugin folder, so that it goes on
        // working when the application moves.
        EXPECT_EQ(TIniFile(d.store.location).ReadString(QStringLiteral("PLUGIN.Calc"), QStringLiteral("FileName"), {}),
                  QStringLiteral("Calc.dll"));
        // This host keeps running what it loaded; the change is for the next start.
        EXPECT_EQ(StateOf(w.PluginList(), QStringLiteral("Calc.dll")), "running");
    }
    // The next host does not load it, and its Settings show it unchecked.
    DeskWindow again(d.store);
    ASSERT_TRUE(ShowWindow(again));
    EXPECT_EQ(StateOf(again.PluginList(), QStringLiteral("Hello.bpl")), "running");
    const TkxPluginRegistration *calc = again.Manager().RegisteredPlugins()->RegistrationByFileName(QStringLiteral("Calc.dll"));
    EXPECT_TRUE(!calc || !calc->GetPluginLoaded());
    EXPECT_EQ(Row(again.PluginList(), QStringLiteral("Calc.dll")) != nullptr, calc != nullptr);
    Screenshot(again, "kxdesk_after_restart.png");
    again.ShowSettings();
    ASSERT_TRUE(again.Settings() && QTest::qWaitForWindowExposed(again.Settings()));
    QTableWidget *table = again.Settings()->Panel()->Properties()->ListView();
    const int calcRow = PanelRow(table);
    ASSERT_GE(calcRow, 0);
    EXPECT_EQ(table->item(calcRow, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(table->item(PanelRow(table, "Hello"), 0)->checkState(), Qt::Checked);
    again.Settings()->reject();
}
