#pragma once
/// \file
/// Message boxes and file dialogs behind a replaceable layer: components ask the layer, the real
/// layer shows Qt dialogs, and tests install a layer that answers without ever showing a modal.

#include "kxPlatformWidgetsExport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QDialog;
class QWidget;

namespace kx {

/// The kind of a message box; it selects the icon and the window title.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

/// One button of a message box.
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };

/// A set of buttons: member n is bit n.
using TMsgDlgButtons = unsigned;
/// The set holding one button.
constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn b) { return 1u << unsigned(b); }
/// Yes and No.
constexpr TMsgDlgButtons mbYesNo = MsgDlgButton(mbYes) | MsgDlgButton(mbNo);
/// Yes, No and Cancel.
constexpr TMsgDlgButtons mbYesNoCancel = mbYesNo | MsgDlgButton(mbCancel);
/// OK and Cancel.
constexpr TMsgDlgButtons mbOKCancel = MsgDlgButton(mbOK) | MsgDlgButton(mbCancel);

/// What closed a dialog.
enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
                    mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10 };

/// The settings of a file-open dialog.
struct TOpenDialogOptions {
    QString Title;       ///< window title
    QString Filter;      ///< filters as "Text|pattern;pattern|Text|pattern" pairs
    int FilterIndex = 1; ///< the filter selected first, from 1
    QString DefaultExt;  ///< extension (without dot) appended to a name typed without one
    QString InitialDir;  ///< folder shown first; empty for the current folder
    QString FileName;    ///< name proposed first
};

/// Shows message boxes and file dialogs. Install another layer with SetDialogLayer() to answer
/// them in tests or to restyle them; the library never shows a modal dialog any other way.
class KXPLATFORMWIDGETS_EXPORT IkxDialogLayer {
public:
    virtual ~IkxDialogLayer() = default;
    /// Shows a message box with the given buttons and returns the result of the one pressed
    /// (mrCancel when the box was closed another way).
    virtual int MessageDlg(QWidget *parent, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    /// Shows a file-open dialog; on OK stores the chosen file in fileName and returns true.
    virtual bool OpenFile(QWidget *parent, const TOpenDialogOptions &options, QString &fileName) = 0;
    /// Shows a folder browser starting at folder; on OK stores the choice in folder and returns true.
    virtual bool SelectDirectory(QWidget *parent, const QString &title, QString &folder) = 0;
    /// Shows one of the library's own dialogs modally and returns its modal result (mrOk when it
    /// was accepted, mrCancel otherwise). The default runs the dialog's event loop.
    virtual int ShowModal(QDialog &dialog);
};

/// The layer in use: the one installed last, else the Qt dialogs. Never null.
KXPLATFORMWIDGETS_EXPORT IkxDialogLayer &DialogLayer();
/// Installs a layer (not owned; null restores the Qt dialogs) and returns the one it replaces.
KXPLATFORMWIDGETS_EXPORT IkxDialogLayer *SetDialogLayer(IkxDialogLayer *layer);

/// Shorthand for DialogLayer().MessageDlg(nullptr, ...).
KXPLATFORMWIDGETS_EXPORT int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons);

/// Converts a "Text|pattern;pattern|..." filter into Qt's "Text (pattern pattern);;..." form. A
/// text that ends in parentheses keeps them when they show the patterns, and has them replaced
/// by the patterns otherwise (Qt filters by what the parentheses hold).
KXPLATFORMWIDGETS_EXPORT QString QtFileFilter(const QString &filter);

/// A layer for tests: records every dialog it was asked to show and answers from queues, so no
/// modal ever appears. Installs itself on construction and restores the previous layer when
/// destroyed.
class KXPLATFORMWIDGETS_EXPORT TRecordingDialogLayer : public IkxDialogLayer {
public:
    /// One dialog the layer was asked to show.
    struct Call {
        QString Kind;            ///< "MessageDlg", "OpenFile", "SelectDirectory" or "ShowModal"
        QString Text;            ///< the message text, or the dialog's title (window title)
        /// The message box's type (MessageDlg only).
        TMsgDlgType Type = mtCustom;
        /// The message box's buttons (MessageDlg only).
        TMsgDlgButtons Buttons = 0;
        TOpenDialogOptions Open; ///< the file dialog's settings
        QString Folder;          ///< the folder a folder browser started at
    };
    TRecordingDialogLayer();
    ~TRecordingDialogLayer() override;
    TRecordingDialogLayer(const TRecordingDialogLayer &) = delete;
    TRecordingDialogLayer &operator=(const TRecordingDialogLayer &) = delete;

    /// Answers of the coming message boxes, first first; an empty queue answers mrCancel.
    QList<int> MessageAnswers;
    /// Answers of the coming file and folder dialogs; an empty text (or an empty queue) cancels.
    QStringList FileAnswers;
    /// Answers of the coming modal dialogs, first first: each is handed the dialog (set up but not
    /// shown), may fill it through its controls, and returns the modal result. An empty queue
    /// answers mrCancel.
    QList<std::function<int(QDialog &)>> DialogAnswers;
    /// Every dialog asked for, in order.
    QList<Call> Calls;

    int MessageDlg(QWidget *parent, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    bool OpenFile(QWidget *parent, const TOpenDialogOptions &options, QString &fileName) override;
    bool SelectDirectory(QWidget *parent, const QString &title, QString &folder) override;
    int ShowModal(QDialog &dialog) override;

private:
    IkxDialogLayer *m_previous;
};

} // namespace kx
