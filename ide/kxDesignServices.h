#pragma once
// What the design-time parts (the project wizard, the component registration, the property
// editors) ask of the development environment, behind one small interface: the installed language
// personalities, registration of wizards, custom modules, palette components and property
// editors, opening a project or a file, setting an option of the active project, message boxes
// and a folder browser.
//
// Three implementations: TkxConsoleDesignServices for the command-line tools (boxes print to
// stderr and answer from presets), TkxWidgetDesignServices for tools with a window (boxes and the
// folder browser go through the dialog layer, kxDialogs.h), and TkxRecordingDesignServices, a
// double for tests that records every call and answers from queues.

#include "kxDialogs.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QtCore/QTextStream>

#include <utility>

class QObject;

namespace kx {

class TkxPSWizard;
class TComponent;

/// The personality names the environment reports.
inline const QString DelphiPersonality = QStringLiteral("Delphi.Personality");
inline const QString CBuilderPersonality = QStringLiteral("CPlusPlusBuilder.Personality");

/// One property editor registration: the editor is used for properties of `PropertyType`,
/// limited to `ComponentClass` (empty: every class) and `PropertyName` (empty: every name).
struct TkxPropertyEditorRegistration {
    QString PropertyType;
    QString ComponentClass;
    QString PropertyName;
    QString EditorClass;
};

/// The form designer of the module being edited, as the property editors use it.
class IkxFormDesigner {
public:
    virtual ~IkxFormDesigner() = default;
    /// The designed root component (the plugin data module or the form).
    virtual TComponent *Root() const = 0;
    /// The names of the designed components, in the designer's order.
    virtual QStringList ComponentNames() const = 0;
    /// The designed component of that name, or null.
    virtual TComponent *GetComponent(const QString &name) const = 0;
    /// The name of the method assigned to event `eventName` of `instance`; empty when none is.
    virtual QString GetMethodName(QObject *instance, const QString &eventName) const = 0;
    /// Adds a method of that name and event type to the root's class.
    virtual void CreateMethod(const QString &name, const QString &eventType) = 0;
    /// Assigns a method to event `eventName` of `instance`.
    virtual void SetMethod(QObject *instance, const QString &eventName, const QString &methodName) = 0;
    /// Shows a method in the code editor.
    virtual void ShowMethod(const QString &name) = 0;
    /// Tells the designer that the module changed.
    virtual void Modified() = 0;
};

/// The environment's services as the design-time parts use them. Not thread-safe; used from the
/// main thread only.
class IkxDesignServices {
public:
    virtual ~IkxDesignServices() = default;

    // ---- personalities
    /// The installed language personalities, in the environment's order.
    virtual QStringList Personalities() const = 0;
    /// The personality of the environment's current view.
    virtual QString CurrentPersonality() const = 0;
    /// The gallery category the environment keeps under an identifier ("Delphi Projects").
    virtual QString GalleryCategory(const QString &identifier) const = 0;

    // ---- registration
    /// Adds a project wizard (not owned: it lives as long as the registering package).
    virtual void AddProjectWizard(TkxPSWizard *wizard) = 0;
    /// Registers a class whose objects open in the form designer as custom modules.
    virtual void RegisterCustomModule(const QString &className) = 0;
    /// Puts component classes on a palette page.
    virtual void RegisterComponents(const QString &page, const QStringList &classNames) = 0;
    virtual void RegisterPropertyEditor(const TkxPropertyEditorRegistration &registration) = 0;

    // ---- projects
    /// Opens a project file; `newGroup` asks for a new project group around it.
    virtual void OpenProject(const QString &fileName, bool newGroup) = 0;
    /// Opens a file in the editor.
    virtual void OpenFile(const QString &fileName) = 0;
    /// Sets a string option of the active project of the open project group; false when there is
    /// no active project.
    virtual bool SetActiveProjectOption(const QString &name, const QString &value) = 0;

    // ---- dialogs
    /// Shows a message box and returns the modal result of the button pressed (TModalResult).
    virtual int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    /// Shows a folder browser titled `title` starting at `folder`; on OK stores the choice in
    /// `folder` and returns true.
    virtual bool SelectDirectory(const QString &title, QString &folder) = 0;

    // ---- designer
    /// The form designer of the current module; null when the current module has none.
    virtual IkxFormDesigner *CurrentFormDesigner() const = 0;
};

/// The command-line environment: one personality (C++), registrations kept in lists, projects
/// "opened" by naming them on the output stream, project options accepted but not kept, message
/// boxes printed to the error stream and answered from presets, no folder browser.
class TkxConsoleDesignServices : public IkxDesignServices {
public:
    TkxConsoleDesignServices();

    /// The answer given to Yes/No questions (mrYes or mrNo; default mrNo, so nothing existing is
    /// overwritten unless asked for).
    int QuestionAnswer = mrNo;
    /// Where OpenProject/OpenFile name what they open; stdout when null. Not owned.
    QTextStream *Out = nullptr;
    /// Where message boxes are printed; stderr when null. Not owned.
    QTextStream *Err = nullptr;

    /// What was registered and opened, in order ("project <file>", "file <file>").
    QStringList Opened;
    QList<TkxPSWizard *> Wizards;
    QStringList CustomModules;
    QList<std::pair<QString, QStringList>> Components;
    QList<TkxPropertyEditorRegistration> PropertyEditors;

    QStringList Personalities() const override;
    QString CurrentPersonality() const override;
    QString GalleryCategory(const QString &identifier) const override;
    void AddProjectWizard(TkxPSWizard *wizard) override;
    void RegisterCustomModule(const QString &className) override;
    void RegisterComponents(const QString &page, const QStringList &classNames) override;
    void RegisterPropertyEditor(const TkxPropertyEditorRegistration &registration) override;
    void OpenProject(const QString &fileName, bool newGroup) override;
    void OpenFile(const QString &fileName) override;
    bool SetActiveProjectOption(const QString &name, const QString &value) override;
    int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    bool SelectDirectory(const QString &title, QString &folder) override;
    IkxFormDesigner *CurrentFormDesigner() const override { return nullptr; }

protected:
    QTextStream &OutStream();
    QTextStream &ErrStream();

private:
    QString m_activeProject;
    QTextStream m_stdout;
    QTextStream m_stderr;
};

/// A tool with a window: like the console services, but message boxes and the folder browser are
/// real dialogs (through the dialog layer, so tests can answer them).
class TkxWidgetDesignServices : public TkxConsoleDesignServices {
public:
    int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    bool SelectDirectory(const QString &title, QString &folder) override;
};

/// A double for tests: every call is recorded as one line in `Calls` ("MessageDlg <text>",
/// "OpenProject <file> group=0", ...), message boxes and folder browsers answer from queues.
class TkxRecordingDesignServices : public IkxDesignServices {
public:
    QStringList PersonalityList{CBuilderPersonality};
    QString Current = CBuilderPersonality;
    /// Answers of the coming message boxes, first first; an empty queue answers mrCancel.
    QList<int> MessageAnswers;
    /// Answers of the coming folder browsers; an empty text (or an empty queue) cancels.
    QStringList FolderAnswers;
    /// Whether an active project exists for SetActiveProjectOption.
    bool HasActiveProject = true;

    /// One message box asked for.
    struct Message {
        QString Text;
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
    };
    QList<Message> Messages;
    QStringList Calls;
    QList<TkxPSWizard *> Wizards;
    QList<TkxPropertyEditorRegistration> PropertyEditors;

    QStringList Personalities() const override { return PersonalityList; }
    QString CurrentPersonality() const override { return Current; }
    QString GalleryCategory(const QString &identifier) const override;
    void AddProjectWizard(TkxPSWizard *wizard) override;
    void RegisterCustomModule(const QString &className) override;
    void RegisterComponents(const QString &page, const QStringList &classNames) override;
    void RegisterPropertyEditor(const TkxPropertyEditorRegistration &registration) override;
    void OpenProject(const QString &fileName, bool newGroup) override;
    void OpenFile(const QString &fileName) override;
    bool SetActiveProjectOption(const QString &name, const QString &value) override;
    int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    bool SelectDirectory(const QString &title, QString &folder) override;
    IkxFormDesigner *CurrentFormDesigner() const override { return Designer; }

    /// The designer CurrentFormDesigner() returns (not owned; null: none).
    IkxFormDesigner *Designer = nullptr;
};

/// A form designer for tests over a real root component: method assignments are kept in a table
/// (seeded by tests), CreateMethod, SetMethod, ShowMethod and Modified are recorded in `Calls`.
class TkxRecordingFormDesigner : public IkxFormDesigner {
public:
    /// `root` is not owned; its owned components are the designed components.
    explicit TkxRecordingFormDesigner(TComponent *root) : FRoot(root) {}

    QStringList Calls;

    TComponent *Root() const override { return FRoot; }
    QStringList ComponentNames() const override;
    TComponent *GetComponent(const QString &name) const override;
    QString GetMethodName(QObject *instance, const QString &eventName) const override;
    void CreateMethod(const QString &name, const QString &eventType) override;
    void SetMethod(QObject *instance, const QString &eventName, const QString &methodName) override;
    void ShowMethod(const QString &name) override;
    void Modified() override;

private:
    TComponent *FRoot; // not owned
    QList<std::pair<std::pair<QObject *, QString>, QString>> FMethods;
};

} // namespace kx
