/*
 * Fills a tree with the commands of the loaded plugins and builds an input form for the chosen
 * one. A change of the tree's current item leads to ShowSelected, which rebuilds the form, and the
 * button leads to Execute, which reads the editors back as text into a copy of the command. The
 * tree holds module and command names instead of pointers, so SelectedPlugin looks the plugin up
 * again at each use, and a plugin unloaded in the meantime yields null. Editors are found again by
 * object name, which ties ShowSelected to Editor and Execute.
 */
#include "CommandWindow.h"

#include "DeskHost.h"

#include "kxPluginManagerIntf.h"
#include "kxPluginParameter.h"
#include "kxPluginRegistration.h"
#include "kxSysUtils.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kxdesk {

using namespace kx;

namespace {

// Both roles are stored on column 0 of command rows. Module rows carry neither, and SelectedPlugin
// tells the two kinds apart by the empty CommandRole.
enum Role { ModuleRole = Qt::UserRole, CommandRole };

bool IsInput(IkxPluginParameter *p)
{
    // An in/out parameter passes this test and IsOutput as well: it gets an editor before the run
    // and a result line after it.
    return p->GetParamMode() != pmtOut;
}

bool IsOutput(IkxPluginParameter *p)
{
    return p->GetParamMode() == pmtOut || p->GetParamMode() == pmtInOut;
}

// The date-time editor's format, which the runtime also reads as text.
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// What an empty editor stands for: the default that a required parameter falls back on, or the
// kind of value the parameter takes.
QString Placeholder(IkxPluginParameter *p)
{
    // A required parameter with no value and a default of 10 shows "10 (default)". Binary data
    // skips this branch, so its default is not turned into text; it gets the kind of value
    // instead, as does a parameter without a default.
    if (p->GetParamType() != pmpData && p->GetAsVariant().IsEmpty()) {
        const Variant fallback = p->GetValue();
        if (!fallback.IsClear())
            return QStringLiteral("%1 (default)").arg(fallback.ToString());
    }
    return kxParamTypeText(p->GetParamType()) + (p->GetRequired() ? QStringLiteral(", required") : QString());
}

// An editor for the parameter, showing its current value. A boolean and a date-time have editors
// of their own, which always hold a value; anything else is typed as text, which the runtime
// checks against the parameter's kind when the command runs (a number field would quietly keep
// its last value for text it refuses, or read "2,25" as 225).
QWidget *MakeEditor(IkxPluginParameter *p)
{
    switch (p->GetParamType()) {
    case pmpBoolean: {
        auto *check = new QCheckBox;
        // The null test comes first, so a parameter without a value starts unchecked and
        // GetAsBoolean is not called on it.
        check->setChecked(!p->GetIsNull() && p->GetAsBoolean());
        return check;
    }
    case pmpDateTime: {
        auto *edit = new QDateTimeEdit;
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(kDateTimeFormat);
        // Whole seconds, as the editor shows them: no hidden milliseconds reach the command.
        QDateTime now = QDateTime::currentDateTime();
        now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
        edit->setDateTime(p->GetIsNull() ? now : DateTimeToQt(p->GetAsDateTime()));
        return edit;
    }
    default: {
        auto *line = new QLineEdit(p->GetIsNull() ? QString() : p->GetAsString());
        line->setPlaceholderText(Placeholder(p));
        return line;
    }
    }
}

// The text an editor gives its parameter; empty when it gives none. A date-time editor with a
// section the user is still typing gives its text as it stands, which does not read as a date.
QString EditorText(QWidget *editor)
{
    // qobject_cast gives null for a null pointer or another class, so the casts act as a type
    // switch. A null editor or an unlisted widget falls through to the empty string, which Execute
    // takes as no input.
    if (auto *check = qobject_cast<QCheckBox *>(editor))
        return BoolToStr(check->isChecked());
    if (auto *dt = qobject_cast<QDateTimeEdit *>(editor))
        return dt->hasAcceptableInput() ? dt->dateTime().toString(kDateTimeFormat) : dt->text();
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        return line->text();
    return QString();
}

} // namespace

// Qt::Window makes this a window of its own although it has a parent; the parent still deletes it.
// The widgets made without a parent get one when they are put into a layout or the splitter.
CommandWindow::CommandWindow(TkxPluginManager *manager, QWidget *parent)
    : QWidget(parent, Qt::Window), m_manager(manager)
{
    setWindowTitle(QStringLiteral("Commands"));
    m_tree = new QTreeWidget;
    m_tree->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Type")});
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_description = new QLabel;
    m_description->setWordWrap(true);
    m_params = new QWidget;
    m_form = new QFormLayout(m_params);
    m_execute = new QPushButton(QStringLiteral("&Execute"));
    m_execute->setEnabled(false);
    m_output = new QPlainTextEdit;
    m_output->setReadOnly(true);
    m_output->setPlaceholderText(QStringLiteral("Output parameters appear here."));

    auto *right = new QWidget;
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->addWidget(m_description);
    rightLayout->addWidget(m_params);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_execute);
    rightLayout->addLayout(buttons);
    rightLayout->addWidget(new QLabel(QStringLiteral("Result:")));
    rightLayout->addWidget(m_output, 1);

    auto *split = new QSplitter;
    split->addWidget(m_tree);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(split);
    resize(720, 420);

    // Connected before Refresh runs, because Refresh relies on this signal to build the form when
    // it selects an item again.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CommandWindow::ShowSelected);
    connect(m_execute, &QPushButton::clicked, this, &CommandWindow::Execute);
    Refresh();
}

void CommandWindow::Refresh()
{
    QString module;
    QString command;
    // The names are copied out before clear() deletes the items, as the current item's pointer is
    // invalid after that.
    if (QTreeWidgetItem *current = m_tree->currentItem()) {
        module = current->data(0, ModuleRole).toString();
        command = current->data(0, CommandRole).toString();
    }
    m_tree->clear();
    TkxPluginRegistrations *regs = m_manager->RegisteredPlugins();
    for (int i = 0; i < regs->Count(); ++i) {
        TkxPluginRegistration *reg = regs->Items(i);
        IkxPlugin *plugin = reg->PluginIntf();
        // A registration without a plugin interface has no commands to ask for, so it gets no row
        // in the tree.
        if (!plugin)
            continue;
        const QString name = ExtractFileName(reg->FileName());
        auto *top = new QTreeWidgetItem(m_tree, {name, reg->PluginType() == ptLibrary ? QStringLiteral("library")
                                                                                      : QStringLiteral("package")});
        // Without the selectable flag a module row serves as a heading. Should it become the
        // current item all the same, SelectedPlugin finds no command on it and the form stays
        // empty.
        top->setFlags(Qt::ItemIsEnabled);
        for (int c = 0; c < plugin->GetCommandCount(); ++c) {
            IkxPluginCommand *cmd = plugin->GetIntfCommands(c);
            auto *item = new QTreeWidgetItem(top, {cmd->GetName(), QString()});
            item->setData(0, ModuleRole, name);
            item->setData(0, CommandRole, cmd->GetName());
            item->setToolTip(0, cmd->GetDescription());
            if (!cmd->GetEnabled())
                item->setDisabled(true);
        }
    }
    m_tree->expandAll();
    // A successful Select changes the current item, and the signal then calls ShowSelected. When
    // nothing was selected again, the direct call clears the old form and disables the button.
    if (!Select(module, command))
        ShowSelected();
}

bool CommandWindow::Select(const QString &moduleName, const QString &command)
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = m_tree->topLevelItem(i);
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem *item = top->child(c);
            // The module's file name matches in any letter case, the command name exactly:
            // "Demo.DLL" finds "demo.dll", but "greet" does not find "Greet".
            if (item->data(0, ModuleRole).toString().compare(moduleName, Qt::CaseInsensitive) == 0 &&
                item->data(0, CommandRole).toString() == command) {
                m_tree->setCurrentItem(item);
                return true;
            }
        }
    }
    return false;
}

QWidget *CommandWindow::Editor(const QString &paramName) const
{
    // The prefix must stay the same as in ShowSelected, where the editors get their names. The
    // result is null when the form has no editor for that parameter.
    return m_params->findChild<QWidget *>(QStringLiteral("param_") + paramName);
}

IkxPlugin *CommandWindow::SelectedPlugin(QString *command) const
{
    QTreeWidgetItem *current = m_tree->currentItem();
    if (!current || current->data(0, CommandRole).toString().isEmpty())
        return nullptr;
    // The name is filled in before the registration is looked up, so a caller can still name the
    // command in a message when the plugin is gone and the result is null.
    if (command)
        *command = current->data(0, CommandRole).toString();
    TkxPluginRegistration *reg =
        m_manager->RegisteredPlugins()->RegistrationByFileName(current->data(0, ModuleRole).toString());
    return reg ? reg->PluginIntf() : nullptr;
}

void CommandWindow::ShowSelected()
{
    // removeRow also deletes the row's label and editor. The old editors must be gone before new
    // ones are named, or findChild could return one that belongs to the previous command.
    while (m_form->rowCount() > 0)
        m_form->removeRow(0);
    m_output->clear();
    QString name;
    IkxPlugin *plugin = SelectedPlugin(&name);
    IkxPluginCommand *command = nullptr;
    // The last argument is false here because the form just reads the plugin's own command;
    // Execute passes true to get a copy that it can change.
    if (plugin)
        plugin->FindCommand(name, command, false);
    m_execute->setEnabled(command != nullptr);
    if (!command) {
        m_description->setText(QStringLiteral("Choose a command on the left."));
        return;
    }
    // The label shows rich text, so both strings are escaped: a "<" in a description would
    // otherwise be read as markup. The two-argument form of arg() fills both places in one pass,
    // so a "%2" inside the name stays as it is.
    m_description->setText(QStringLiteral("<b>%1</b><br>%2").arg(name.toHtmlEscaped(),
                                                                  command->GetDescription().toHtmlEscaped()));
    for (int i = 0; i < command->GetParamCount(); ++i) {
        IkxPluginParameter *p = command->GetIntfParameters(i);
        if (!IsInput(p))
            continue;
        QWidget *editor = MakeEditor(p);
        editor->setObjectName(QStringLiteral("param_") + p->GetName());
        m_form->addRow(p->GetName() + (p->GetRequired() ? QStringLiteral(" *") : QString()), editor);
    }
    // This label counts as a row too, so the loop at the top removes it when the next command is
    // shown.
    if (m_form->rowCount() == 0)
        m_form->addRow(new QLabel(QStringLiteral("No input parameters.")));
}

void CommandWindow::Execute()
{
    QString name;
    IkxPlugin *plugin = SelectedPlugin(&name);
    QString summary;
    QStringList lines;
    bool ok = false;
    try {
        IkxPluginCommand *copy = nullptr;
        if (plugin)
            plugin->FindCommand(name, copy, true);  // a private copy: the plugin's own stays untouched
        // Reached with a null copy both when the plugin is gone and when it no longer offers the
        // command. The exception is caught below and reported like one from the command itself.
        // Past this point plugin is not null either, since a copy can come from nowhere else.
        if (!copy)
            throw std::runtime_error("The plugin has no enabled command of that name any more.");
        // Every input is checked before the command runs: one that does not fit stops it.
        QStringList problems;
        // The loop goes on after a bad value, so the user sees all the unfit inputs at once. Empty
        // text leaves the parameter as the copy has it, which lets the check for required
        // parameters judge it.
        for (int i = 0; i < copy->GetParamCount(); ++i) {
            IkxPluginParameter *p = copy->GetIntfParameters(i);
            QWidget *editor = IsInput(p) ? Editor(p->GetName()) : nullptr;
            const QString text = editor ? EditorText(editor) : QString();
            QString reason;
            if (!text.isEmpty() && !kxSetParameterText(p, text, reason))
                problems << reason;
        }
        // Required parameters are checked once the texts fit, because a refused text would leave
        // its parameter unset and be reported twice. The answer holds one message per line;
        // splitting it gives separate lines in the output and one joined sentence in the summary.
        QString missing;
        if (problems.isEmpty() && !kxCheckRequiredParameters(copy, missing))
            problems << missing.split(QLatin1Char('\n'));
        // A stopped or paused plugin runs no handler, yet its command reports success.
        if (plugin->GetPluginState() != psRunning)
            problems << QStringLiteral("The plugin is %1: its commands run only while it is running.")
                            .arg(StateName(plugin->GetPluginState()));
        if (!problems.isEmpty()) {
            summary = QStringLiteral("%1 was not run: %2").arg(name, problems.join(QLatin1Char(' ')));
            lines << QStringLiteral("%1 was not run").arg(name) << problems;
        } else {
            ok = copy->Execute();
            summary = name + (ok ? QStringLiteral(" completed") : QStringLiteral(" did not complete"));
            lines.append(summary);
            // The test of ok in the loop condition keeps output parameters out of the result when
            // the command did not complete.
            for (int i = 0; ok && i < copy->GetParamCount(); ++i) {
                IkxPluginParameter *p = copy->GetIntfParameters(i);
                if (IsOutput(p))
                    lines.append(QStringLiteral("%1 = %2").arg(
                        p->GetName(), p->GetIsNull() ? QStringLiteral("(null)") : p->GetAsString()));
            }
        }
    } catch (const std::exception &e) {
        summary = QStringLiteral("%1 failed: %2").arg(name, ExceptionMessage(e));
        lines.append(summary);
    }
    m_output->setPlainText(lines.join(QLatin1Char('\n')));
    // Reached after a run, a refusal and a caught exception alike, so one press gives one signal.
    emit Executed(summary, ok);
}

} // namespace kxdesk
