/*
 * Registers the design-time package and turns installed templates into a new plugin project. Both
 * Execute variants first settle the template base, then obtain options from the dialog or the
 * caller, and meet in CreateProject. That method checks the options, copies and fills in the
 * templates, optionally writes the settings file and opens the result. Problems with options or
 * installation are shown in a message box and give false, while failures on template or target
 * files are thrown as EOSError.
 */
#include "kxPluginReg.h"

#include "kxDesignServices.h"
#include "kxFileIO.h"
#include "kxPluginSettings.h"
#include "kxRegistry.h"
#include "kxSysUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace kx {

namespace {

const QString kTemplatesDLL = QStringLiteral("Templates/Plugin.DLL/");
const QString kTemplatesBPL = QStringLiteral("Templates/Plugin.BPL/");
// The runtime's name as a project refers to it (find_package, target namespace).
const QString kCorePackage = QStringLiteral("kxPluginHost");
// Template files are small text files; anything larger is not a template.
constexpr qint64 kMaxTemplateSize = 16 * 1024 * 1024;

// Does not return: callers count on the throw to leave their own function, so no code after a call
// needs to handle the failure.
void Raise(const QString &what, const QString &fileName, const QString &reason)
{
    throw EOSError(QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(fileName), reason));
}

QByteArray ReadTemplate(const QString &fileName)
{
    QByteArray bytes;
    // An empty string means success; any other text is the reason, which ends up in the
    // exception's message.
    const QString problem = ReadFileContents(fileName, kMaxTemplateSize, bytes);
    if (!problem.isEmpty())
        Raise(QStringLiteral("Cannot read"), fileName, problem);
    return bytes;
}

void WriteTarget(const QString &fileName, const QByteArray &bytes)
{
    // Written through a new file renamed over the target: an interrupted write never leaves a
    // half-written file in place of the one the developer chose to overwrite, and a device or
    // FIFO of that name is refused rather than replaced.
    const QString problem = ReplaceFileContents(fileName, bytes);
    if (!problem.isEmpty())
        Raise(QStringLiteral("Cannot write"), fileName, problem);
}

} // namespace

TkxPSWizard::TkxPSWizard(TkxPSWizardType AType, IkxDesignServices &services) : FType(AType), FServices(services)
{
}

QString TkxPSWizard::GetIDString() const
{
    return FType == wtCBuilder ? QStringLiteral("Kexmoor.PluginManagerWizard.CPP")
                               : QStringLiteral("Kexmoor.PluginManagerWizard.D32");
}

QString TkxPSWizard::GetName() const
{
    return FType == wtCBuilder ? QStringLiteral("PluginManager Wizard - C++Builder personality")
                               : QStringLiteral("PluginManager Wizard - Delphi personality");
}

QString TkxPSWizard::GetGalleryCategory() const
{
    return FServices.GalleryCategory(QStringLiteral("Delphi Projects"));
}

QString TkxPSWizard::GetPersonality() const
{
    return FType == wtCBuilder ? CBuilderPersonality : DelphiPersonality;
}

QStringList TkxPSWizard::TemplateFolders() const
{
    // A folder set by SetCommonFileDir is exclusive: neither the installation key nor the default
    // folders are consulted, even when it holds no templates.
    if (!FCommonFileDir.isEmpty())
        return {IncludeTrailingPathDelimiter(FCommonFileDir)};
    QStringList folders;
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        if (reg.OpenKeyReadOnly(KXPH_INSTALLATION_KEY) && reg.ValueExists(QStringLiteral("CommonFileDir")))
            folders << IncludeTrailingPathDelimiter(reg.ReadString(QStringLiteral("CommonFileDir")));
    } catch (const ERegistryException &) {
        // A damaged machine hive counts as a missing installation.
    }
    for (const QString &folder : FDefaultCommonFileDirs)
        if (!folder.isEmpty())
            folders << IncludeTrailingPathDelimiter(folder);
    return folders;
}

namespace {

bool HoldsTemplates(const QString &base)
{
    // Both roots are required although one project uses just one of them, so a base accepted here
    // serves either plugin type. The paths are joined by plain concatenation, so base must end
    // with a delimiter.
    return DirectoryExists(base + kTemplatesDLL) && DirectoryExists(base + kTemplatesBPL);
}

} // namespace

bool TkxPSWizard::FindTemplateBase(QString &base) const
{
    for (const QString &folder : TemplateFolders()) {
        if (HoldsTemplates(folder)) {
            base = folder;
            return true;
        }
    }
    return false;
}

bool TkxPSWizard::TemplateBase(QString &base) const
{
    if (FindTemplateBase(base))
        return true;
    // From here on only the wording of the message is decided. When the program supplied folders
    // itself, a missing key is not the cause, so the key is not tried and the template folder is
    // named. Otherwise the key is opened once more to tell a missing installation from missing
    // templates.
    bool opened = !FCommonFileDir.isEmpty() || !FDefaultCommonFileDirs.isEmpty();
    if (!opened) {
        try {
            TRegistry reg(HKEY_LOCAL_MACHINE);
            opened = reg.OpenKeyReadOnly(KXPH_INSTALLATION_KEY);
        } catch (const ERegistryException &) {
            opened = false;
        }
    }
    FServices.MessageDlg(opened ? QStringLiteral("Template folder not found. Please check installation settings.")
                                : QStringLiteral("No KXPH registry settings found."),
                         mtError, MsgDlgButton(mbCancel));
    return false;
}

bool TkxPSWizard::Execute()
{
    QString base;
    if (!TemplateBase(base))
        return false;
    TkxProjectOptions options;
    {
        // The inner block destroys the dialog before any project file is written; the options are
        // read out of its widgets while it still exists.
        auto dialog = std::make_unique<TfrmKXPluginWizard>(nullptr, this);
        if (DialogLayer().ShowModal(*dialog) != mrOk)
            return false;
        options = dialog->GetProjectOptions();
    }
    return CreateProject(base, options);
}

bool TkxPSWizard::Execute(const TkxProjectOptions &options)
{
    QString base;
    if (!TemplateBase(base))
        return false;
    // ProjectOptionsProblem does not look at the folder, so it is checked here. In the run with
    // the dialog, FormCloseQuery makes the same check.
    if (Trim(options.ProjectFolder).isEmpty()) {
        FServices.MessageDlg(QStringLiteral("Project folder cannot be empty"), mtWarning, MsgDlgButton(mbCancel));
        return false;
    }
    TkxProjectOptions o = options;
    o.ProjectFolder = IncludeTrailingPathDelimiter(o.ProjectFolder);
    return CreateProject(base, o);
}

bool TkxPSWizard::CreateProject(const QString &base, const TkxProjectOptions &o) const
{
    // The names become file names and the texts go into sources: refuse what would write outside
    // the project folder or produce sources that do not compile, before anything is written.
    const QString problem = ProjectOptionsProblem(o);
    if (!problem.isEmpty()) {
        FServices.MessageDlg(problem, mtError, MsgDlgButton(mbCancel));
        return false;
    }
    const QString folder = IncludeTrailingPathDelimiter(o.ProjectFolder);

    // Project group files are copied only when a new group is asked for.
    const QString excluded = o.NewProjectGroup ? QStringLiteral(".bpg;") : QStringLiteral(".bpg;.bdsgroup;");
    // The language comes from the options, not from FType: a wizard registered for Delphi creates
    // a C++ project when the dialog says so. A C++ library, for example, takes its files from base
    // + "Templates/Plugin.DLL/CBuilder/".
    const QString source = base + (o.PluginType == ptPackage ? kTemplatesBPL : kTemplatesDLL) +
                           (o.Personality == wtCBuilder ? QStringLiteral("CBuilder/") : QStringLiteral("Delphi/"));
    if (!DirectoryExists(folder) && !QDir().mkpath(folder))
        Raise(QStringLiteral("Cannot create"), folder, QStringLiteral("the folder could not be created"));

    // Takes the files directly in this folder, hidden ones included, in name order; subfolders are
    // not copied.
    const QStringList files = QDir(source).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : files) {
        const QString ext = ExtractFileExt(name);
        // The appended semicolon makes whole extensions match: ".bds" is looked up as ".bds;",
        // which is not in ".bpg;.bdsgroup;". An extension of ".bpg" is in both lists and is
        // skipped either way.
        if (!ext.isEmpty() && excluded.contains(ext + QLatin1Char(';'), Qt::CaseInsensitive))
            continue;
        // The replacement works in place, hence the copy of the name: source + name is still
        // needed to read the template. "_PRJNAMEGroup.bdsgroup" becomes "UserPluginGroup.bdsgroup"
        // for the project "UserPlugin".
        const QString target = folder + QString(name).replace(QLatin1String("_PRJNAME"), o.ProjectName, Qt::CaseInsensitive);
        // Any answer but Yes keeps the existing file and goes on with the next template; it does
        // not end the run.
        if (QFileInfo::exists(target) &&
            FServices.MessageDlg(Format(QStringLiteral("File %s already exists. Overwrite?"), {target}), mtWarning,
                                 mbYesNo) != mrYes)
            continue;
        const QByteArray bytes = ReadTemplate(source + name);
        // Written byte for byte, because decoding binary content as UTF-8 and encoding it again
        // would alter it.
        if (ext.compare(QLatin1String(".res"), Qt::CaseInsensitive) == 0) {
            WriteTarget(target, bytes);
            continue;
        }
        const QString guid = CreateGUIDString();
        QString text = QString::fromUtf8(bytes);
        const std::pair<const char *, QString> placeholders[] = {
            {"{$PRJNAME}", o.ProjectName},     {"{$GUID}", guid},
            {"{$CLASSNAME}", o.PluginClassName}, {"{$PLUGINID}", o.PluginID},
            {"{$SUBSYSTEMID}", o.SubSystemID}, {"{$DESCRIPTION}", o.Description},
            {"{$AUTHOR}", o.Author},           {"{$VERSION}", o.Version},
            {"{$SYSTEMBPL}", QStringLiteral("rtl,")}, {"{$COREBPL}", kCorePackage},
        };
        // The keys are replaced one after another over the whole text, so the table's order
        // counts: a value put in by an early entry is searched again for the later keys.
        for (const auto &[key, value] : placeholders)
            text.replace(QLatin1String(key), value, Qt::CaseInsensitive);
        WriteTarget(target, text.toUtf8());
    }

    // A failed read or write has thrown before this point, so the settings file is written only
    // after the template loop has run to its end.
    if (o.GenerateCfg)
        kxSavePluginSettings(o.PluginType, folder, o.ProjectName, o.PluginClassName, o.Description, o.PluginID,
                             o.SubSystemID, o.Author, o.Version, o.Enabled, o.Mandatory);

    // A project group when the templates bring one, else the CMake project of the folder.
    const QString p = folder + o.ProjectName;
    // These tests look at what is on disk, not at what this run copied, so a file kept by
    // declining the overwrite is opened as well.
    if (FileExists(p + QStringLiteral("Group.bdsgroup"))) {
        FServices.OpenProject(p + QStringLiteral("Group.bdsgroup"), false);
    } else if (FileExists(folder + QStringLiteral("CMakeLists.txt"))) {
        FServices.OpenProject(folder + QStringLiteral("CMakeLists.txt"), false);
    } else if (FileExists(p + QStringLiteral(".dpk"))) {
        FServices.OpenFile(p + QStringLiteral(".dpk"));
    } else {
        // The files have been written by now: false here means that no project was opened, not
        // that nothing was created.
        FServices.MessageDlg(QStringLiteral("Cannot find KXPH project!"), mtError, MsgDlgButton(mbOK));
        return false;
    }
    // Has to follow the opening calls above, as it acts on whichever project is active.
    FServices.SetActiveProjectOption(QStringLiteral("ExeDescription"), o.Description);
    return true;
}

void TkxDesignPackage::Register(IkxDesignServices &services)
{
    services.RegisterCustomModule(QStringLiteral("TkxPlugin"));
    services.RegisterComponents(QStringLiteral("Kex Moor"),
                                {QStringLiteral("TkxPluginManager"), QStringLiteral("TkxPluginConfigPanel")});
    const QStringList personalities = services.Personalities();
    for (const auto &[personality, type] : {std::pair{DelphiPersonality, wtDelphi}, std::pair{CBuilderPersonality, wtCBuilder}}) {
        if (!personalities.contains(personality))
            continue;
        // The package owns the wizard and the environment gets a plain pointer. Since each wizard
        // is allocated on its own, that pointer stays valid when the vector grows, until the
        // package is destroyed.
        FWizards.push_back(std::make_unique<TkxPSWizard>(type, services));
        services.AddProjectWizard(FWizards.back().get());
    }
    services.RegisterPropertyEditor(
        {QStringLiteral("TkxPluginCommands"), QString(), QString(), QStringLiteral("TkxPluginCommandsProperty")});
    services.RegisterPropertyEditor({QStringLiteral("TComponent"), QStringLiteral("TkxMenuSettings"),
                                     QStringLiteral("MainMenu"), QStringLiteral("TkxMenuLinkComponentProperty")});
}

} // namespace kx
