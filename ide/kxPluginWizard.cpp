/*
 * Collects and checks the options for a new plugin project. The dialog builds its widgets in code,
 * and GetProjectOptions reads them back into a TkxProjectOptions whenever it is called. OK runs
 * ProjectOptionsProblem first and FormCloseQuery second, and the dialog is accepted only when both
 * pass. The project folder travels through the registry: it is read when the dialog is built and
 * stored when OK succeeds. ProjectOptionsProblem is a free function, so that project creation
 * without the dialog applies the same rules.
 */
#include "kxPluginWizard.h"

#include "kxDesignServices.h"
#include "kxPluginReg.h"
#include "kxRegistry.h"
#include "kxSysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx {

namespace {

// A name that becomes a file name and a C++ identifier: ASCII letters, digits and underscores,
// not beginning with a digit. This also keeps out path separators, "..", blanks and characters
// a file system or a build tool treats specially. The length leaves room for the longest
// template suffix within a 255-byte file name.
bool UsableName(const QString &name)
{
    // The permitted characters take one byte each, so 200 of them leave 55 of the 255 bytes;
    // "Group.bdsgroup" needs 14.
    return name.size() <= 200 && IsValidIdent(name);
}

// A text written into generated sources between double quotes.
bool UsableText(const QString &text)
{
    // Tabs and line breaks fall under the range below 0x20. The two Unicode separators are tested
    // by themselves because they are not in the control category. Empty text passes, as do letters
    // outside ASCII.
    for (const QChar c : text)
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F ||
            c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

QString NameProblem(const QString &what, const QString &name)
{
    return QStringLiteral("%1 \"%2\" cannot be used: it names files and C++ identifiers, so it may hold only "
                          "letters A-Z and a-z, digits and underscores, and may not begin with a digit "
                          "(no path separators, \"..\" or blanks).")
        .arg(what, name);
}

} // namespace

// Returns the first problem found, or an empty string when the options can be used. Missing values
// are tested before malformed ones, so a blank project name gets the "Please specify" message
// instead of the naming rule. Description, author and version may stay empty. The project folder
// is not examined; callers have to do that themselves.
QString ProjectOptionsProblem(const TkxProjectOptions &o)
{
    if (o.ProjectName.isEmpty())
        return QStringLiteral("Please specify Project Name for new plug-in.");
    if (o.PluginClassName.isEmpty())
        return QStringLiteral("Please specify Plug-in Class Name.");
    if (o.PluginID.isEmpty())
        return QStringLiteral("Plugin ID cannot be blank.");
    if (o.SubSystemID.isEmpty())
        return QStringLiteral("Plugin SubSystem ID cannot be blank.");
    if (!UsableName(o.ProjectName))
        return NameProblem(QStringLiteral("Project name"), o.ProjectName);
    if (!UsableName(o.PluginClassName))
        return NameProblem(QStringLiteral("Plug-in class name"), o.PluginClassName);
    const std::pair<const char *, const QString *> texts[] = {
        {"Plugin description", &o.Description}, {"Plugin ID", &o.PluginID},  {"Plugin SubSystem ID", &o.SubSystemID},
        {"Plugin author", &o.Author},           {"Plugin version", &o.Version},
    };
    for (const auto &[what, text] : texts)
        if (!UsableText(*text))
            return QStringLiteral("%1 cannot contain double quotes, backslashes or control characters: it is written "
                                  "into the generated sources.")
                .arg(QLatin1String(what));
    return QString();
}

QString ReadDefaultProjectLocation()
{
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        // A value of another type is passed over instead of being read as text. Whatever goes
        // wrong, the result is an empty string and the dialog starts with a blank folder.
        if (reg.OpenKeyReadOnly(KXPH_INSTALLATION_KEY) && reg.GetDataType(QStringLiteral("DefaultProjectLocation")) == rdString)
            return reg.ReadString(QStringLiteral("DefaultProjectLocation"));
    } catch (const ERegistryException &) {
    }
    return QString();
}

void WriteDefaultProjectLocation(const QString &folder)
{
    try {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        // The true argument allows the key to be created when it does not exist yet.
        if (reg.OpenKey(KXPH_INSTALLATION_KEY, true))
            reg.WriteString(QStringLiteral("DefaultProjectLocation"), folder);
    } catch (const ERegistryException &) {
        // The machine hive may not be writable for this user: the folder is then not remembered.
    }
}

// AWizard must not be null: its picture and its services are used while the dialog is being built.
// It is not owned and has to outlive the dialog.
TfrmKXPluginWizard::TfrmKXPluginWizard(QWidget *AOwner, TkxPSWizard *AWizard) : QDialog(AOwner), FWizard(AWizard)
{
    setWindowTitle(QStringLiteral("KX Plugin Wizard"));
    setSizeGripEnabled(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // White top band: picture and title.
    auto *band = new QWidget(this);
    band->setObjectName(QStringLiteral("pnlTop"));
    // A plain child widget does not paint its own background by default, so without this the white
    // set below would not show.
    band->setAutoFillBackground(true);
    QPalette bandPalette = band->palette();
    bandPalette.setColor(QPalette::Window, Qt::white);
    // Set together with the white background, so that a dark desktop theme does not put light text
    // on it.
    bandPalette.setColor(QPalette::WindowText, Qt::black);
    band->setPalette(bandPalette);
    band->setFixedHeight(52);
    auto *bandLayout = new QHBoxLayout(band);
    auto *picture = new QLabel(band);
    picture->setPixmap(AWizard->GetGlyph().pixmap(40, 40));
    auto *title = new QLabel(QStringLiteral("Create New KX PH Plugin"), band);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    title->setFont(titleFont);
    bandLayout->addWidget(picture);
    bandLayout->addSpacing(8);
    bandLayout->addWidget(title, 1);
    outer->addWidget(band);

    auto *body = new QWidget(this);
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(12, 10, 12, 6);
    grid->setVerticalSpacing(3);
    int row = 0;
    // Adds one labelled line and moves row on. The buddy lets the label's "&" shortcut put the
    // focus on the field. Fields span columns 1 and 2, because the check boxes further down need
    // column 2 for themselves.
    const auto addRow = [&](const QString &label, QWidget *field, QWidget *extra = nullptr) {
        auto *l = new QLabel(label, body);
        l->setBuddy(field);
        grid->addWidget(l, row, 0);
        if (extra) {
            // The field and its button share the row's width; the button keeps its natural size.
            auto *pair = new QHBoxLayout;
            pair->addWidget(field, 1);
            pair->addWidget(extra);
            grid->addLayout(pair, row, 1, 1, 2);
        } else {
            grid->addWidget(field, row, 1, 1, 2);
        }
        ++row;
    };

    cbPersonality = new QComboBox(body);
    cbPersonality->setObjectName(QStringLiteral("cbPersonality"));
    IkxDesignServices &services = Services();
    // Offers only the installed personalities that the wizard knows. GetProjectOptions recognises
    // the choice by the entry's text, so "C++ Personality" must be spelled the same here, in the
    // search below and there.
    for (const QString &p : services.Personalities()) {
        if (p == DelphiPersonality)
            cbPersonality->addItem(QStringLiteral("Delphi Personality"), int(wtDelphi));
        else if (p == CBuilderPersonality)
            cbPersonality->addItem(QStringLiteral("C++ Personality"), int(wtCBuilder));
    }
    const int current = cbPersonality->findText(services.CurrentPersonality() == CBuilderPersonality
                                                    ? QStringLiteral("C++ Personality")
                                                    : QStringLiteral("Delphi Personality"));
    cbPersonality->setCurrentIndex(current);
    // With a single entry there is nothing to choose.
    cbPersonality->setEnabled(cbPersonality->count() > 1);
    addRow(QStringLiteral("&Personality"), cbPersonality);

    cbPluginType = new QComboBox(body);
    cbPluginType->setObjectName(QStringLiteral("cbPluginType"));
    // The order is fixed by GetProjectOptions, which takes index 1 as ptLibrary and anything else
    // as ptPackage.
    cbPluginType->addItems({QStringLiteral("Borland Package Library (BPL)"), QStringLiteral("Dynamic Link Library (DLL)")});
    cbPluginType->setCurrentIndex(0);
    addRow(QStringLiteral("Plug-in &Type"), cbPluginType);

    const auto line = [body](const char *name, const QString &text) {
        auto *e = new QLineEdit(text, body);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    // Starts with the folder of the last accepted run, which FormCloseQuery stored, or blank when
    // none can be read.
    edProjectFolder = line("edProjectFolder", ReadDefaultProjectLocation());
    btnProjectFolder = new QPushButton(QStringLiteral("&Browse"), body);
    btnProjectFolder->setObjectName(QStringLiteral("btnProjectFolder"));
    addRow(QStringLiteral("Project &Folder"), edProjectFolder, btnProjectFolder);
    edProjectName = line("edProjectName", QStringLiteral("UserPlugin"));
    addRow(QStringLiteral("Project &Name"), edProjectName);
    edClassName = line("edClassName", QStringLiteral("pmUserPlugin"));
    addRow(QStringLiteral("Plugin &Class Name"), edClassName);
    edDescription = line("edDescription", QStringLiteral("Default Description"));
    addRow(QStringLiteral("Plugin &Description"), edDescription);
    // Each new dialog proposes a fresh plugin ID and, separately, a fresh subsystem ID. Both stay
    // editable, so a plugin can be given the ID of an existing subsystem.
    edPluginID = line("edPluginID", CreateGUIDString());
    addRow(QStringLiteral("Plugin &ID"), edPluginID);
    edSubSystemID = line("edSubSystemID", CreateGUIDString());
    addRow(QStringLiteral("&SubSystem ID"), edSubSystemID);
    edAuthor = line("edAuthor", QString());
    addRow(QStringLiteral("Plugin &Author"), edAuthor);
    edVersion = line("edVersion", QString());
    addRow(QStringLiteral("Plugin &Version"), edVersion);

    const auto check = [body](const char *name, const QString &text, bool on) {
        auto *c = new QCheckBox(text, body);
        c->setObjectName(QLatin1String(name));
        c->setChecked(on);
        return c;
    };
    chkEnabled = check("chkEnabled", QStringLiteral("Plug-in &Enabled (Configuration File Only)"), true);
    chkMandatory = check("chkMandatory", QStringLiteral("&System Plug-in   (Configuration File Only)"), false);
    chkNewProjectGroup = check("chkNewProjectGroup", QStringLiteral("Create New Project &Group"), false);
    chkGenerateCfg = check("chkGenerateCfg", QStringLiteral("Generate Configuration File"), true);
    // The check boxes share rows in pairs, which is why row advances only with the second of each
    // pair.
    grid->addWidget(chkEnabled, row, 0, 1, 2);
    grid->addWidget(chkNewProjectGroup, row++, 2);
    grid->addWidget(chkMandatory, row, 0, 1, 2);
    grid->addWidget(chkGenerateCfg, row++, 2);
    grid->setColumnStretch(1, 1);
    // Ten addRow calls fill rows 0 to 9 and the check boxes rows 10 and 11, so row is 12 here: an
    // empty row that absorbs spare height and keeps the fields together at the top.
    grid->setRowStretch(row, 1);
    outer->addWidget(body, 1);

    // Bottom band with the buttons, set off by a line.
    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    outer->addWidget(rule);
    auto *bottom = new QWidget(this);
    auto *buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(12, 8, 12, 10);
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), bottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), bottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    outer->addWidget(bottom);

    // Goes down the left column of check boxes before the right one. A new field has to be entered
    // here too, or it falls outside this sequence.
    QWidget *order[] = {cbPersonality, cbPluginType, edProjectFolder, btnProjectFolder, edProjectName,
                        edClassName,   edDescription, edPluginID,     edSubSystemID,    edAuthor,
                        edVersion,     chkEnabled,   chkMandatory,   chkNewProjectGroup, chkGenerateCfg,
                        btnOk,         btnCancel};
    // Starts at 1 because each step links a widget to its predecessor; the pairs are set from
    // front to back so that they form one chain.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The designed size, unless the font needs more room (a larger desktop font would otherwise
    // cut off the check boxes' texts); the user cannot resize it.
    const QSize least = minimumSizeHint();
    // Must come after all widgets are in the layout, since the hint is calculated from them. A
    // hint of 520 by 400 gives a window of 520 by 419.
    setFixedSize(qMax(489, least.width()), qMax(419, least.height()));

    connect(btnProjectFolder, &QPushButton::clicked, this, &TfrmKXPluginWizard::btnProjectFolderClick);
    // OK is not connected to accept directly, so that the checks run first. Cancel bypasses them
    // and leaves the remembered folder as it was.
    connect(btnOk, &QPushButton::clicked, this, &TfrmKXPluginWizard::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

IkxDesignServices &TfrmKXPluginWizard::Services() const
{
    return FWizard->Services();
}

// Changes nothing in the dialog, so it can be called repeatedly: btnOkClick uses it for checking,
// and TkxPSWizard::Execute calls it again after the dialog has closed.
TkxProjectOptions TfrmKXPluginWizard::GetProjectOptions() const
{
    TkxProjectOptions o;
    o.Personality = cbPersonality->currentText() == QLatin1String("C++ Personality") ? wtCBuilder : wtDelphi;
    o.PluginType = cbPluginType->currentIndex() == 1 ? ptLibrary : ptPackage;
    o.ProjectFolder = edProjectFolder->text();
    // A blank field turns into the bare delimiter here. The result can therefore no longer show
    // that the folder was left empty, which is why FormCloseQuery tests the edit field itself.
    if (!o.ProjectFolder.endsWith(PathDelim))
        o.ProjectFolder += PathDelim;
    o.ProjectName = edProjectName->text();
    o.PluginClassName = edClassName->text();
    o.Description = edDescription->text();
    o.PluginID = edPluginID->text();
    o.SubSystemID = edSubSystemID->text();
    o.NewProjectGroup = chkNewProjectGroup->isChecked();
    o.GenerateCfg = chkGenerateCfg->isChecked();
    o.Enabled = chkEnabled->isChecked();
    o.Mandatory = chkMandatory->isChecked();
    o.Author = edAuthor->text();
    o.Version = edVersion->text();
    return o;
}

void TfrmKXPluginWizard::btnProjectFolderClick()
{
    QString folder = edProjectFolder->text();
    // The length test keeps a folder that consists of the delimiter alone, the file system root,
    // from becoming empty.
    if (folder.size() > 1 && folder.endsWith(PathDelim))
        folder.chop(1);
    // The variable is both the starting folder and the place where the choice arrives; the field
    // stays untouched when the selection is cancelled.
    if (Services().SelectDirectory(QStringLiteral("Select Project Folder"), folder))
        edProjectFolder->setText(IncludeTrailingPathDelimiter(folder));
}

void TfrmKXPluginWizard::btnOkClick()
{
    // The options are checked before FormCloseQuery because that one also stores the folder: a
    // refused form must not change the remembered location. After a message the dialog stays open
    // with its entries intact.
    const QString problem = ProjectOptionsProblem(GetProjectOptions());
    if (!problem.isEmpty()) {
        Services().MessageDlg(problem, mtError, MsgDlgButton(mbCancel));
        return;
    }
    if (FormCloseQuery())
        accept();
}

// Called only from btnOkClick, so despite its name it does not take part in cancelling.
bool TfrmKXPluginWizard::FormCloseQuery()
{
    if (Trim(edProjectFolder->text()).isEmpty()) {
        Services().MessageDlg(QStringLiteral("Project folder cannot be empty"), mtWarning, MsgDlgButton(mbCancel));
        return false;
    }
    // Stores the text as typed, without the delimiter that GetProjectOptions adds. A registry that
    // refuses the write does not keep the dialog open, since the exception is caught inside.
    WriteDefaultProjectLocation(edProjectFolder->text());
    return true;
}

} // namespace kx
