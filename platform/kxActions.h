#pragma once
/// \file
/// Keyboard shortcuts and TAction, the command object menu items can be linked to.

#include "kxComponent.h"

#include <QList>

namespace kx {

class TMenuItem;

/// A keyboard shortcut: a Qt key code combined with its modifiers, as QKeyCombination::toCombined
/// gives it (Ctrl 0x04000000, Shift 0x02000000, Alt 0x08000000, Meta 0x10000000); 0 is none.
/// Designed contents write it as a number, e.g. Ctrl+H = $04000048.
using TShortCut = std::int32_t;

/// The shortcut of `key` (a Qt::Key) with the modifiers `shift` (Qt::KeyboardModifiers bits).
KXPLATFORM_EXPORT TShortCut ShortCut(int key, int shift);
/// "Ctrl+H" for a shortcut; empty for 0.
KXPLATFORM_EXPORT QString ShortCutToText(TShortCut shortCut);
/// The shortcut of a text such as "Ctrl+Shift+F5"; 0 for text that names no single key.
KXPLATFORM_EXPORT TShortCut TextToShortCut(const QString &text);

/// A command that menu items (and other clients) link to: a linked item shows the action's
/// caption, state and shortcut, and choosing the item executes the action unless the item has an
/// OnClick handler of its own. Every property setter updates the linked items at once.
class KXPLATFORM_EXPORT TAction : public TComponent {
    Q_OBJECT
    Q_PROPERTY(bool AutoCheck READ AutoCheck WRITE SetAutoCheck)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int HelpContext READ HelpContext WRITE SetHelpContext)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(int ShortCut READ ShortCut WRITE SetShortCut)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_CLASSINFO("kx:default:AutoCheck", "false")
    Q_CLASSINFO("kx:default:Checked", "false")
    Q_CLASSINFO("kx:default:Enabled", "true")
    Q_CLASSINFO("kx:default:HelpContext", "0")
    Q_CLASSINFO("kx:default:ImageIndex", "-1")
    Q_CLASSINFO("kx:default:ShortCut", "0")
    Q_CLASSINFO("kx:default:Visible", "true")
public:
    /// An action owned by `AOwner` (none when null).
    explicit TAction(TComponent *AOwner = nullptr);
    /// Unlinks every client first.
    ~TAction() override;

    /// @{
    /// Whether Execute toggles Checked before raising OnExecute; false by default.
    bool AutoCheck() const { return FAutoCheck; }
    void SetAutoCheck(bool value);
    /// @}
    /// @{
    /// The caption linked items show.
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &value);
    /// @}
    /// @{
    /// The checked state linked items show.
    bool Checked() const { return FChecked; }
    void SetChecked(bool value);
    /// @}
    /// @{
    /// Whether the action can run; a disabled action shows disabled items and Execute does nothing.
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    /// @}
    /// @{
    /// A help topic number for the host's help system; 0 for none.
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int value);
    /// @}
    /// @{
    /// The hint (status-bar or tool-tip text) linked items show.
    QString Hint() const { return FHint; }
    void SetHint(const QString &value);
    /// @}
    /// @{
    /// Index of the action's picture in the host's image list; -1 for none.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    /// @}
    /// @{
    /// The keyboard shortcut linked items show; 0 for none.
    TShortCut ShortCut() const { return FShortCut; }
    void SetShortCut(TShortCut value);
    /// @}
    /// @{
    /// Whether linked items are shown.
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    /// @}

    /// Raises OnExecute with this action as Sender (AutoCheck toggles Checked first); false when
    /// the action is disabled or has no handler. `aComponent` is the client that asked
    /// (ActionComponent while the handler runs).
    bool Execute(TComponent *aComponent = nullptr);
    /// The client that runs the action right now, or null.
    TComponent *ActionComponent() const { return FActionComponent; }

    /// Raised by Execute with the action as Sender: the action's work.
    TNotifyEvent OnExecute;

private:
    friend class TMenuItem;
    void Changed();

    bool FAutoCheck = false;
    QString FCaption;
    bool FChecked = false;
    bool FEnabled = true;
    int FHelpContext = 0;
    QString FHint;
    int FImageIndex = -1;
    TShortCut FShortCut = 0;
    bool FVisible = true;
    TComponent *FActionComponent = nullptr;  // Not owned.
    QList<TMenuItem *> FClients;              // Not owned; each unlinks itself.
};

} // namespace kx
