// The configuration panel's list: reading it, showing its rows, and the user's edits (check
// boxes, Add, Remove).

#include "kxPluginCfgPanel.h"

#include "kxDialogs.h"
#include "kxPluginCfgForm.h"
#include "kxPluginCfgPanel_p.h"

#include <QPalette>
#include <QScopeGuard>
#include <QTableWidget>

namespace kx {

namespace {

// Whether a store keeps `fileName` exactly: the readers trim blanks (and control characters) at
// both ends, and an INI file turns line breaks into blanks.
bool StoreKeepsFileName(const QString &fileName)
{
    return Trim(fileName) == fileName && !fileName.contains(QLatin1Char('\n')) && !fileName.contains(QLatin1Char('\r'));
}

QString RowCaption(const TkxFileInfo &entry, bool includeFileName)
{
    const QString name = ExtractFileName(entry.FileName);
    if (entry.Description.isEmpty())
        return name;
    return includeFileName ? entry.Description + QStringLiteral(" (") + name + QLatin1Char(')') : entry.Description;
}

} // namespace

QString ColumnTitle(int tag)
{
    switch (tag) {
    case ctName: return LoadResString(KXPLG_CFG_PLUGINNAME);
    case ctVersion: return LoadResString(KXPLG_CFG_VERSION);
    case ctAuthor: return LoadResString(KXPLG_CFG_AUTHOR);
    case kStatusColumnTag: return QStringLiteral("Status");
    default: return QString();
    }
}

void RunHandler(QWidget *parent, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        DialogLayer().MessageDlg(parent, ExceptionMessage(e), mtError, MsgDlgButton(mbOK));
    }
}

TObject *TkxPSCPanelProperties::EventSender()
{
    return fOwner ? static_cast<TObject *>(fOwner) : static_cast<TObject *>(this);
}

void TkxPSCPanelProperties::LoadPluginList()
{
    BeginListUpdate();
    {
        const auto end = qScopeGuard([this] { EndListUpdate(); });
        fListView->setRowCount(0);
        fFileInfo.clear();
        if (fPluginManager) {
            TkxFileInfoList list;
            fPluginManager->InternalRegisterPluginsFrom(fPluginManager->PluginInitSettings()->ConfigType(), QString(),
                                                        TkxRegistrationMode(), true, list, fShowStatus);
            fFileInfo = list;
            for (int i = 0; i < fFileInfo.size(); ++i)
                AppendRow(i, false);
            if (!fFileInfo.isEmpty())
                SelectRow(0);
        }
    }
    RefreshButtons();
    fListChanged = false;
}

void TkxPSCPanelProperties::AppendRow(int index, bool added)
{
    const int row = fListView->rowCount();
    fListView->insertRow(row);
    auto *name = new QTableWidgetItem;
    name->setData(Qt::UserRole, index);
    name->setData(kAddedRole, added);
    fListView->setItem(row, 0, name);
    FillRow(row);
}

void TkxPSCPanelProperties::FillRow(int row)
{
    QTableWidgetItem *name = fListView->item(row, 0);
    if (!name)
        return;
    const int index = name->data(Qt::UserRole).toInt();
    if (index < 0 || index >= fFileInfo.size())
        return;
    const TkxFileInfo &entry = fFileInfo.at(index);
    // Mandatory rows are bold; rows added since the list was read are in italics; removed rows
    // are struck through and greyed, and their check box can no longer be changed.
    QFont font = fListView->font();
    font.setBold(entry.Mandatory);
    font.setItalic(name->data(kAddedRole).toBool());
    font.setStrikeOut(entry.Deleted);
    const QBrush foreground =
        entry.Deleted ? fListView->palette().brush(QPalette::Disabled, QPalette::Text) : QBrush();

    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    name->setFlags(entry.Deleted ? flags : flags | Qt::ItemIsUserCheckable);
    name->setText(RowCaption(entry, fIncludeFileName));
    name->setCheckState(entry.Enabled ? Qt::Checked : Qt::Unchecked);
    name->setIcon(entry.Mandatory ? fLockIcon : fBlankIcon);
    name->setFont(font);
    name->setForeground(foreground);
    name->setToolTip(entry.FileName);
    for (int c = 1; c < fListView->columnCount(); ++c) {
        QTableWidgetItem *cell = fListView->item(row, c);
        if (!cell) {
            cell = new QTableWidgetItem;
            fListView->setItem(row, c, cell);
        }
        cell->setFlags(flags);
        cell->setFont(font);
        cell->setForeground(foreground);
        switch (ColumnTag(fListView, c)) {
        case ctVersion: cell->setText(entry.Version); break;
        case ctAuthor: cell->setText(entry.Author); break;
        case kStatusColumnTag: {
            const QString text = GetPluginStatus(index).Text();
            cell->setText(text);
            cell->setToolTip(text);
            break;
        }
        default: break;
        }
    }
}

void TkxPSCPanelProperties::SelectRow(int row)
{
    BeginListUpdate();
    const auto end = qScopeGuard([this] { EndListUpdate(); });
    fListView->clearSelection();
    fListView->setCurrentCell(row, 0);
    fListView->selectRow(row);
}

int TkxPSCPanelProperties::SelectedIndex() const
{
    const int row = fListView->currentRow();
    if (row < 0 || !fListView->selectionModel()->isRowSelected(row, QModelIndex()))
        return -1;
    const QTableWidgetItem *name = fListView->item(row, 0);
    const int index = name ? name->data(Qt::UserRole).toInt() : -1;
    return index >= 0 && index < fFileInfo.size() ? index : -1;
}

void TkxPSCPanelProperties::ListViewChange(QTableWidgetItem *Item, bool aCheckChanged)
{
    if (!Item) {
        RefreshButtons();
        return;
    }
    const int row = Item->row();
    QTableWidgetItem *name = fListView->item(row, 0);
    const int index = name ? name->data(Qt::UserRole).toInt() : -1;
    if (aCheckChanged && !GetUpdating() && index >= 0 && index < fFileInfo.size()) {
        TkxFileInfo &entry = fFileInfo[index];
        const bool checked = name->checkState() == Qt::Checked;
        if (entry.Mandatory) {
            // A mandatory registration stays enabled: the box snaps back and nothing changed.
            if (!checked) {
                BeginListUpdate();
                name->setCheckState(Qt::Checked);
                EndListUpdate();
            }
        } else if (checked != entry.Enabled) {
            entry.Enabled = checked;
            SelectRow(row);
            fListChanged = true;
            // A copy: a handler that reads the list again replaces the entries.
            const TkxFileInfo changed = entry;
            if (OnRegistrationChange)
                OnRegistrationChange(EventSender(), changed);
        }
    }
    RefreshButtons();
}

void TkxPSCPanelProperties::BtnAddClick()
{
    // Without a store to add to (the manager gone, or a store the panel does not write) there is
    // nothing to ask for.
    if (!StoreEditable())
        return;
    TkxFileInfo entry;
    {
        TfrmNewRegistration dialog(fOwner);
        dialog.SetDefaultPluginLocation(fPluginManager->InternalGetPluginLocation());
        // The manager may have gone while the dialog was open.
        if (DialogLayer().ShowModal(dialog) != mrOk || !StoreEditable())
            return;
        entry.FileName = dialog.GetFileName();
        entry.Description = dialog.GetDescription();
        entry.PliginType = dialog.GetPluginType();
        entry.Enabled = dialog.Get_Enabled();
        entry.Author = dialog.GetAuthor();
        entry.Version = dialog.GetVersion();
    }
    for (const TkxFileInfo &other : std::as_const(fFileInfo))
        if (!entry.FileName.isEmpty() && SameFileName(other.FileName, entry.FileName))
            throw EkxPluginRegistrationException(LoadResString(KXPLG_CFG_ALREADYREGISTERED));
    if (ExtractFileName(Trim(entry.FileName)).isEmpty())
        throw EkxPluginRegistrationException(LoadResString(KXPLG_CFG_FILEREQUIRED));
    // The store would give back another name, and so register another module.
    if (!StoreKeepsFileName(entry.FileName))
        throw EkxPluginRegistrationException(LoadResString(KXPLG_CFG_FILENAMEBLANKS));
    fFileInfo.append(entry);
    fListChanged = true;
    // The new registration shows at once, selected, until the store is read again.
    BeginListUpdate();
    {
        const auto end = qScopeGuard([this] { EndListUpdate(); });
        AppendRow(int(fFileInfo.size()) - 1, true);
    }
    SelectRow(fListView->rowCount() - 1);
    RefreshButtons();
    if (OnRegistrationAdded)
        OnRegistrationAdded(EventSender(), entry);
}

void TkxPSCPanelProperties::BtnRemoveClick()
{
    const int selected = SelectedIndex();
    if (selected < 0)
        return;
    // The handler, and whatever runs while the user is asked, may read the list again, which
    // can put another entry at this index: the chosen entry is looked up again by its file name.
    const TkxFileInfo chosen = fFileInfo.at(selected);
    const auto indexOfChosen = [&] {
        for (int i = 0; i < fFileInfo.size(); ++i)
            if (fFileInfo.at(i).FileName == chosen.FileName)
                return i;
        return -1;
    };
    bool allow = true;
    if (OnRegistrationDeleting)
        OnRegistrationDeleting(EventSender(), chosen, allow);
    if (!allow || indexOfChosen() < 0)
        return;
    const QString text = Format(LoadResString(KXPLG_CFG_REMOVECONFIRM), {ExtractFileName(chosen.FileName)});
    if (DialogLayer().MessageDlg(fOwner, text, mtConfirmation, mbYesNo) != mrYes)
        return;
    const int index = indexOfChosen();
    if (index < 0)
        return;
    fFileInfo[index].Deleted = true;
    fListChanged = true;
    for (int row = 0; row < fListView->rowCount(); ++row) {
        if (fListView->item(row, 0) && fListView->item(row, 0)->data(Qt::UserRole).toInt() == index) {
            BeginListUpdate();
            const auto end = qScopeGuard([this] { EndListUpdate(); });
            FillRow(row);
        }
    }
    RefreshButtons();
    const TkxFileInfo deleted = fFileInfo.at(index);
    if (OnRegistrationDeleted)
        OnRegistrationDeleted(EventSender(), deleted);
}

TkxPluginStatus TkxPSCPanelProperties::GetPluginStatus(int aIndex) const
{
    if (aIndex < 0 || aIndex >= fFileInfo.size())
        return {};
    return kxGetPluginStatus(fPluginManager, fFileInfo.at(aIndex));
}

} // namespace kx
