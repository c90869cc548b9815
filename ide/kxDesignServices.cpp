/*
 * Implements the design-time services for a command line, for a tool with windows and for tests.
 * The console class keeps registrations in lists, names opened files on a stream and settles
 * message boxes by a preset; the widget class inherits that and replaces only the two dialog
 * calls. The recording classes log requests as text lines, and their dialogs take answers from
 * queues in order. In the console class, OpenProject must come before SetActiveProjectOption for
 * the latter to succeed.
 */
#include "kxDesignServices.h"

#include "kxComponent.h"

#include <QCoreApplication>

#include <cstdio>

namespace kx {

namespace {

QString TypeText(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirmation");
    // A custom box has no kind of its own and falls through to the neutral word below.
    case mtCustom: break;
    }
    return QStringLiteral("Message");
}

} // namespace

// ---- console ----------------------------------------------------------------------------------

TkxConsoleDesignServices::TkxConsoleDesignServices() : m_stdout(stdout), m_stderr(stderr)
{
}

QTextStream &TkxConsoleDesignServices::OutStream()
{
    // Out is looked at on each call, so a caller may redirect the output between calls.
    return Out ? *Out : m_stdout;
}

QTextStream &TkxConsoleDesignServices::ErrStream()
{
    return Err ? *Err : m_stderr;
}

QStringList TkxConsoleDesignServices::Personalities() const
{
    return {CBuilderPersonality};
}

QString TkxConsoleDesignServices::CurrentPersonality() const
{
    return CBuilderPersonality;
}

QString TkxConsoleDesignServices::GalleryCategory(const QString &identifier) const
{
    return identifier;
}

void TkxConsoleDesignServices::AddProjectWizard(TkxPSWizard *wizard)
{
    Wizards << wizard;
}

void TkxConsoleDesignServices::RegisterCustomModule(const QString &className)
{
    CustomModules << className;
}

void TkxConsoleDesignServices::RegisterComponents(const QString &page, const QStringList &classNames)
{
    Components.append({page, classNames});
}

void TkxConsoleDesignServices::RegisterPropertyEditor(const TkxPropertyEditorRegistration &registration)
{
    PropertyEditors << registration;
}

void TkxConsoleDesignServices::OpenProject(const QString &fileName, bool newGroup)
{
    Q_UNUSED(newGroup);
    Opened << QStringLiteral("project ") + fileName;
    // Remembered only so that SetActiveProjectOption can tell that a project is open; a later
    // project replaces it, while OpenFile leaves it alone.
    m_activeProject = fileName;
    // Qt::endl also flushes, so the line appears at once and does not wait in the stream's buffer.
    OutStream() << "Project: " << fileName << Qt::endl;
}

void TkxConsoleDesignServices::OpenFile(const QString &fileName)
{
    Opened << QStringLiteral("file ") + fileName;
    OutStream() << "File: " << fileName << Qt::endl;
}

bool TkxConsoleDesignServices::SetActiveProjectOption(const QString &name, const QString &value)
{
    // Project options belong to an IDE's project file: a command line has none to keep, and
    // printing the IDE's option name would only puzzle whoever reads the output.
    Q_UNUSED(name);
    Q_UNUSED(value);
    // True while the project opened last had a non-empty name; the option itself is dropped.
    return !m_activeProject.isEmpty();
}

int TkxConsoleDesignServices::MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // One line as a command-line program reports: "<program>: <text>", the kind of box named
    // unless it is an error, and a question followed by the answer given in its place.
    const bool question = (buttons & MsgDlgButton(mbYes)) && (buttons & MsgDlgButton(mbNo));
    // Yes and No must both be offered for the preset to count. Otherwise OK wins if offered, and
    // mrCancel stands for the rest, even for a box without a Cancel button.
    const int answer = question ? QuestionAnswer : (buttons & MsgDlgButton(mbOK)) ? int(mrOk) : int(mrCancel);
    const QString program = QCoreApplication::applicationName();
    if (!program.isEmpty())
        ErrStream() << program << ": ";
    // An mtWarning box with OK and the text "File exists" in a program named demo prints "demo:
    // warning: File exists"; a Yes/No box leaves out the kind whatever its type.
    if (type != mtError && !question)
        ErrStream() << TypeText(type).toLower() << ": ";
    ErrStream() << text;
    if (question)
        ErrStream() << " " << (answer == mrYes ? "Yes" : "No");
    ErrStream() << Qt::endl;
    return answer;
}

bool TkxConsoleDesignServices::SelectDirectory(const QString &, QString &)
{
    // Reports a cancelled choice and leaves the folder untouched, since there is no browser to
    // ask.
    return false;
}

// ---- widgets ----------------------------------------------------------------------------------

int TkxWidgetDesignServices::MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return DialogLayer().MessageDlg(nullptr, text, type, buttons);
}

bool TkxWidgetDesignServices::SelectDirectory(const QString &title, QString &folder)
{
    return DialogLayer().SelectDirectory(nullptr, title, folder);
}

// ---- recording double -------------------------------------------------------------------------

QString TkxRecordingDesignServices::GalleryCategory(const QString &identifier) const
{
    return QStringLiteral("category:") + identifier;
}

void TkxRecordingDesignServices::AddProjectWizard(TkxPSWizard *wizard)
{
    Wizards << wizard;
    Calls << QStringLiteral("AddProjectWizard");
}

void TkxRecordingDesignServices::RegisterCustomModule(const QString &className)
{
    Calls << QStringLiteral("RegisterCustomModule ") + className;
}

void TkxRecordingDesignServices::RegisterComponents(const QString &page, const QStringList &classNames)
{
    Calls << QStringLiteral("RegisterComponents ") + page + QStringLiteral(": ") + classNames.join(QLatin1Char(','));
}

void TkxRecordingDesignServices::RegisterPropertyEditor(const TkxPropertyEditorRegistration &registration)
{
    PropertyEditors << registration;
    Calls << QStringLiteral("RegisterPropertyEditor ") + registration.EditorClass;
}

void TkxRecordingDesignServices::OpenProject(const QString &fileName, bool newGroup)
{
    Calls << QStringLiteral("OpenProject %1 group=%2").arg(fileName).arg(int(newGroup));
}

void TkxRecordingDesignServices::OpenFile(const QString &fileName)
{
    Calls << QStringLiteral("OpenFile ") + fileName;
}

bool TkxRecordingDesignServices::SetActiveProjectOption(const QString &name, const QString &value)
{
    Calls << QStringLiteral("SetActiveProjectOption %1=%2").arg(name, value);
    return HasActiveProject;
}

int TkxRecordingDesignServices::MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    // Messages keeps the type and buttons, which the line in Calls leaves out.
    Messages.append({text, type, buttons});
    Calls << QStringLiteral("MessageDlg ") + text;
    // Each box uses up one answer, so a test must queue them in the order the boxes appear.
    return MessageAnswers.isEmpty() ? int(mrCancel) : MessageAnswers.takeFirst();
}

bool TkxRecordingDesignServices::SelectDirectory(const QString &title, QString &folder)
{
    // Logged before an answer is taken, so the line shows the starting folder, not the chosen one.
    Calls << QStringLiteral("SelectDirectory %1 at %2").arg(title, folder);
    // An empty queued text is used up too, which lets a test cancel one browser and answer the
    // next.
    const QString answer = FolderAnswers.isEmpty() ? QString() : FolderAnswers.takeFirst();
    if (answer.isEmpty())
        return false;
    folder = answer;
    return true;
}

// ---- recording designer -----------------------------------------------------------------------

QStringList TkxRecordingFormDesigner::ComponentNames() const
{
    QStringList names;
    for (int i = 0; i < FRoot->ComponentCount(); ++i)
        names << FRoot->Components(i)->Name();
    return names;
}

TComponent *TkxRecordingFormDesigner::GetComponent(const QString &name) const
{
    return FRoot->FindComponent(name);
}

QString TkxRecordingFormDesigner::GetMethodName(QObject *instance, const QString &eventName) const
{
    // Matches by object identity and exact event name. SetMethod keeps one entry per pair, so the
    // first match is the answer.
    for (const auto &[key, method] : FMethods)
        if (key.first == instance && key.second == eventName)
            return method;
    return QString();
}

void TkxRecordingFormDesigner::CreateMethod(const QString &name, const QString &eventType)
{
    // Only logged; the table that GetMethodName reads changes through SetMethod.
    Calls << QStringLiteral("CreateMethod %1 %2").arg(name, eventType);
}

void TkxRecordingFormDesigner::SetMethod(QObject *instance, const QString &eventName, const QString &methodName)
{
    // Bound by reference so that the assignment reaches the table. Replacing in place keeps one
    // entry per instance and event; an empty method name is stored too and then reads like no
    // assignment.
    for (auto &[key, method] : FMethods)
        if (key.first == instance && key.second == eventName) {
            method = methodName;
            Calls << QStringLiteral("SetMethod %1=%2").arg(eventName, methodName);
            return;
        }
    FMethods.append({{instance, eventName}, methodName});
    Calls << QStringLiteral("SetMethod %1=%2").arg(eventName, methodName);
}

void TkxRecordingFormDesigner::ShowMethod(const QString &name)
{
    Calls << QStringLiteral("ShowMethod ") + name;
}

void TkxRecordingFormDesigner::Modified()
{
    Calls << QStringLiteral("Modified");
}

} // namespace kx
