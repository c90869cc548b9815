#pragma once
/// \file
/// TkxPluginConfigPanel: the panel a host places on its options dialog so that the end user can see
/// and edit the plugin registrations kept in the manager's store (registry key or INI file): one
/// row per registration with a check box for "enabled", a lock mark on mandatory ones, and Add and
/// Remove buttons. Edits change an in-memory list and reach the store only when the host calls
/// SavePluginList (typically on its dialog's OK), after which it calls Refresh to read the store
/// again. The panel never loads, unloads or registers plugins itself.

#include "kxFileInfo.h"
#include "kxPluginHostWidgetsExport.h"
#include "kxPluginManager.h"
#include "kxSet.h"

#include <QIcon>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

namespace kx {

/// The configuration panel's enumerations, in a namespace of their own so that Qt can describe them
/// (member names for streaming and property access); namespace kx takes them in.
namespace kxPluginCfgPanel {
Q_NAMESPACE_EXPORT(KXPLUGINHOSTWIDGETS_EXPORT)

/// Where the Add and Remove buttons stand.
enum TkxCfgButtonsAllign : std::uint8_t {
    baNone,   ///< no buttons
    baRight,  ///< stacked at the right of the list
    baBottom, ///< in a row under the list
};
Q_ENUM_NS(TkxCfgButtonsAllign)

/// Columns of the list: the plugin's name, its version, its author.
enum TkxCfgColumnTypes : std::uint8_t { ctName, ctVersion, ctAuthor };
Q_ENUM_NS(TkxCfgColumnTypes)

} // namespace kxPluginCfgPanel

using namespace kxPluginCfgPanel;

/// Set of TkxCfgColumnTypes (bit 0 ctName, bit 1 ctVersion, bit 2 ctAuthor).
using TkxCfgColumnType = TSet<TkxCfgColumnTypes, std::uint8_t>;

/// A registration was added, removed or changed in the panel's list. The entry is the list's own
/// and must not be changed.
using TkxPluginRegAdded = std::function<void(TObject *Sender, const TkxFileInfo &aPluginReg)>;
/// A registration is about to be removed; clearing aAllow keeps it.
using TkxPluginRegDeleting = std::function<void(TObject *Sender, const TkxFileInfo &aPluginReg, bool &aAllow)>;

/// What the optional status column says about a listed plugin.
enum class TkxCfgPluginStatus : std::uint8_t {
    Loaded,        ///< the plugin is created
    Disabled,      ///< the registration (or the store entry) is disabled
    Failed,        ///< loading failed; Error says why
    ModuleMissing, ///< the module file does not exist
    NotLoaded,     ///< registered and enabled, but not created (and nothing says it failed)
    NotRegistered, ///< in the store only: added since start-up, or never registered
    PinMismatch,   ///< refused: the module file is not the one its SHA-256 pin names
};

/// The status of one listed plugin.
struct KXPLUGINHOSTWIDGETS_EXPORT TkxPluginStatus {
    /// What the status is.
    TkxCfgPluginStatus Status = TkxCfgPluginStatus::NotRegistered;
    /// For Failed: the last event-log line about the module (may be empty). For PinMismatch: the
    /// registration's last error, which names both hashes.
    QString Error;
    /// Whether the store entry or the registration pins the module's SHA-256.
    bool Pinned = false;
    /// For Loaded: milliseconds from the start of its creation until it had started, when a
    /// TkxPluginLoadMonitor watched the loading; otherwise negative.
    double LoadMilliseconds = -1;
    /// The column's text: "loaded" (with "(12.3 ms)" when the time is known), "disabled",
    /// "failed: <error>", "module missing", "not loaded", "not registered" or "pin mismatch";
    /// ", pinned" is added for a pinned module that does not mismatch.
    QString Text() const;

private:
    QString StatusText() const;
};

/// The status of a store entry as `aManager` sees it. The module is missing when its file (a bare
/// name in the default plugin folder) does not exist; an error is the last line of the manager's
/// event log whose message names the module file; a pin mismatch is the registration's last
/// refusal (TkxPluginDiagnostics::Refusal).
KXPLUGINHOSTWIDGETS_EXPORT TkxPluginStatus kxGetPluginStatus(const TkxPluginManager *aManager,
                                                             const TkxFileInfo &aEntry);

class TkxPluginConfigPanel;

/// State and behaviour of a TkxPluginConfigPanel: its settings, its controls (created for the
/// panel and shown in it) and the working list of registrations.
///
/// The working list lives from one LoadPluginList to the next: row i of the list view shows entry
/// i. Add appends an entry and its row at once (in italics until the store is read again);
/// Remove marks the entry deleted and shows its row struck through and greyed, without a check
/// box to change. SavePluginList writes the list into the store; LoadPluginList reads it again.
class KXPLUGINHOSTWIDGETS_EXPORT TkxPSCPanelProperties : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(kx::kxPluginCfgPanel::TkxCfgButtonsAllign ButtonsAllign READ ButtonsAllign WRITE SetButtonsAllign)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int Columns READ ColumnsValue WRITE SetColumnsValue)
    Q_PROPERTY(bool ShowCaption READ ShowCaption WRITE SetShowCaption)
    Q_PROPERTY(kx::TkxPluginManager *PluginManager READ PluginManager WRITE SetPluginManager)
    Q_PROPERTY(bool IncludeFileName READ IncludeFileName WRITE SetIncludeFileName)
    Q_PROPERTY(bool FlatButtons READ FlatButtons WRITE SetFlatButtons)
    Q_PROPERTY(bool GridLines READ GridLines WRITE SetGridLines)
    Q_PROPERTY(bool ShowStatus READ ShowStatus WRITE SetShowStatus)
    Q_CLASSINFO("kx:default:ButtonsAllign", "baRight")
    Q_CLASSINFO("kx:stored:Caption", "IsCaptionStored")
    Q_CLASSINFO("kx:set:Columns", "kx::kxPluginCfgPanel::TkxCfgColumnTypes")
    Q_CLASSINFO("kx:default:Columns", "[ctName,ctVersion,ctAuthor]")
    Q_CLASSINFO("kx:default:ShowCaption", "true")
    Q_CLASSINFO("kx:default:IncludeFileName", "true")
    Q_CLASSINFO("kx:default:FlatButtons", "false")
    Q_CLASSINFO("kx:default:GridLines", "false")
    Q_CLASSINFO("kx:default:ShowStatus", "false")
public:
    /// Least width of the optional status column, which takes two fifths of the list's width.
    static constexpr int StatusColumnWidth = 160;

    /// Properties of `aOwner` (may be null: then the controls have no parent and nothing is laid
    /// out). Creates the list view and its columns; the label and the buttons come when needed.
    explicit TkxPSCPanelProperties(TkxPluginConfigPanel *aOwner = nullptr);
    /// Frees the controls.
    ~TkxPSCPanelProperties() override;

    // ---- published properties (each writer does nothing when the value is unchanged) ----
    /// Where the Add and Remove buttons stand (default baRight); baNone hides them.
    /// @{
    TkxCfgButtonsAllign ButtonsAllign() const { return fButtonsAllign; }
    void SetButtonsAllign(TkxCfgButtonsAllign value);
    /// @}
    /// The caption text (default "Plug-in List:"); stored trimmed of blanks.
    /// @{
    QString Caption() const { return fCaption; }
    void SetCaption(const QString &value);
    /// @}
    /// The columns shown; ctName is always among them.
    TkxCfgColumnType Columns() const { return fColumns; }
    /// Stores `value` plus ctName.
    void SetColumns(TkxCfgColumnType value);
    /// Whether the caption label is shown above the list (default true).
    /// @{
    bool ShowCaption() const { return fShowCaption; }
    void SetShowCaption(bool value);
    /// @}
    /// The manager whose store is shown (not owned; cleared when the manager is destroyed).
    TkxPluginManager *PluginManager() const { return fPluginManager; }
    /// Watches the new manager for its destruction, lays the panel out for its store and reads
    /// the list.
    void SetPluginManager(TkxPluginManager *value);
    /// Whether a row's caption adds the module's file name to its description.
    /// @{
    bool IncludeFileName() const { return fIncludeFileName; }
    void SetIncludeFileName(bool value);
    /// @}
    /// Whether the buttons are drawn flat, raised only under the mouse (default false).
    /// @{
    bool FlatButtons() const { return fFlatButtons; }
    void SetFlatButtons(bool value);
    /// @}
    /// Whether the list draws grid lines between its cells (default false).
    /// @{
    bool GridLines() const { return fGridLines; }
    void SetGridLines(bool value);
    /// @}
    /// Adds a status column (see TkxPluginStatus) and lists store entries whose module file is
    /// missing, so that they can be removed. Off by default.
    /// @{
    bool ShowStatus() const { return fShowStatus; }
    void SetShowStatus(bool value);
    /// @}

    // ---- events (Sender is the panel) ----
    TkxPluginRegAdded OnRegistrationAdded;      ///< after Add appended an entry
    TkxPluginRegAdded OnRegistrationChange;     ///< after the user checked or unchecked a row
    TkxPluginRegAdded OnRegistrationDeleted;    ///< after Remove marked an entry deleted
    TkxPluginRegDeleting OnRegistrationDeleting; ///< before Remove asks for confirmation

    // ---- operations ----
    /// Reads the manager's store (list only, merged with the manager's registrations) into the
    /// working list and shows one row per entry; selects the first row.
    void LoadPluginList();
    /// Writes the working list into the manager's registry or INI store: each entry is the
    /// registry key or INI section "PLUGIN.<module name>" of the module it holds (a key an
    /// installer named otherwise is found by its module and updated), with FileName, PluginType,
    /// Description, Author, Version, Mandatory and Enabled; removed entries are deleted. Folder
    /// and custom stores are not written. Mandatory and design-time entries are never written.
    /// Raises EkxPluginException without a manager, and when the registry or INI location names
    /// no store (empty, or not below HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE); registry and file
    /// errors propagate. ListChanged stays set unless the list was written.
    void SavePluginList();
    /// Computes the read-only state and lays out caption, list and buttons in the panel's client
    /// rectangle.
    void UpdatePanelState();
    /// Makes the list's columns match Columns (and ShowStatus), then sizes them.
    void RecreateColums();
    /// Sizes the columns for the list view's width.
    void ListViewResize();
    /// Opens a bracket in which the list's change events are not handled (nesting).
    void BeginListUpdate() { ++fUpdating; }
    /// Closes a bracket opened by BeginListUpdate.
    void EndListUpdate() { --fUpdating; }
    /// Whether a list update bracket is open.
    bool GetUpdating() const { return fUpdating > 0; }
    /// Whether Add is possible: buttons shown, store editable, a manager with a registry or INI
    /// store and a location.
    bool GetButtonStateAdd() const;
    /// Whether Remove is possible: Add is, and the selected row's entry is neither mandatory nor
    /// design-time (those are never written) nor removed already.
    bool GetButtonStateRemove() const;

    // ---- handlers of the controls, public so that hosts can drive them ----
    /// A row changed: `aCheckChanged` when its check box changed (mandatory rows snap back to
    /// checked; others set Enabled, mark the list changed and raise OnRegistrationChange).
    /// Refreshes the buttons in every case.
    void ListViewChange(QTableWidgetItem *Item, bool aCheckChanged);
    /// Shows the registration dialog and appends its result. Raises
    /// EkxPluginRegistrationException "Cannot register plug-in. Already registered." when an
    /// entry (removed ones included) has the same file name without folder, ignoring case,
    /// "Cannot register plug-in. File name required." for an empty name, and refuses a name the
    /// store would not give back as it is (blanks at either end, a line break). Does nothing
    /// without a manager whose registry or INI store has a location.
    void BtnAddClick();
    /// Asks OnRegistrationDeleting and then the user (Yes/No) and marks the selected row's entry
    /// deleted; when the list was read again meanwhile, the entry of the same file name.
    void BtnRemoveClick();

    // ---- state ----
    /// The panel (or null).
    TkxPluginConfigPanel *Owner() const { return fOwner; }
    /// The working list.
    const TkxFileInfoList &FileInfo() const { return fFileInfo; }
    /// Whether the working list was edited since it was last loaded or saved.
    bool ListChanged() const { return fListChanged; }
    /// Whether the store cannot be edited from the panel (no manager, or a folder or custom store).
    bool ReadOnly() const { return fReadOnly; }
    /// The status of entry `aIndex` of the working list.
    TkxPluginStatus GetPluginStatus(int aIndex) const;
    /// The rectangle the layout uses (the panel's client rectangle as of its last resize).
    QRect ClientRect() const { return fRect; }
    /// Sets that rectangle; UpdatePanelState lays the controls out in it.
    void SetClientRect(const QRect &value) { fRect = value; }

    // ---- the controls (owned; the label and the buttons are null until first needed) ----
    /// The list: one row per entry, the entry's index in the name cell's Qt::UserRole data.
    QTableWidget *ListView() const { return fListView; }
    /// The caption label.
    QLabel *CaptionLabel() const { return fCaptionLabel; }
    /// The Add button.
    QToolButton *BitBtnAdd() const { return fBitBtnAdd; }
    /// The Remove button.
    QToolButton *BitBtnRemove() const { return fBitBtnRemove; }

    /// The stored rule of Caption: it differs, with case, from "Plug-in List:".
    Q_INVOKABLE bool IsCaptionStored() const;
    /// Columns as the set's stored value (the published property).
    int ColumnsValue() const { return fColumns.Value(); }
    /// Sets Columns from the set's stored value.
    void SetColumnsValue(int value) { SetColumns(TkxCfgColumnType::FromValue(std::uint8_t(value))); }

    /// Is told when a component it watches goes away (the manager).
    void Notification(TComponent *AComponent, TOperation Operation);

protected:
    /// Into another TkxPSCPanelProperties: the client rectangle, then Caption, ShowCaption and
    /// PluginManager through their writers; nothing else.
    void AssignTo(TPersistent *Dest) override;

private:
    QWidget *Parent() const;
    /// Whether the manager's store is one the panel writes (registry or INI) with a location.
    bool StoreEditable() const;
    /// The Sender of the events: the panel, or this object when it has none.
    TObject *EventSender();
    void EnsureLabel();
    void EnsureButtons();
    void RefreshButtons();
    /// Shows entry `index` in a new last row.
    void AppendRow(int index, bool added);
    /// Sets the row's cells from its entry.
    void FillRow(int row);
    /// Makes `row` the current and only selected row.
    void SelectRow(int row);
    /// The entry of the selected row, or -1.
    int SelectedIndex() const;

    TkxPluginConfigPanel *fOwner;                  // Not owned.
    QString fCaption;
    bool fShowCaption = true;
    QRect fRect;
    QLabel *fCaptionLabel = nullptr;               // Owned.
    QTableWidget *fListView = nullptr;             // Owned.
    QToolButton *fBitBtnAdd = nullptr;             // Owned.
    QToolButton *fBitBtnRemove = nullptr;          // Owned.
    TkxCfgColumnType fColumns{ctName, ctVersion, ctAuthor};
    TkxPluginManager *fPluginManager = nullptr;    // Not owned.
    bool fIncludeFileName = true;
    TkxCfgButtonsAllign fButtonsAllign = baRight;
    bool fFlatButtons = false;
    bool fGridLines = false;
    bool fShowStatus = false;
    bool fListChanged = false;
    TkxFileInfoList fFileInfo;
    int fUpdating = 0;
    bool fReadOnly = true;
    QIcon fLockIcon;                               // the lock mark of mandatory rows
    QIcon fBlankIcon;                              // keeps the other rows' text aligned
    std::unique_ptr<TComponent> m_watch;            // subscribes to the manager's destruction
};

/// The panel. Its state and behaviour live in Properties(); it lays itself out on every resize.
class KXPLUGINHOSTWIDGETS_EXPORT TkxPluginConfigPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(kx::TkxPSCPanelProperties *Properties READ Properties WRITE SetProperties)
public:
    /// A 400 x 200 panel with its properties.
    explicit TkxPluginConfigPanel(QWidget *parent = nullptr);
    /// Frees the properties (and with them the controls).
    ~TkxPluginConfigPanel() override;

    /// The panel's state and behaviour (owned).
    TkxPSCPanelProperties *Properties() const { return fProperties.get(); }
    /// Copies `value` into the owned properties (see TkxPSCPanelProperties::AssignTo).
    void SetProperties(TkxPSCPanelProperties *value);

    /// The events held by Properties().
    /// @{
    TkxPluginRegAdded OnRegistrationAdded() const;
    void SetOnRegistrationAdded(const TkxPluginRegAdded &value);
    TkxPluginRegAdded OnRegistrationChange() const;
    void SetOnRegistrationChange(const TkxPluginRegAdded &value);
    TkxPluginRegAdded OnRegistrationDeleted() const;
    void SetOnRegistrationDeleted(const TkxPluginRegAdded &value);
    TkxPluginRegDeleting OnRegistrationDeleting() const;
    void SetOnRegistrationDeleting(const TkxPluginRegDeleting &value);
    /// @}

    /// For hosts that set the properties up one by one: lays the panel out and reads the list.
    void Loaded();
    /// Clears the manager when it is the component going away.
    void Notification(TComponent *AComponent, TOperation Operation);
    /// Reads the store again (after SavePluginList, for example).
    void Refresh();
    /// Properties()->LoadPluginList().
    void LoadPluginList();
    /// Properties()->UpdatePanelState().
    void UpdatePanelState();

protected:
    /// Takes the new client rectangle and lays the panel out again.
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<TkxPSCPanelProperties> fProperties;
};

} // namespace kx
