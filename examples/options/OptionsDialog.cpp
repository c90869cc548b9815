/*
 * Lets a user edit the registrations of a manager and write them back to its store. The
 * constructor hands the manager to the configuration panel and wires the two buttons. Save closes
 * the dialog as accepted only after the store was written, so the result of exec() tells a saved
 * list from a dropped one.
 */
#include "OptionsDialog.h"

#include "kxDialogs.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

using namespace kx;

OptionsDialog::OptionsDialog(TkxPluginManager *manager, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Options"));
    // Created with the dialog as parent, which deletes it; the same goes for the other widgets, so
    // there is no destructor.
    m_panel = new TkxPluginConfigPanel(this);
    m_panel->setMinimumSize(820, 260);
    TkxPSCPanelProperties *props = m_panel->Properties();
    props->SetCaption(QStringLiteral("Installed plug-ins:"));
    props->SetShowStatus(true);
    props->SetPluginManager(manager);

    auto *note = new QLabel(QStringLiteral("Changes take effect the next time the application starts."), this);
    m_save = new QPushButton(QStringLiteral("Save"), this);
    m_save->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(note, 1);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_panel, 1);
    layout->addLayout(buttons);

    connect(m_save, &QPushButton::clicked, this, &OptionsDialog::Save);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void OptionsDialog::Save()
{
    try {
        // An exception from here skips both Refresh() and accept(), which is what keeps the edits
        // on screen.
        m_panel->Properties()->SavePluginList();
    } catch (const std::exception &e) {
        // The store could not be written: say so and keep the dialog open with the changes.
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(ExceptionMessage(e)));
        DialogLayer().MessageDlg(this, ExceptionMessage(e), mtError, MsgDlgButton(mbOK));
        return;
    }
    m_panel->Refresh();
    accept();
}
