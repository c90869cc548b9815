/*
 * Shows a fixed-size dialog that collects what is needed to register a plugin: file name, kind,
 * description, author, version and enabled state. The edit controls are the only storage for these
 * values; the getters and setters read and write them directly. The file name drives the rest:
 * each change of its text, typed or set by code, looks for the module and fills the other fields
 * from its settings. Callers that want their own values to stand should therefore set the file
 * name first.
 */
#include "kxPluginCfgForm.h"

#include "kxPluginSettings.h"
#include "kxSysUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kx {

namespace {

// Lower bounds for the size, not fixed values: the constructor takes the larger of these and what
// the layout needs.
constexpr int kClientWidth = 355;
constexpr int kClientHeight = 198;

// Entries of the type box, in the order of their indices.
enum TypeEntry { teAutomatic, tePackage, teLibrary };

// The buddy link ties the caption to its field, which assistive tools use to name the field. The
// label belongs to parent and is deleted with it.
QLabel *BuddyLabel(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

} // namespace

TfrmNewRegistration::TfrmNewRegistration(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setWindowTitle(QStringLiteral("Registration"));
    setObjectName(QStringLiteral("frmNewRegistration"));
    OpenDialog1.Title = QStringLiteral("Select Plugin");
    OpenDialog1.DefaultExt = QStringLiteral("bpl");
    // "*", not "*.*": on Linux a module file need not have an extension.
    OpenDialog1.Filter = QStringLiteral("Package (*.bpl)|*.bpl|DLL (*.dll)|*.dll|All Files (*.*)|*");

    GroupBox1 = new QGroupBox(this);
    edFileName = new QLineEdit(GroupBox1);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    btnFileOpen = new QToolButton(GroupBox1);
    btnFileOpen->setObjectName(QStringLiteral("btnFileOpen"));
    btnFileOpen->setAutoRaise(true);
    btnFileOpen->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // The button shows just an icon, so without this a screen reader would have no name for it.
    btnFileOpen->setAccessibleName(OpenDialog1.Title);
    cbPluginType = new QComboBox(GroupBox1);
    cbPluginType->setObjectName(QStringLiteral("cbPluginType"));
    // The order must match TypeEntry, because the getter and setter for the plugin type work with
    // the index alone.
    cbPluginType->addItems({QStringLiteral("Automatic"), QStringLiteral("Borland Package Library (BPL)"),
                            QStringLiteral("Dynamic Link Library (DLL)")});
    // Nothing is selected at first. GetPluginType sends index -1 to its default branch, so an
    // untouched box means the same as "Automatic".
    cbPluginType->setCurrentIndex(-1);
    edDescription = new QLineEdit(GroupBox1);
    edDescription->setObjectName(QStringLiteral("edDescription"));
    edAuthor = new QLineEdit(GroupBox1);
    edAuthor->setObjectName(QStringLiteral("edAuthor"));
    edVersion = new QLineEdit(QStringLiteral("1.0"), GroupBox1);
    edVersion->setObjectName(QStringLiteral("edVersion"));
    cbEnabled = new QCheckBox(QStringLiteral("Enabled"), GroupBox1);
    cbEnabled->setObjectName(QStringLiteral("cbEnabled"));
    // The caption stands left of the box.
    cbEnabled->setLayoutDirection(Qt::RightToLeft);
    lblFileName = BuddyLabel(QStringLiteral("Plug-in File Name"), edFileName, GroupBox1);
    lblPluginType = BuddyLabel(QStringLiteral("Plug-in Type"), cbPluginType, GroupBox1);
    lblDescription = BuddyLabel(QStringLiteral("Description"), edDescription, GroupBox1);
    lblAuthor = BuddyLabel(QStringLiteral("Author"), edAuthor, GroupBox1);
    lblVersion = BuddyLabel(QStringLiteral("Version"), edVersion, GroupBox1);

    auto *grid = new QGridLayout(GroupBox1);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(3);
    grid->addWidget(lblFileName, 0, 0);
    grid->addWidget(edFileName, 0, 1, 1, 3);
    grid->addWidget(btnFileOpen, 0, 4);
    grid->addWidget(lblPluginType, 1, 0);
    grid->addWidget(cbPluginType, 1, 1, 1, 4);
    grid->addWidget(lblDescription, 2, 0);
    grid->addWidget(edDescription, 2, 1, 1, 4);
    grid->addWidget(lblAuthor, 3, 0);
    grid->addWidget(edAuthor, 3, 1);
    grid->addWidget(lblVersion, 3, 2);
    grid->addWidget(edVersion, 3, 3, 1, 2);
    // The box runs right to left, which would mirror AlignLeft to the right edge; AlignAbsolute
    // keeps it on the left.
    grid->addWidget(cbEnabled, 4, 0, 1, 2, Qt::AlignLeft | Qt::AlignAbsolute);
    // Spare width is shared 3 to 1 between the author and version columns; the columns without a
    // stretch factor get none of it.
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 1);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(8, 6, 8, 8);
    main->setSpacing(6);
    main->addWidget(GroupBox1);
    main->addLayout(buttons);

    setTabOrder(edFileName, btnFileOpen);
    setTabOrder(btnFileOpen, cbPluginType);
    setTabOrder(cbPluginType, edDescription);
    setTabOrder(edDescription, edAuthor);
    setTabOrder(edAuthor, edVersion);
    setTabOrder(edVersion, cbEnabled);
    setTabOrder(cbEnabled, btnOK);
    setTabOrder(btnOK, btnCancel);

    // textChanged also fires for setText, so a name set by SetFileName or picked in the file
    // dialog is handled like a typed one.
    connect(edFileName, &QLineEdit::textChanged, this, [this] { edFileNameChange(); });
    connect(btnFileOpen, &QToolButton::clicked, this, [this] { btnFileOpenClick(); });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    // Escape and the window's close button reject as well.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The designed size, unless the font needs more room; the user cannot resize it.
    const QSize least = minimumSizeHint();
    // Each dimension is decided by itself: a layout that needs 400 by 180 gives 400 by 198.
    setFixedSize(qMax(kClientWidth, least.width()), qMax(kClientHeight, least.height()));
}

TfrmNewRegistration::~TfrmNewRegistration() = default;

QString TfrmNewRegistration::GetFileName() const { return edFileName->text(); }
void TfrmNewRegistration::SetFileName(const QString &value) { edFileName->setText(value); }

TkxPluginType TfrmNewRegistration::GetPluginType() const
{
    switch (cbPluginType->currentIndex()) {
    case tePackage: return ptPackage;
    case teLibrary: return ptLibrary;
    default: return ptAutoDetect;
    }
}

void TfrmNewRegistration::SetPluginType(TkxPluginType value)
{
    // Any value other than library or package shows as "Automatic", which GetPluginType returns as
    // ptAutoDetect.
    cbPluginType->setCurrentIndex(value == ptLibrary ? teLibrary : value == ptPackage ? tePackage : teAutomatic);
}

QString TfrmNewRegistration::GetDescription() const { return edDescription->text(); }
void TfrmNewRegistration::SetDescription(const QString &value) { edDescription->setText(value); }
QString TfrmNewRegistration::GetAuthor() const { return edAuthor->text(); }
void TfrmNewRegistration::SetAuthor(const QString &value) { edAuthor->setText(value); }
QString TfrmNewRegistration::GetVersion() const { return edVersion->text(); }
void TfrmNewRegistration::SetVersion(const QString &value) { edVersion->setText(value); }
bool TfrmNewRegistration::Get_Enabled() const { return cbEnabled->isChecked(); }
void TfrmNewRegistration::Set_Enabled(bool value) { cbEnabled->setChecked(value); }

// Runs on each keystroke, so it has to put up with half-typed names: until the text names an
// existing file, the other fields stay as they are.
void TfrmNewRegistration::edFileNameChange()
{
    const QString text = edFileName->text();
    QString folder = ExtractFilePath(text);
    const QString name = ExtractFileName(text);
    // A bare name such as "a.bpl" is looked up in the default plugin folder, though the text in
    // the field is not changed.
    if (folder.isEmpty())
        folder = IncludeTrailingPathDelimiter(fDefaultPluginLocation);
    if (name.isEmpty() || !FileExists(folder + name))
        return;
    TkxPluginSettings settings;
    try {
        settings = kxLoadPluginSettings(folder, name);
    } catch (const std::exception &e) {
        // A damaged settings file must not end the dialog (nor the host): keep what the user
        // sees and say why nothing was filled in.
        edFileName->setToolTip(ExceptionMessage(e));
        return;
    }
    // Removes the message an earlier unreadable settings file may have left.
    edFileName->setToolTip(QString());
    // Without a settings file the reader's kind (package) would be a guess; "Automatic" lets
    // the extension decide, so a library module is not registered as a package.
    const bool hasSettings = FileExists(ChangeFileExt(folder + name, QStringLiteral(".plg")));
    SetPluginType(hasSettings ? settings.PluginType : ptAutoDetect);
    // These calls replace whatever the user had entered, each time the text changes to another
    // existing module.
    SetDescription(settings.Description);
    SetAuthor(settings.Author);
    SetVersion(settings.Version);
    Set_Enabled(settings.Enabled);
}

void TfrmNewRegistration::btnFileOpenClick()
{
    // Only an empty start folder is filled in; one already set is kept for later calls.
    if (OpenDialog1.InitialDir.isEmpty())
        OpenDialog1.InitialDir = fDefaultPluginLocation;
    QString chosen;
    // A cancelled dialog changes nothing. A chosen file goes through the name field, whose change
    // signal then fills in the rest.
    if (DialogLayer().OpenFile(this, OpenDialog1, chosen))
        SetFileName(chosen);
}

void TfrmNewRegistration::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Centring happens on the first show only, so a dialog that is hidden and shown again stays
    // where the user moved it.
    if (m_centred)
        return;
    m_centred = true;
    // Centred on the desktop, not on the parent window.
    const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The frame includes the title bar, and move() places the frame's corner as well, so the
        // two fit together. In an available area of 1920 by 1040 starting at 0,0, a 360 by 220
        // frame lands at 780,410.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

} // namespace kx
