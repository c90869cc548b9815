#pragma once
// The command window: every command of every loaded plugin, its input parameters as editors,
// and Execute, which checks the input, runs a private copy of the command and shows its output
// parameters.

#include "kxPluginManager.h"

#include <QWidget>

class QFormLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

namespace kxdesk {

class CommandWindow : public QWidget {
    Q_OBJECT
public:
    /// A window (top level, child of `parent`) over `manager`'s plugins (not owned).
    CommandWindow(kx::TkxPluginManager *manager, QWidget *parent);

    /// Lists the commands of the plugins loaded now; keeps the selection when it still exists.
    void Refresh();
    /// Selects a command by its plugin's module file name (without folder) and its name.
    bool Select(const QString &moduleName, const QString &command);

    QTreeWidget *Commands() const { return m_tree; }
    QPushButton *ExecuteButton() const { return m_execute; }
    QPlainTextEdit *Output() const { return m_output; }
    /// The editor of an input parameter of the selected command ("param_<name>"), or null.
    QWidget *Editor(const QString &paramName) const;

signals:
    /// Execute was pressed: "Greet completed", or why the command did not run or complete
    /// (`ok` false); the main window logs it.
    void Executed(const QString &summary, bool ok);

private:
    void ShowSelected();
    void Execute();
    kx::IkxPlugin *SelectedPlugin(QString *command = nullptr) const;

    kx::TkxPluginManager *m_manager;  // Not owned.
    QTreeWidget *m_tree;
    QLabel *m_description;
    QWidget *m_params;
    QFormLayout *m_form;
    QPushButton *m_execute;
    QPlainTextEdit *m_output;
};

} // namespace kxdesk
