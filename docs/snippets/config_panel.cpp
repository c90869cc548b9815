// The configuration panel in an options dialog: the registrations of the manager's INI or
// registry store, edited in the panel and written back on OK.
#include <kxPluginCfgPanel.h>
#include <kxPluginLoadMonitor.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QVBoxLayout>

// Call before manager.Loaded(), so that the panel's status column can show load times and errors.
void MonitorLoading(kx::TkxPluginManager &manager)
{
    kx::TkxPluginLoadMonitor::Attach(&manager);
}

void ShowPluginOptions(QWidget *parent, kx::TkxPluginManager &manager)
{
    QDialog dialog(parent);
    auto *panel = new kx::TkxPluginConfigPanel(&dialog);
    panel->Properties()->SetShowStatus(true);         // loaded / disabled / failed: ... / module missing
    panel->Properties()->SetPluginManager(&manager);  // reads the store
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(panel);
    layout->addWidget(buttons);
    if (dialog.exec() == QDialog::Accepted)
        panel->Properties()->SavePluginList();  // raises when the store cannot be written
}
