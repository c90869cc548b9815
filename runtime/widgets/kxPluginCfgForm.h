#pragma once
/// \file
/// TfrmNewRegistration: the dialog in which the end user describes a new plugin registration.

#include "kxDialogs.h"
#include "kxPluginHostWidgetsExport.h"
#include "kxPluginManagerType.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kx {

/// The modal "Registration" dialog: plug-in file, type, description, author, version and whether
/// the registration is enabled. Picking or typing a module that has a .plg settings file beside
/// it fills the other fields from that file. The dialog validates nothing; whoever shows it checks
/// the result after OK. Show it through DialogLayer().ShowModal() so that tests can answer it.
class KXPLUGINHOSTWIDGETS_EXPORT TfrmNewRegistration : public QDialog {
    Q_OBJECT
public:
    /// Builds the dialog (client area 355 x 198, larger only when the font needs it).
    explicit TfrmNewRegistration(QWidget *parent = nullptr);
    ~TfrmNewRegistration() override;  ///< frees the controls

    // ---- accessors, one control each ----
    /// The file name box's text, as typed (a name without folder means the default plugin folder).
    QString GetFileName() const;
    /// Sets the file name box's text (which fills the fields from the module's .plg file).
    void SetFileName(const QString &value);
    /// The type box's entry as a plugin type; no entry selected reads as ptAutoDetect.
    TkxPluginType GetPluginType() const;
    /// Selects the type box's entry for the type: ptLibrary "Dynamic Link Library (DLL)",
    /// ptPackage "Borland Package Library (BPL)", anything else "Automatic".
    void SetPluginType(TkxPluginType value);
    /// The description box's text.
    /// @{
    QString GetDescription() const;
    void SetDescription(const QString &value);
    /// @}
    /// The author box's text.
    /// @{
    QString GetAuthor() const;
    void SetAuthor(const QString &value);
    /// @}
    /// The version box's text ("1.0" at first).
    /// @{
    QString GetVersion() const;
    void SetVersion(const QString &value);
    /// @}
    /// The "Enabled" check box (unchecked at first).
    /// @{
    bool Get_Enabled() const;
    void Set_Enabled(bool value);
    /// @}

    /// The folder of file names typed without one, and where the file dialog starts.
    QString DefaultPluginLocation() const { return fDefaultPluginLocation; }
    /// Sets that folder (with or without a trailing delimiter).
    void SetDefaultPluginLocation(const QString &value) { fDefaultPluginLocation = value; }

    /// Runs on every change of the file name text: when it names an existing file (a bare name in
    /// the default plugin folder), fills type, description, author, version and the check box
    /// from the module's .plg file. A module without a .plg file gets the type "Automatic" (its
    /// kind then follows its extension) and the settings file defaults otherwise. A .plg file
    /// that cannot be read leaves the fields as they are and shows the reason as the file name
    /// box's tool tip.
    void edFileNameChange();
    /// Asks for a module through the dialog layer's file dialog (starting in the default plugin
    /// folder the first time) and puts the chosen file into the file name box.
    void btnFileOpenClick();

    /// The file dialog's settings: title "Select Plugin", default extension "bpl", filters for
    /// packages, libraries and all files.
    TOpenDialogOptions OpenDialog1;

    // ---- the controls (owned by the dialog), named as the form names them ----
    /// @{
    /// The dialog's controls, owned by it and named as the form names them, so that a host or a test
    /// can reach each one.
    QGroupBox *GroupBox1;
    QLabel *lblFileName;
    QLineEdit *edFileName;
    QToolButton *btnFileOpen;
    QLabel *lblPluginType;
    QComboBox *cbPluginType;
    QLabel *lblDescription;
    QLineEdit *edDescription;
    QLabel *lblAuthor;
    QLineEdit *edAuthor;
    QLabel *lblVersion;
    QLineEdit *edVersion;
    QCheckBox *cbEnabled;
    QPushButton *btnOK;
    QPushButton *btnCancel;
    /// @}

protected:
    /// Centres the dialog on the screen the first time it is shown.
    void showEvent(QShowEvent *event) override;

private:
    QString fDefaultPluginLocation;
    bool m_centred = false;
};

} // namespace kx
