#pragma once
// The new-plugin project wizard: creates a plugin project from the installed templates.

#include "kxPluginWizard.h"

#include <QIcon>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace kx {

class IkxDesignServices;

/// A project wizard for one language personality.
///
/// Templates: "CommonFileDir" (KXPH_INSTALLATION_KEY) + "Templates/Plugin.BPL/" and
/// "Templates/Plugin.DLL/", each with a folder per personality ("CBuilder/", "Delphi/") holding the
/// project's files. A file name's "_PRJNAME" becomes the project name; in the text the
/// placeholders {$PRJNAME}, {$GUID} (one new GUID per file), {$CLASSNAME}, {$PLUGINID},
/// {$SUBSYSTEMID}, {$DESCRIPTION}, {$AUTHOR}, {$VERSION}, {$SYSTEMBPL} and {$COREBPL} (the
/// runtime's CMake package name) are filled in, ignoring case. ".res" files are copied as they
/// are.
class TkxPSWizard {
public:
    /// `services` is not owned and must outlive the wizard.
    TkxPSWizard(TkxPSWizardType AType, IkxDesignServices &services);

    enum TWizardState { wsEnabled = 1, wsChecked = 2 };

    TkxPSWizardType WizardType() const { return FType; }
    IkxDesignServices &Services() const { return FServices; }

    QString GetIDString() const;
    QString GetName() const;
    int GetState() const { return wsEnabled; }
    QString GetAuthor() const { return QStringLiteral("Kex Moor"); }
    QString GetComment() const { return GetName(); }
    QString GetPage() const { return QStringLiteral("Kex Moor"); }
    /// The wizard's picture, drawn at 16, 32 and 64 pixels.
    QIcon GetGlyph() const;
    QString GetDesigner() const { return QString(); }
    QString GetGalleryCategory() const;
    QString GetPersonality() const;

    /// Runs the wizard with its dialog. True when a project was created and opened.
    bool Execute();
    /// Runs the wizard without a dialog on options given in full (scripted use); the options are
    /// checked as the dialog checks them. True when a project was created and opened.
    bool Execute(const TkxProjectOptions &options);

    /// Takes the templates below `folder` instead of the installation key's "CommonFileDir" (for
    /// scripted use without installation settings); empty restores the key.
    void SetCommonFileDir(const QString &folder) { FCommonFileDir = folder; }
    /// Folders to look for the templates in after the installation key's "CommonFileDir" (a
    /// program's own installed templates): with them a missing or stale key is no longer an error
    /// as long as one of them holds both template folders. None by default.
    void SetDefaultCommonFileDirs(const QStringList &folders) { FDefaultCommonFileDirs = folders; }

    /// The folders the templates are looked for in, in order: the one SetCommonFileDir() gave,
    /// else the installation key's "CommonFileDir" (when the key has one) and the default folders.
    QStringList TemplateFolders() const;
    /// The first of TemplateFolders() that holds both template roots, with trailing "/"; false when
    /// none does. Shows no message.
    bool FindTemplateBase(QString &base) const;
    /// The installation's template base folder (with trailing "/"), or an error box and false
    /// when the installation key or a template folder is missing.
    bool TemplateBase(QString &base) const;
    /// Copies the templates below `base` into the project folder, writes the .plg file and opens
    /// the project. A template that cannot be read or a target that cannot be written raises
    /// EOSError (files already written stay). True when a project was opened.
    bool CreateProject(const QString &base, const TkxProjectOptions &options) const;

private:
    TkxPSWizardType FType;
    IkxDesignServices &FServices;
    QString FCommonFileDir;
    QStringList FDefaultCommonFileDirs;
};

/// The design-time package as the environment loads it: Register() makes its registrations and
/// the package owns the wizards it adds until it is unloaded (destroyed).
class TkxDesignPackage {
public:
    /// In this order: TkxPlugin as a custom module; TkxPluginManager and TkxPluginConfigPanel on
    /// the palette page "Kex Moor"; a wizard per installed personality (Delphi, C++); the commands
    /// editor for every TkxPluginCommands property; the menu link editor for
    /// TkxMenuSettings.MainMenu.
    void Register(IkxDesignServices &services);
    const std::vector<std::unique_ptr<TkxPSWizard>> &Wizards() const { return FWizards; }

private:
    std::vector<std::unique_ptr<TkxPSWizard>> FWizards;
};

} // namespace kx
