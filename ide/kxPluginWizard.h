#pragma once
// The new-plugin wizard's dialog and the options it returns.

#include "kxPluginManagerType.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace kx {

class IkxDesignServices;
class TkxPSWizard;

/// The language a wizard creates projects for.
enum TkxPSWizardType { wtDelphi = 0, wtCBuilder = 1 };

/// What the developer chose in the wizard's dialog (or on the command line).
struct TkxProjectOptions {
    TkxPSWizardType Personality = wtCBuilder;
    TkxPluginType PluginType = ptPackage;
    QString ProjectFolder;   ///< always ends with "/" when it comes from the dialog
    QString ProjectName;
    QString PluginClassName;
    QString Description;
    QString PluginID;
    QString SubSystemID;
    bool NewProjectGroup = false;
    bool GenerateCfg = true;
    bool Enabled = true;
    bool Mandatory = false;
    QString Author;
    QString Version;
};

/// The registry key (below HKEY_LOCAL_MACHINE) of the installation settings: "CommonFileDir" (the
/// folder the templates lie below) and "DefaultProjectLocation" (the last project folder used).
inline const QString KXPH_INSTALLATION_KEY = QStringLiteral("SOFTWARE\\Kex Moor\\KX Plugin Host\\CurrentVersion");

/// The first reason the options cannot make a project, as the message the developer sees, or an
/// empty string. In this order: the four required fields ("Please specify Project Name for new
/// plug-in.", "Please specify Plug-in Class Name.", "Plugin ID cannot be blank.", "Plugin SubSystem
/// ID cannot be blank.", each tested exactly as typed); then names that cannot be used (the project
/// name and the class name become file names and C++ identifiers, so each must be an ASCII
/// identifier: a path separator, "..", a blank or any other character is refused); then the texts
/// written into the generated sources (description, identifiers, author, version), which may hold
/// no double quote, backslash or control character.
QString ProjectOptionsProblem(const TkxProjectOptions &options);

/// The dialog: 489 x 419 (larger when the font needs more room), fixed, "KX Plugin Wizard".
/// Message boxes and the folder browser go through the wizard's design services.
class TfrmKXPluginWizard : public QDialog {
    Q_OBJECT
public:
    /// Fills the boxes: the personalities the services report, the stored default project folder,
    /// new GUIDs for the plugin and subsystem identifiers. `wizard` is not owned.
    TfrmKXPluginWizard(QWidget *AOwner, TkxPSWizard *AWizard);

    /// The options of the current box contents.
    TkxProjectOptions GetProjectOptions() const;

    /// "&Browse": a folder browser at the current project folder; the choice gets a trailing "/".
    void btnProjectFolderClick();
    /// OK: validates (stopping at the first problem with an error box) and closes with OK, saving
    /// the project folder as "DefaultProjectLocation".
    void btnOkClick();

    QComboBox *cbPersonality = nullptr;
    QComboBox *cbPluginType = nullptr;
    QLineEdit *edProjectFolder = nullptr;
    QPushButton *btnProjectFolder = nullptr;
    QLineEdit *edProjectName = nullptr;
    QLineEdit *edClassName = nullptr;
    QLineEdit *edDescription = nullptr;
    QLineEdit *edPluginID = nullptr;
    QLineEdit *edSubSystemID = nullptr;
    QLineEdit *edAuthor = nullptr;
    QLineEdit *edVersion = nullptr;
    QCheckBox *chkEnabled = nullptr;
    QCheckBox *chkMandatory = nullptr;
    QCheckBox *chkNewProjectGroup = nullptr;
    QCheckBox *chkGenerateCfg = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

private:
    /// The checks made when the dialog is about to close with OK; false keeps it open.
    bool FormCloseQuery();
    IkxDesignServices &Services() const;
    TkxPSWizard *FWizard; // not owned
};

/// The stored "DefaultProjectLocation" (empty when there is none or the hive cannot be read).
QString ReadDefaultProjectLocation();
/// Stores "DefaultProjectLocation", creating the key; writes nothing when the key cannot be
/// opened or created (for example a machine hive the user may not write).
void WriteDefaultProjectLocation(const QString &folder);

} // namespace kx
