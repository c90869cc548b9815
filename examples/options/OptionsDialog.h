#pragma once
// An options dialog as a host application would have one: the plugin configuration panel with
// Save and Cancel buttons.

#include "kxPluginCfgPanel.h"

#include <QDialog>

class QPushButton;

/// Shows the registrations of `manager`'s store in a configuration panel (with its status
/// column). Save writes the changes into the store and closes the dialog; Cancel drops them.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit OptionsDialog(kx::TkxPluginManager *manager, QWidget *parent = nullptr);

    kx::TkxPluginConfigPanel *Panel() const { return m_panel; }
    QPushButton *SaveButton() const { return m_save; }
    QPushButton *CancelButton() const { return m_cancel; }

private:
    void Save();

    kx::TkxPluginConfigPanel *m_panel;
    QPushButton *m_save;
    QPushButton *m_cancel;
};
