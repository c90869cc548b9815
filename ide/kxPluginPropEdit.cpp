/*
 * Serves two design-time editors through the form designer that the design services report at the
 * moment of each call. For the drop-down, GetValues walks the component names and CheckComponent
 * filters them by menu adapter. The commands window fills its list from the collection, and a
 * double-click leads to the command's handler, which is created first if none is assigned.
 */
#include "kxPluginPropEdit.h"

#include "kxComponent.h"
#include "kxDesignServices.h"
#include "kxMenuLinkAdapter.h"
#include "kxPluginCommand.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace kx {

// ---- TkxMenuLinkComponentProperty -------------------------------------------------------------

void TkxMenuLinkComponentProperty::GetValues(TGetStrProc Proc)
{
    // CheckComponent takes just a name, so the callback is kept in the member while the names are
    // walked. Once it is cleared below, CheckComponent passes nothing on.
    FProc = std::move(Proc);
    if (IkxFormDesigner *designer = FServices.CurrentFormDesigner())
        for (const QString &name : designer->ComponentNames())
            CheckComponent(name);
    FProc = nullptr;
}

void TkxMenuLinkComponentProperty::CheckComponent(const QString &S)
{
    IkxFormDesigner *designer = FServices.CurrentFormDesigner();
    TComponent *component = designer ? designer->GetComponent(S) : nullptr;
    if (component && kxFindMenuAdapter(component) && FProc)
        FProc(S);
}

// ---- TkxPluginCommandsEditor ------------------------------------------------------------------

TkxPluginCommandsEditor::TkxPluginCommandsEditor(QWidget *AOwner, IkxDesignServices &services,
                                                 TkxPluginCommands *collection)
    : QDialog(AOwner), FServices(services), FCollection(collection)
{
    setWindowTitle(QStringLiteral("Editing Commands"));
    auto *layout = new QVBoxLayout(this);
    ListView = new QListWidget(this);
    ListView->setObjectName(QStringLiteral("ListView"));
    ListView->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(ListView);
    connect(ListView, &QListWidget::itemDoubleClicked, this, [this] { DoDblClick(); });
    Refresh();
}

void TkxPluginCommandsEditor::Refresh()
{
    ListView->clear();
    for (int i = 0; i < FCollection->Count(); ++i) {
        // Row and collection index are the same number, which DoDblClick relies on. An unnamed
        // third command is listed as "2 - TkxPluginCommand".
        const QString name = FCollection->Items(i)->GetName();
        ListView->addItem(name.isEmpty() ? QStringLiteral("%1 - TkxPluginCommand").arg(i)
                                         : QStringLiteral("%1 - %2").arg(i).arg(name));
    }
}

void TkxPluginCommandsEditor::DoDblClick()
{
    IkxFormDesigner *designer = FServices.CurrentFormDesigner();
    if (!designer)
        return;
    const QList<QListWidgetItem *> selected = ListView->selectedItems();
    const int i = selected.isEmpty() ? -1 : ListView->row(selected.first());
    // The list is a snapshot from the last Refresh, so the row is checked against the present
    // Count; -1 stands for no selection.
    if (i < 0 || i >= FCollection->Count())
        return;
    TkxPluginCommand *command = FCollection->Items(i);
    const QString event = QStringLiteral("OnExecute");
    QString method = designer->GetMethodName(command, event);
    // An assigned handler keeps its name. Otherwise, with root "Main", an unnamed command at index
    // 2 gets "MainCommands2Execute".
    if (method.isEmpty()) {
        const QString part = command->GetName().isEmpty() ? QString::number(i) : command->GetName();
        const TComponent *root = designer->Root();
        method = (root ? root->Name() : QString()) + QStringLiteral("Commands") + part + QStringLiteral("Execute");
        designer->CreateMethod(method, QStringLiteral("TkxCommandExecuteEvent"));
        designer->SetMethod(command, event, method);
    }
    designer->ShowMethod(method);
    designer->Modified();
}

} // namespace kx
