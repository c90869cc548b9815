// The configuration panel and its properties: settings, controls and layout. The list's contents
// are in kxPluginCfgPanelList.cpp, writing the store in kxPluginCfgPanelSave.cpp.

#include "kxPluginCfgPanel.h"

#include "kxPluginCfgGlyphs.h"
#include "kxPluginCfgPanel_p.h"

#include <QEvent>
#include <QFontMetrics>
#include <QScopeGuard>
#include <QHeaderView>
#include <QLabel>
#include <QResizeEvent>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

namespace kx {

namespace {

// Columns is a set property that names its enumeration by type name; registering the type lets
// the property-access layer find the enumeration before any panel exists.
const int kColumnTypesRegistered = qRegisterMetaType<TkxCfgColumnTypes>();

// The rectangle's right and bottom edges as exclusive coordinates (left + width), which the
// layout's arithmetic uses.
int Right(const QRect &r) { return r.x() + r.width(); }
int Bottom(const QRect &r) { return r.y() + r.height(); }

// Tells the properties when a watched component (the manager) goes away.
class ManagerWatch final : public TComponent {
public:
    // The properties object is a TPersistent, while the free notification is requested by a
    // TComponent, so this component receives it on the properties' behalf.
    explicit ManagerWatch(TkxPSCPanelProperties *properties) : m_properties(properties) {}
    void Notification(TComponent *component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        // Passed on unfiltered; the properties compare the component with their own manager and
        // ignore others.
        m_properties->Notification(component, operation);
    }

private:
    TkxPSCPanelProperties *m_properties;  // Not owned; owns this watch.
};

// Runs ListViewResize whenever the list view's size changes.
class ResizeWatch final : public QObject {
public:
    // The parent is the list view, so the filter is deleted together with the widget it watches.
    explicit ResizeWatch(TkxPSCPanelProperties *properties, QObject *parent)
        : QObject(parent), m_properties(properties) {}
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_properties->ListViewResize();
        // False lets the list view handle the event itself as well; true would keep the resize
        // from it.
        return false;
    }

private:
    TkxPSCPanelProperties *m_properties;  // Not owned.
};

// Stores `value` in `field`; false when it was there already (setters then do nothing).
template <typename T>
bool Change(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// A font in which `texts` fit `width` pixels: the parent's font, made smaller (down to 6 points)
// when the text would be cut off. The stacked buttons are 48 pixels wide whatever the font.
QFont FittingFont(const QWidget *parent, const QStringList &texts, int width)
{
    QFont font = parent ? parent->font() : QFont();
    const auto fits = [&] {
        const QFontMetrics metrics(font);
        return std::all_of(texts.cbegin(), texts.cend(),
                           [&](const QString &t) { return metrics.horizontalAdvance(t) <= width; });
    };
    // Shrinks in half-point steps while the size is above 6.5, so 9 points can go through 8.5 and
    // 8 down to 6.5. A font set in pixels reports a point size of -1 and shrinks by whole pixels
    // to 8 instead. The break ends the loop when even the smallest size does not fit.
    while (!fits()) {
        if (font.pointSizeF() > 6.5)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        else if (font.pointSizeF() <= 0 && font.pixelSize() > 8)
            font.setPixelSize(font.pixelSize() - 1);
        else
            break;
    }
    return font;
}

// The column tags: the column type's ordinal, and one more for the status column.
QList<int> WantedColumns(TkxCfgColumnType columns, bool status)
{
    // The order is fixed whatever the set, because RecreateColums compares this list with the
    // current tags. A tag is not a column position: {ctName, ctAuthor} gives the tags 0 and 2, so
    // Author then stands at index 1.
    QList<int> tags{ctName};
    if (columns.Contains(ctVersion))
        tags << ctVersion;
    if (columns.Contains(ctAuthor))
        tags << ctAuthor;
    if (status)
        tags << kStatusColumnTag;
    return tags;
}

} // namespace

// The tag of a column, kept in its header item.
int ColumnTag(const QTableWidget *list, int column)
{
    // A column without a header item reads as -1, which matches no wanted tag, so RecreateColums
    // rebuilds the columns.
    const QTableWidgetItem *header = list->horizontalHeaderItem(column);
    return header ? header->data(Qt::UserRole).toInt() : -1;
}

// ---- TkxPSCPanelProperties --------------------------------------------------------------------

TkxPSCPanelProperties::TkxPSCPanelProperties(TkxPluginConfigPanel *aOwner)
    : fOwner(aOwner), fCaption(LoadResString(KXPLG_CFG_PLUGINLIST)), m_watch(std::make_unique<ManagerWatch>(this))
{
    fLockIcon = kxGlyphIcon(KXPH_LOCK);
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    fBlankIcon = QIcon(blank);
    // Without an owner the table has no parent; the destructor deletes it in either case.
    fListView = new QTableWidget(Parent());
    fListView->setObjectName(QStringLiteral("ListView"));
    fListView->setColumnCount(0);
    fListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    fListView->setSelectionMode(QAbstractItemView::SingleSelection);
    // Stops cell text from being edited; check boxes still toggle, since they depend on the item's
    // flags and not on edit triggers.
    fListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fListView->setShowGrid(false);
    fListView->setWordWrap(false);
    fListView->setIconSize(QSize(16, 16));
    fListView->verticalHeader()->hide();
    fListView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fListView->horizontalHeader()->setSectionsClickable(false);
    fListView->horizontalHeader()->setHighlightSections(false);
    fListView->horizontalHeader()->setStretchLastSection(false);
    fListView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    fListView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The widths are computed by ListViewResize and not by the header, so they have to be redone
    // whenever the list changes size.
    fListView->installEventFilter(new ResizeWatch(this, fListView));
    // The handlers run the host's events: what they raise is shown, not thrown into Qt.
    QObject::connect(fListView, &QTableWidget::itemChanged, fListView, [this](QTableWidgetItem *item) {
        // Only the check box of the name cell is the user's to change.
        if (item && item->column() == 0 && !GetUpdating())
            RunHandler(fOwner, [&] { ListViewChange(item, true); });
    });
    // The list view is also the context object, so the connection ends with it. The update bracket
    // keeps selection changes made by the code itself from reaching the handler.
    QObject::connect(fListView, &QTableWidget::itemSelectionChanged, fListView, [this] {
        if (!GetUpdating())
            RunHandler(fOwner, [&] { ListViewChange(fListView->currentItem(), false); });
    });
    // Gives the list its columns at once, also without an owner, for which UpdatePanelState
    // returns early.
    RecreateColums();
}

TkxPSCPanelProperties::~TkxPSCPanelProperties()
{
    // The manager outlives this object here, so the subscription is dropped while the watch still
    // exists.
    if (fPluginManager)
        m_watch->RemoveFreeNotification(fPluginManager);
    // Deleting a child widget also takes it out of its parent, so the panel does not delete it a
    // second time. The label and buttons may never have been created; deleting null does nothing.
    delete fBitBtnAdd;
    delete fBitBtnRemove;
    delete fCaptionLabel;
    delete fListView;
}

QWidget *TkxPSCPanelProperties::Parent() const
{
    return fOwner;
}

void TkxPSCPanelProperties::SetButtonsAllign(TkxCfgButtonsAllign value)
{
    if (Change(fButtonsAllign, value))
        UpdatePanelState();
}

void TkxPSCPanelProperties::SetCaption(const QString &value)
{
    if (value == fCaption)
        return;
    // Only the plain text is kept; the read-only remark is added to the label during layout and
    // never stored here.
    fCaption = Trim(value);
    UpdatePanelState();
}

bool TkxPSCPanelProperties::IsCaptionStored() const
{
    // Compares with the same resource text the constructor put in, so an untouched caption counts
    // as the default.
    return fCaption != LoadResString(KXPLG_CFG_PLUGINLIST);
}

void TkxPSCPanelProperties::SetColumns(TkxCfgColumnType value)
{
    if (value == fColumns)
        return;
    // The name column carries the check boxes and the entry indexes, so it cannot be left out: a
    // set of value 2 (ctVersion alone) is stored as 3.
    fColumns = value + ctName;
    UpdatePanelState();
}

void TkxPSCPanelProperties::SetShowCaption(bool value)
{
    if (Change(fShowCaption, value))
        UpdatePanelState();
}

void TkxPSCPanelProperties::SetPluginManager(TkxPluginManager *value)
{
    if (value == fPluginManager)
        return;
    // The old manager has to be released before the pointer is overwritten, since nothing else
    // here refers to it. Null is accepted as the new value and means no manager.
    if (fPluginManager)
        m_watch->RemoveFreeNotification(fPluginManager);
    fPluginManager = value;
    if (fPluginManager)
        m_watch->FreeNotification(fPluginManager);
    // The store kind decides the read-only state, the caption and the buttons.
    UpdatePanelState();
    LoadPluginList();
}

void TkxPSCPanelProperties::SetIncludeFileName(bool value)
{
    // The captions are rebuilt by loading the list again, which replaces the working list; edits
    // not yet saved go with it.
    if (Change(fIncludeFileName, value))
        LoadPluginList();
}

void TkxPSCPanelProperties::SetFlatButtons(bool value)
{
    if (Change(fFlatButtons, value))
        UpdatePanelState();
}

void TkxPSCPanelProperties::SetGridLines(bool value)
{
    if (Change(fGridLines, value))
        UpdatePanelState();
}

void TkxPSCPanelProperties::SetShowStatus(bool value)
{
    if (!Change(fShowStatus, value))
        return;
    // The layout comes first because it adds or drops the status column, so that the reload fills
    // rows for the columns now present.
    UpdatePanelState();
    // Entries whose module is missing are listed only with the status column.
    LoadPluginList();
}

void TkxPSCPanelProperties::Notification(TComponent *AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent && AComponent == fPluginManager) {
        // The manager is being destroyed: forget it without touching it any further.
        fPluginManager = nullptr;
        // The pointer has to be null by now: UpdatePanelState would otherwise ask the dying
        // manager for its settings. Finding none, it makes the panel read-only and disables the
        // buttons.
        UpdatePanelState();
        LoadPluginList();
    }
}

void TkxPSCPanelProperties::AssignTo(TPersistent *Dest)
{
    if (auto *dest = qobject_cast<TkxPSCPanelProperties *>(Dest)) {
        // Copied first because the writers below lay the target out at once when their value
        // changes, and that layout uses this rectangle.
        dest->fRect = fRect;
        dest->SetCaption(fCaption);
        dest->SetShowCaption(fShowCaption);
        dest->SetPluginManager(fPluginManager);
        return;
    }
    TPersistent::AssignTo(Dest);
}

bool TkxPSCPanelProperties::StoreEditable() const
{
    if (!fPluginManager)
        return false;
    // An empty location makes even a registry or INI store uneditable, as it names no place to
    // write to.
    const TkxPluginInitSettings *settings = fPluginManager->PluginInitSettings();
    return (settings->ConfigType() == cfgRegistry || settings->ConfigType() == cfgIniFile) &&
           !settings->ConfigLocation().isEmpty();
}

bool TkxPSCPanelProperties::GetButtonStateAdd() const
{
    // fReadOnly dates from the last UpdatePanelState, while StoreEditable asks the settings as
    // they are now. After a switch from a folder to a registry store, Add therefore stays
    // unavailable until UpdatePanelState has run.
    return fButtonsAllign != baNone && !fReadOnly && StoreEditable();
}

bool TkxPSCPanelProperties::GetButtonStateRemove() const
{
    // Remove needs everything Add needs and a selected entry as well; the index is tested before
    // the list is accessed with it.
    const int index = SelectedIndex();
    if (!GetButtonStateAdd() || index < 0)
        return false;
    // Mandatory and design-time registrations are never written, so removing them would do nothing.
    const TkxFileInfo &entry = fFileInfo.at(index);
    return !entry.Mandatory && !entry.DesignTimePlugin && !entry.Deleted;
}

void TkxPSCPanelProperties::RefreshButtons()
{
    // Either button may still be null, because the layout creates them only when it first has to
    // show them.
    if (fBitBtnAdd)
        fBitBtnAdd->setEnabled(GetButtonStateAdd());
    if (fBitBtnRemove)
        fBitBtnRemove->setEnabled(GetButtonStateRemove());
}

void TkxPSCPanelProperties::EnsureLabel()
{
    // Created once. UpdatePanelState replaces the width on each layout but keeps the height set
    // below.
    if (fCaptionLabel)
        return;
    fCaptionLabel = new QLabel(Parent());
    fCaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    // A fixed height, as tall as one line of the label's font.
    fCaptionLabel->resize(fCaptionLabel->width(), fCaptionLabel->sizeHint().height());
}

void TkxPSCPanelProperties::EnsureButtons()
{
    // The click handler comes in as a member pointer so that both buttons share this code. The
    // button is the connection's context, so the captured pointers are not used after it is gone.
    const auto make = [this](TkxTextId text, TkxTextId hint, const QString &glyph, const char *name,
                             void (TkxPSCPanelProperties::*click)()) {
        auto *button = new QToolButton(Parent());
        button->setObjectName(QLatin1String(name));
        button->setText(LoadResString(text));
        button->setToolTip(LoadResString(hint));
        button->setIcon(kxGlyphIcon(glyph));
        button->setIconSize(QSize(16, 16));
        QObject::connect(button, &QToolButton::clicked, button, [this, click] { RunHandler(fOwner, [&] { (this->*click)(); }); });
        return button;
    };
    // Each button is tested on its own, so repeated layouts reuse what exists.
    if (!fBitBtnAdd)
        fBitBtnAdd = make(KXPLG_CFG_ADD, KXPLG_CFG_ADDHINT, KXPH_BTNADD, "BitBtnAdd", &TkxPSCPanelProperties::BtnAddClick);
    if (!fBitBtnRemove)
        fBitBtnRemove = make(KXPLG_CFG_REMOVE, KXPLG_CFG_REMOVEHINT, KXPH_BTNREM, "BitBtnRemove",
                             &TkxPSCPanelProperties::BtnRemoveClick);
}

void TkxPSCPanelProperties::UpdatePanelState()
{
    // Without an owner there is nothing to lay out, and fReadOnly keeps the value it had, which is
    // true from the start.
    if (!fOwner)
        return;
    const int L = fRect.x(), T = fRect.y(), R = Right(fRect), B = Bottom(fRect);
    const TkxPluginInitSettings *settings = fPluginManager ? fPluginManager->PluginInitSettings() : nullptr;
    // A registry or INI store without a location is not read-only in this sense: the caption gets
    // no remark, yet Add stays disabled through StoreEditable.
    fReadOnly = !settings || settings->ConfigType() == cfgFolder || settings->ConfigType() == cfgCustom;

    int listTop = T + 5;
    if (fShowCaption) {
        EnsureLabel();
        fCaptionLabel->setText(fReadOnly ? fCaption + QLatin1Char(' ') + LoadResString(KXPLG_CFG_READONLY) : fCaption);
        fCaptionLabel->setGeometry(L + 5, T + 3, R - L - 6, fCaptionLabel->height());
        fCaptionLabel->show();
        listTop = fCaptionLabel->y() + fCaptionLabel->height();
    } else if (fCaptionLabel) {
        fCaptionLabel->hide();
    }

    // Hidden first whatever the setting, so that baNone needs no further step; the other settings
    // show the buttons again at the end.
    if (fBitBtnAdd)
        fBitBtnAdd->hide();
    if (fBitBtnRemove)
        fBitBtnRemove->hide();
    fListView->setShowGrid(fGridLines);
    // For a 400 x 200 rectangle at the origin without a caption, baRight gives the list x 5, y 5,
    // width 336 and height 195, which leaves the strip from x 341 for the buttons. baBottom and
    // baNone make it 390 wide, and baBottom gives up 28 pixels of height for the button row.
    switch (fButtonsAllign) {
    case baRight: fListView->setGeometry(L + 5, listTop, R - L - 64, B - T - listTop); break;
    case baBottom: fListView->setGeometry(L + 5, listTop, R - L - 10, B - T - listTop - 28); break;
    case baNone: fListView->setGeometry(L + 5, listTop, R - L - 10, B - T - listTop); break;
    }

    if (fButtonsAllign != baNone) {
        EnsureButtons();
        fBitBtnAdd->setAutoRaise(fFlatButtons);
        fBitBtnRemove->setAutoRaise(fFlatButtons);
        // The buttons are placed from the list's actual geometry, so the list has to be positioned
        // before them.
        const QRect list = fListView->geometry();
        const int listRight = list.x() + list.width(), listBottom = list.y() + list.height();
        if (fButtonsAllign == baRight) {
            // Leaves 38 of the 48 pixels for the text. Both captions are measured together, so the
            // two buttons get the same font size.
            const QFont font = FittingFont(fOwner, {fBitBtnAdd->text(), fBitBtnRemove->text()}, 48 - 10);
            fBitBtnAdd->setFont(font);
            fBitBtnRemove->setFont(font);
            fBitBtnRemove->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            fBitBtnAdd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            // Remove stands at the foot of the list and Add 4 pixels above it: with the list
            // ending at x 341 and y 200, Remove is at 346, 152 and Add at 346, 100.
            fBitBtnRemove->setGeometry(listRight + 5, listBottom - 48, 48, 48);
            fBitBtnAdd->setGeometry(listRight + 5, fBitBtnRemove->y() - 52, 48, 48);
        } else {
            // An empty QFont drops the font set for the stacked layout, so the buttons inherit
            // their parent's font again.
            fBitBtnAdd->setFont(QFont());
            fBitBtnRemove->setFont(QFont());
            fBitBtnRemove->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            fBitBtnAdd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            // With the list ending at x 395, Remove starts at 320 and Add at 240, which leaves 5
            // pixels between them.
            fBitBtnRemove->setGeometry(listRight - 75, listBottom + 4, 75, 25);
            fBitBtnAdd->setGeometry(fBitBtnRemove->x() - 80, listBottom + 4, 75, 25);
        }
        RefreshButtons();
        fBitBtnAdd->show();
        fBitBtnRemove->show();
    }
    fListView->show();
    // Comes last because the column widths depend on the list's new size. It is also the way a
    // change of Columns or ShowStatus reaches the list.
    RecreateColums();
}

void TkxPSCPanelProperties::RecreateColums()
{
    const QList<int> wanted = WantedColumns(fColumns, fShowStatus);
    QList<int> current;
    for (int c = 0; c < fListView->columnCount(); ++c)
        current << ColumnTag(fListView, c);
    // The columns are rebuilt only when the tags differ, since each layout of the panel comes
    // through here.
    if (current != wanted) {
        // Filling cells raises itemChanged; the bracket keeps the handler from taking that for a
        // click of the user. The scope guard closes the bracket even when something below throws,
        // as otherwise the list would stay deaf to the user.
        BeginListUpdate();
        const auto end = qScopeGuard([this] { EndListUpdate(); });
        fListView->setColumnCount(int(wanted.size()));
        for (int c = 0; c < wanted.size(); ++c) {
            auto *header = new QTableWidgetItem(ColumnTitle(wanted.at(c)));
            header->setData(Qt::UserRole, wanted.at(c));
            // The table takes ownership of the header item and deletes the one it replaces.
            fListView->setHorizontalHeaderItem(c, header);
        }
        fListView->setColumnWidth(0, fListView->width() - 60);
        // The cells of the rows follow their columns.
        for (int row = 0; row < fListView->rowCount(); ++row)
            FillRow(row);
    }
    // Runs even when the columns stayed the same, because the list's width may have changed.
    ListViewResize();
}

void TkxPSCPanelProperties::ListViewResize()
{
    if (!fListView || fListView->columnCount() == 0)
        return;
    // The status column takes two fifths of the width (at least StatusColumnWidth); the others
    // share the rest.
    const int statusWidth = std::max(StatusColumnWidth, fListView->width() * 2 / 5);
    const int W = fListView->width() - (fShowStatus ? statusWidth : 0);
    // Looks the column up by its tag, since its position depends on which others are shown. A tag
    // without a column changes nothing, so the last call below has no effect while the status
    // column is off.
    const auto setWidth = [this](int tag, int width) {
        for (int c = 0; c < fListView->columnCount(); ++c)
            if (ColumnTag(fListView, c) == tag)
                fListView->setColumnWidth(c, width);
    };
    const bool version = fColumns.Contains(ctVersion), author = fColumns.Contains(ctAuthor);
    if (version && author) {
        // Version takes 60 pixels, 22 stay free, and the name gets two thirds of the rest. For W =
        // 336, A is 254, the name 169 and the author 85; the author takes the remainder, so
        // rounding loses no pixel.
        const int A = W - 82;
        const int name = int(A / 1.5);
        setWidth(ctName, name);
        setWidth(ctAuthor, A - name);
        setWidth(ctVersion, 60);
    } else if (author) {
        const int A = W - 22;
        const int name = int(A / 1.5);
        setWidth(ctName, name);
        setWidth(ctAuthor, A - name);
    } else if (version) {
        setWidth(ctName, W - 82);
        setWidth(ctVersion, 60);
    } else {
        setWidth(ctName, W - 22);
    }
    setWidth(kStatusColumnTag, statusWidth);
}

// ---- TkxPluginConfigPanel ---------------------------------------------------------------------

TkxPluginConfigPanel::TkxPluginConfigPanel(QWidget *parent)
    : QWidget(parent)
{
    // The properties do not exist yet, which is why resizeEvent tests for them. A hidden widget
    // gets its resize event when it is shown, and only then does the layout receive its rectangle.
    resize(400, 200);
    fProperties = std::make_unique<TkxPSCPanelProperties>(this);
}

TkxPluginConfigPanel::~TkxPluginConfigPanel()
{
    // Deletes the controls before the QWidget destructor deletes the remaining children. The
    // pointer is already null while that happens, so the forwarding methods do nothing if called
    // meanwhile.
    fProperties.reset();
}

void TkxPluginConfigPanel::SetProperties(TkxPSCPanelProperties *value)
{
    // Copies into the existing object, so pointers obtained from Properties() and the controls
    // stay valid.
    fProperties->Assign(value);
}

// Defines the getter and setter of one event, which is stored in the properties under the same
// name. Without properties the getter returns an empty function and the setter drops the value.
#define KX_FORWARD_EVENT(Type, Name)                                                   \
    Type TkxPluginConfigPanel::Name() const { return fProperties ? fProperties->Name : Type(); } \
    void TkxPluginConfigPanel::Set##Name(const Type &value)                            \
    {                                                                                  \
        if (fProperties)                                                               \
            fProperties->Name = value;                                                 \
    }
KX_FORWARD_EVENT(TkxPluginRegAdded, OnRegistrationAdded)
KX_FORWARD_EVENT(TkxPluginRegAdded, OnRegistrationChange)
KX_FORWARD_EVENT(TkxPluginRegAdded, OnRegistrationDeleted)
KX_FORWARD_EVENT(TkxPluginRegDeleting, OnRegistrationDeleting)
#undef KX_FORWARD_EVENT

void TkxPluginConfigPanel::Loaded()
{
    // The same order as in SetPluginManager: read-only state and columns first, then the rows.
    UpdatePanelState();
    LoadPluginList();
}

void TkxPluginConfigPanel::Notification(TComponent *AComponent, TOperation Operation)
{
    // Components other than the current manager are ignored there, so a host may pass on whatever
    // notification it gets.
    if (fProperties)
        fProperties->Notification(AComponent, Operation);
}

void TkxPluginConfigPanel::Refresh()
{
    LoadPluginList();
}

void TkxPluginConfigPanel::LoadPluginList()
{
    if (fProperties)
        fProperties->LoadPluginList();
}

void TkxPluginConfigPanel::UpdatePanelState()
{
    if (fProperties)
        fProperties->UpdatePanelState();
}

void TkxPluginConfigPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (fProperties) {
        // Has to precede the layout, which reads the stored rectangle and does not ask the panel.
        // contentsRect leaves out the widget's contents margins.
        fProperties->SetClientRect(contentsRect());
        fProperties->UpdatePanelState();
    }
}

} // namespace kx
