/*
 * Sends message boxes, file choosers and modal dialogs through one global layer pointer; while it
 * is null, Qt's own dialogs answer. DialogLayer() reads the pointer on each call, so a layer set
 * by SetDialogLayer() takes effect with the next dialog. The Qt layer translates buttons, icons
 * and filters into Qt's forms and the pressed button back into a modal result. The recording layer
 * installs itself, logs each request and answers from queues filled beforehand.
 */
#include "kxDialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>

namespace kx {

namespace {

struct ButtonMap {
    TMsgDlgBtn button;
    QMessageBox::StandardButton qt;
    TModalResult result;
};

// mbAll and mbYesToAll share one Qt button, so the Qt value alone cannot name the result:
// MessageDlg also checks which of the two was asked for.
constexpr ButtonMap kButtons[] = {
    {mbYes, QMessageBox::Yes, mrYes},           {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},              {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},     {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},  {mbAll, QMessageBox::YesToAll, mrAll},
    {mbNoToAll, QMessageBox::NoToAll, mrNoToAll}, {mbYesToAll, QMessageBox::YesToAll, mrYesToAll},
    {mbHelp, QMessageBox::Help, mrNone},
};

QString TitleFor(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QStringLiteral("Warning");
    case mtError: return QStringLiteral("Error");
    case mtInformation: return QStringLiteral("Information");
    case mtConfirmation: return QStringLiteral("Confirm");
    case mtCustom: break;
    }
    return QCoreApplication::applicationName();
}

QMessageBox::Icon IconFor(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

// A file-open dialog that takes a file by the name it has. Qt adds the default extension to every
// typed name without a dot, so a file without an extension could not be chosen: the extension is
// added only when the name as given names no file.
class OpenFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void accept() override
    {
        const QString suffix = defaultSuffix();
        // selectedFiles() itself appends the default suffix to a typed name, so the suffix is
        // cleared first to see the name as given.
        setDefaultSuffix(QString());
        const QStringList named = selectedFiles();
        // all_of is true for an empty list, hence the separate check; a folder does not count as a
        // file here.
        const bool existing = !named.isEmpty() && std::all_of(named.cbegin(), named.cend(), [](const QString &f) {
            const QFileInfo info(f);
            return info.exists() && !info.isDir();
        });
        // If "README" exists, the suffix stays cleared, so both the base accept() and the later
        // selectedFiles() in OpenFile see README. If it does not, a suffix of "txt" is put back
        // and the name becomes README.txt.
        if (!existing)
            setDefaultSuffix(suffix);
        QFileDialog::accept();
    }
};

// The real layer: Qt's own dialogs.
class QtDialogLayer final : public IkxDialogLayer {
public:
    int MessageDlg(QWidget *parent, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons) override
    {
        QMessageBox box(IconFor(type), TitleFor(type), text, QMessageBox::NoButton, parent);
        for (const ButtonMap &b : kButtons)
            if (buttons & MsgDlgButton(b.button))
                box.addButton(b.qt);
        if (buttons == 0)
            box.addButton(QMessageBox::Ok);
        const int pressed = box.exec();
        for (const ButtonMap &b : kButtons)
            if (pressed == b.qt && (buttons & MsgDlgButton(b.button)))
                return b.result;
        // Reached when no requested button matches: the OK added for an empty set gives mrOk,
        // anything else mrCancel.
        return pressed == QMessageBox::Ok ? mrOk : mrCancel;
    }

    bool OpenFile(QWidget *parent, const TOpenDialogOptions &options, QString &fileName) override
    {
        OpenFileDialog dialog(parent, options.Title, options.InitialDir, QtFileFilter(options.Filter));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setDefaultSuffix(options.DefaultExt);
        const QStringList filters = dialog.nameFilters();
        // FilterIndex counts from 1: with three filters, 2 selects filters.at(1), while 0 or 4
        // leaves the dialog's initial filter.
        if (options.FilterIndex >= 1 && options.FilterIndex <= filters.size())
            dialog.selectNameFilter(filters.at(options.FilterIndex - 1));
        if (!options.FileName.isEmpty())
            dialog.selectFile(options.FileName);
        // fileName is written only past this check, so cancelling leaves the caller's value as it
        // was.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        fileName = dialog.selectedFiles().constFirst();
        return true;
    }

    bool SelectDirectory(QWidget *parent, const QString &title, QString &folder) override
    {
        const QString chosen = QFileDialog::getExistingDirectory(parent, title, folder);
        if (chosen.isEmpty())
            return false;
        folder = chosen;
        return true;
    }
};

QtDialogLayer &QtLayer()
{
    static QtDialogLayer layer;
    return layer;
}

IkxDialogLayer *g_layer = nullptr;

} // namespace

int IkxDialogLayer::ShowModal(QDialog &dialog)
{
    // Any code other than Accepted, even a custom one passed to done(), becomes mrCancel.
    return dialog.exec() == QDialog::Accepted ? mrOk : mrCancel;
}

IkxDialogLayer &DialogLayer()
{
    return g_layer ? *g_layer : QtLayer();
}

IkxDialogLayer *SetDialogLayer(IkxDialogLayer *layer)
{
    IkxDialogLayer *previous = g_layer;
    g_layer = layer;
    return previous;
}

int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return DialogLayer().MessageDlg(nullptr, text, type, buttons);
}

QString QtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Parts are read in pairs: a trailing caption without patterns is dropped, and an empty filter
    // gives an empty result.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts.at(i + 1);
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        QString text = parts.at(i);
        // Qt reads the patterns from the last parentheses of a filter. A caption that already
        // shows the patterns ("Package (*.bpl)") is kept as it is; one that shows others ("All
        // Files (*.*)" for "*") shows the patterns that apply, or Qt would filter by its text.
        const qsizetype open = text.endsWith(QLatin1Char(')')) ? text.lastIndexOf(QLatin1Char('(')) : -1;
        if (open >= 0) {
            // For "All Files (*.*)" open is 10 and the size 15, so mid(11, 3) yields "*.*".
            const QString shown = text.mid(open + 1, text.size() - open - 2).simplified();
            if (shown == patterns.simplified()) {
                out << text;
                continue;
            }
            // With the pattern "*" that caption is cut to "All Files" and becomes "All Files (*)"
            // below. A caption showing "*.a;*.b" also gets here, since its patterns now read "*.a
            // *.b".
            text = text.left(open).trimmed();
        }
        out << text + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

// Recording layers nest, each remembering the one before, so destroy them in reverse order of
// construction; otherwise a destructor could reinstall a layer that is gone.
TRecordingDialogLayer::TRecordingDialogLayer() : m_previous(SetDialogLayer(this)) {}

TRecordingDialogLayer::~TRecordingDialogLayer()
{
    SetDialogLayer(m_previous);
}

int TRecordingDialogLayer::MessageDlg(QWidget *, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    Call call;
    call.Kind = QStringLiteral("MessageDlg");
    call.Text = text;
    call.Type = type;
    call.Buttons = buttons;
    Calls << call;
    return MessageAnswers.isEmpty() ? int(mrCancel) : MessageAnswers.takeFirst();
}

bool TRecordingDialogLayer::OpenFile(QWidget *, const TOpenDialogOptions &options, QString &fileName)
{
    Call call;
    call.Kind = QStringLiteral("OpenFile");
    call.Text = options.Title;
    call.Open = options;
    Calls << call;
    // SelectDirectory draws from this queue too, so answers must stand in the order the dialogs
    // come. An empty entry is used up and cancels one dialog.
    const QString answer = FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
    if (answer.isEmpty())
        return false;
    fileName = answer;
    return true;
}

bool TRecordingDialogLayer::SelectDirectory(QWidget *, const QString &title, QString &folder)
{
    Call call;
    call.Kind = QStringLiteral("SelectDirectory");
    call.Text = title;
    call.Folder = folder;
    Calls << call;
    const QString answer = FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
    if (answer.isEmpty())
        return false;
    folder = answer;
    return true;
}

int TRecordingDialogLayer::ShowModal(QDialog &dialog)
{
    Call call;
    call.Kind = QStringLiteral("ShowModal");
    call.Text = dialog.windowTitle();
    Calls << call;
    if (DialogAnswers.isEmpty())
        return mrCancel;
    // The answer leaves the queue before it runs, so a handler that opens another modal dialog
    // gets the next answer.
    return DialogAnswers.takeFirst()(dialog);
}

} // namespace kx
