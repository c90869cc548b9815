/*
 * Checks the replaceable dialog layer at three points: converting filter text to Qt's form,
 * answering dialogs from prepared queues, and mapping a real message box's button. A recording
 * layer stands in for the current one while it lives, so MessageDlg and DialogLayer() reach it
 * without opening a window.
 */
#include "kxDialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kx;

TEST(DialogLayer, FilterPairsBecomeQtFilters)
{
    EXPECT_EQ(QtFileFilter("Package (*.bpl)|*.bpl|DLL (*.dll)|*.dll|All Files (*.*)|*.*"),
              "Package (*.bpl);;DLL (*.dll);;All Files (*.*)");
    // Semicolons between patterns become spaces inside one pair of parentheses.
    EXPECT_EQ(QtFileFilter("Modules|*.bpl;*.dll"), "Modules (*.bpl *.dll)");
    // Qt filters by the parentheses: a caption showing other patterns shows the ones that apply.
    EXPECT_EQ(QtFileFilter("All Files (*.*)|*|Modules (*.bpl)|*.bpl;*.dll"), "All Files (*);;Modules (*.bpl *.dll)");
    EXPECT_EQ(QtFileFilter(""), "");
}

TEST(DialogLayer, RecordingLayerAnswersInOrderAndRestoresThePrevious)
{
    IkxDialogLayer *before = &DialogLayer();
    {
        TRecordingDialogLayer layer;
        EXPECT_EQ(&DialogLayer(), &layer);
        layer.MessageAnswers = {mrYes};
        // File answers are taken in call order: OpenFile gets the path, SelectDirectory the empty
        // string, which counts as cancelled.
        layer.FileAnswers = {"/tmp/a.bpl", ""};
        EXPECT_EQ(MessageDlg("Remove?", mtConfirmation, mbYesNo), mrYes);
        EXPECT_EQ(MessageDlg("Again?", mtConfirmation, mbYesNo), mrCancel); // queue empty
        QString file;
        TOpenDialogOptions options;
        options.Title = "Select Plugin";
        EXPECT_TRUE(DialogLayer().OpenFile(nullptr, options, file));
        EXPECT_EQ(file, "/tmp/a.bpl");
        QString folder = "/start";
        EXPECT_FALSE(DialogLayer().SelectDirectory(nullptr, "Pick", folder));
        // A cancelled choice leaves the caller's folder as it was.
        EXPECT_EQ(folder, "/start");
        ASSERT_EQ(layer.Calls.size(), 4);
        EXPECT_EQ(layer.Calls[0].Text, "Remove?");
        EXPECT_EQ(layer.Calls[0].Buttons, mbYesNo);
        EXPECT_EQ(layer.Calls[2].Open.Title, "Select Plugin");
        EXPECT_EQ(layer.Calls[3].Folder, "/start");
    }
    EXPECT_EQ(&DialogLayer(), before);
}

TEST(DialogLayer, QtMessageBoxMapsThePressedButton)
{
    // Press "No" in the real message box as soon as it is shown.
    QTimer::singleShot(0, [] {
        // The zero timer is queued first because MessageDlg blocks; its modal event loop then runs
        // this lambda.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MessageDlg("Remove?", mtConfirmation, mbYesNo), mrNo);
}
