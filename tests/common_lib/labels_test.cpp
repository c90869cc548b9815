// The link label and the short path label, driven through real events on the offscreen platform.

#include "kxCommonPalette.h"
#include "kxDesktopServices.h"
#include "kxLinkLabel.h"
#include "kxPathLab.h"
#include "kxTypInfo.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QEnterEvent>
#include <QGridLayout>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace kx;

namespace {

QColor TextColor(const QWidget &w)
{
    return w.palette().color(QPalette::WindowText);
}

void Enter(QWidget &w)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), w.mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(&w, &event);
}

void Leave(QWidget &w)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(&w, &event);
}

TEST(LinkLabel, HoverColoursAndUnderlineFollowTheBehaviour)
{
    struct Case { TkxLinkBehavior behavior; bool underlinedIdle, underlinedHover; };
    for (const Case &c : {Case{AlwaysUnderline, true, true}, Case{HoverUnderline, false, true},
                          Case{NeverUnderline, false, false}}) {
        TkxLinkLabel label;
        label.SetLink("https://example.com");
        EXPECT_EQ(TextColor(label), QColor(0, 0, 255));
        EXPECT_FALSE(label.font().underline());
        label.SetLinkBehavior(c.behavior);
        EXPECT_EQ(label.font().underline(), c.underlinedIdle) << int(c.behavior);
        Enter(label);
        EXPECT_EQ(TextColor(label), QColor(255, 0, 0));
        EXPECT_EQ(label.font().underline(), c.underlinedHover) << int(c.behavior);
        Leave(label);
        EXPECT_EQ(TextColor(label), QColor(0, 0, 255));
        EXPECT_EQ(label.font().underline(), c.underlinedIdle) << int(c.behavior);
    }
}

TEST(LinkLabel, VisitedDisabledAndStoredColours)
{
    TRecordingDesktopServices services;
    TkxLinkLabel label;
    label.SetLink("https://example.com");
    int clicks = 0;
    label.OnClick = [&](QObject *sender) { EXPECT_EQ(sender, &label); ++clicks; };

    // A new colour waits for the next state change.
    label.SetLinkColor(Qt::darkGreen);
    EXPECT_EQ(TextColor(label), QColor(0, 0, 255));
    Leave(label);
    EXPECT_EQ(TextColor(label), QColor(Qt::darkGreen));

    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(label.LinkVisited());
    EXPECT_EQ(TextColor(label), QColor(128, 0, 128));
    Enter(label);
    Leave(label);
    EXPECT_EQ(TextColor(label), QColor(128, 0, 128)) << "a visited link stays purple after hovering";

    label.setEnabled(false);
    EXPECT_EQ(TextColor(label), label.DisabledLinkColor());
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicks, 1) << "a disabled label takes no clicks";
    label.setEnabled(true);
    EXPECT_EQ(TextColor(label), QColor(128, 0, 128));
    label.SetLinkVisited(false);
    label.setEnabled(false);
    label.setEnabled(true);
    EXPECT_EQ(TextColor(label), QColor(Qt::darkGreen));

    // A press that ends outside the label is no click; in the designer the mouse changes nothing.
    QTest::mousePress(&label, Qt::LeftButton);
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(-5, -5));
    EXPECT_EQ(clicks, 1);
    label.SetDesigning(true);
    Enter(label);
    EXPECT_EQ(TextColor(label), QColor(Qt::darkGreen));
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(services.Urls.size(), 1);
}

TEST(LinkLabel, ClickHandsTheExactAddressToTheDesktop)
{
    const QString cwd = QDir::currentPath();
    struct Case { QString link, url; };
    const Case cases[] = {
        {"info@kexmoor.example", "mailto:info@kexmoor.example"},
        {" HTTPS://www.example.com/a%20b?q=1#top ", "https://www.example.com/a%20b?q=1#top"},
        {"http://example.com/x", "http://example.com/x"},
        {"/opt/My Tools/readme.txt", "file:///opt/My%20Tools/readme.txt"},
        {"/tmp/a;rm -rf ~&.txt", "file:///tmp/a;rm%20-rf%20~&.txt"},
        // Only a bare name@domain is a mail address; an address with a scheme opens as it is,
        // user information and all, and a path with "@" stays a file.
        {"first.last+kx@example.org", "mailto:first.last+kx@example.org"},
        {"http://user@host.example/page", "http://user@host.example/page"},
        {"https://user:secret@host.example/x", "https://user:secret@host.example/x"},
        {"mailto:someone@x.org", "mailto:someone@x.org"},
        {"MailTo:someone@x.org?subject=Hi", "mailto:someone@x.org?subject=Hi"},
        {"ftp://files.example.com/a.zip", "ftp://files.example.com/a.zip"},
        {"/home/me/mail@archive.txt", "file:///home/me/mail@archive.txt"},
        {"docs/../notes.txt", QUrl::fromLocalFile(cwd + "/notes.txt").toString(QUrl::FullyEncoded)},
        {"www.example.com", QUrl::fromLocalFile(cwd + "/www.example.com").toString(QUrl::FullyEncoded)},
    };
    for (const Case &c : cases) {
        TRecordingDesktopServices services;
        services.Answer = false;  // a link no handler takes still counts as visited
        TkxLinkLabel label;
        label.SetLink(c.link);
        QTest::mouseClick(&label, Qt::LeftButton);
        ASSERT_EQ(services.Urls.size(), 1) << c.link.toStdString();
        EXPECT_EQ(services.Urls[0].toString(QUrl::FullyEncoded), c.url) << c.link.toStdString();
        EXPECT_TRUE(label.LinkVisited());
    }

    TRecordingDesktopServices services;
    TkxLinkLabel blank;
    blank.SetLink("   ");
    bool clicked = false;
    blank.OnClick = [&](QObject *) { clicked = true; };
    QTest::mouseClick(&blank, Qt::LeftButton);
    EXPECT_TRUE(services.Urls.isEmpty());
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(blank.LinkVisited());
}

TEST(ShortPathLabel, CaptionTable)
{
    // Each case is written with "/" and checked once so and once with every "/" turned into "\\".
    // The caption is the first three characters, "...", and the rest of the path from the first
    // separator at or after character L − (M − 6), counting from 1.
    const QString forty = "/home/user/projects/kx/source/common/a.h";
    ASSERT_EQ(forty.size(), 40);
    struct Case { QString path; int maxChars; QString caption; };
    const Case cases[] = {
        {forty, 0, forty},
        {forty, 40, forty},
        {forty, 41, forty},
        {forty, -3, forty},
        {forty, 20, "/ho.../common/a.h"},  // the search starts at character 26
        {forty, 30, "/ho.../kx/source/common/a.h"},
        {forty, 39, "/ho.../projects/kx/source/common/a.h"},
        {forty, 6, "/ho..."},
        {forty, 4, "/ho..."},
        {forty, 1, "/ho..."},
        {"C:/Program Files/Borland/Delphi7/Bin/spell.bpl", 20, "C:/.../Bin/spell.bpl"},
        {"C:/Program Files/Borland/Delphi7/Bin/spell.bpl", 15, "C:/.../spell.bpl"},
        {"C:/Program Files/Kex Moor/kx.exe", 10, "C:/..."},
        {"relative-folder-name/sub/file.txt", 15, "rel.../file.txt"},
        {"relative/folder/and/some/file.txt", 20, "rel.../some/file.txt"},
        {"/averyveryverylongfirstfolder/b/c.txt", 35, "/av.../b/c.txt"},
        {"/averyveryverylongfirstfolder/ab", 20, "/av.../ab"},
        {"/averyveryverylongfolder", 10, "/av..."},
        {"/home/jürgen/Документы/Отчёты/2026/итог.txt", 22, "/ho.../2026/итог.txt"},
        {"/data/😀😀😀😀😀😀😀😀😀😀/x/😀.png", 14, "/da.../x/😀.png"},
        // A caption that would be no shorter than the path leaves the path as it is.
        {"abcdef/ghij", 10, "abcdef/ghij"},
        {"/a/bcd", 5, "/a/bcd"},
        {"", 5, ""},
        {"/", 0, "/"},
    };
    for (const QChar separator : {u'/', u'\\'}) {
        for (const Case &c : cases) {
            const QString path = QString(c.path).replace(u'/', separator);
            EXPECT_EQ(TShortPathLabel::ShortPath(path, c.maxChars), QString(c.caption).replace(u'/', separator))
                << path.toStdString() << " @ " << c.maxChars;
        }
    }
    // Either separator ends a path element, also both in one path.
    EXPECT_EQ(TShortPathLabel::ShortPath("C:\\Users/me\\Documents/reports\\2026/summary.txt", 24),
              "C:\\...\\2026/summary.txt");

    // The label shows the caption, keeps the path, and offers the whole path as tool tip.
    TShortPathLabel label;
    EXPECT_EQ(label.MaxChars(), 0);
    label.SetLongPath(forty);
    EXPECT_EQ(label.text(), forty);
    EXPECT_EQ(label.toolTip(), "");
    label.SetMaxChars(20);
    EXPECT_EQ(label.text(), "/ho.../common/a.h");
    EXPECT_EQ(label.LongPath(), forty);
    EXPECT_EQ(label.toolTip(), forty);
    label.SetMaxChars(0);
    EXPECT_EQ(label.toolTip(), "");
    label.setToolTip("mine");
    label.SetMaxChars(20);
    EXPECT_EQ(label.toolTip(), "mine");
    // A MaxChars of 1 differs from the declared default and is therefore stored.
    label.SetMaxChars(1);
    EXPECT_FALSE(IsDefaultPropValue(&label, PropInfoOf(&label, "MaxChars")));
}

TEST(CommonPalette, FiveComponentsOnKexMoorWithIcons)
{
    const QList<TkxPaletteEntry> entries = CommonPaletteEntries();
    QStringList names;
    for (const TkxPaletteEntry &e : entries) {
        names << e.ClassName;
        EXPECT_EQ(e.Page, u"Kex Moor");
        EXPECT_EQ(ClassNameOf(e.MetaObject), e.ClassName);
        // Drawn sharp at 1x and 2x from the scalable source.
        for (int size : {24, 48})
            EXPECT_FALSE(e.Icon().pixmap(size, size).isNull()) << e.IconFile.toStdString() << " at " << size;
        EXPECT_FALSE(QImage(e.IconFile).isNull()) << e.IconFile.toStdString();
    }
    EXPECT_EQ(names, QStringList({"TXMLSerializer", "TShortPathLabel", "TkxSystemInfo", "TkxTrayIcon", "TkxLinkLabel"}));
}

TEST(LabelScreens, LinkAndPathLabels)
{
    TRecordingDesktopServices services;
    QWidget form;
    form.setStyleSheet("QWidget { background: white; }");
    auto *grid = new QGridLayout(&form);
    auto add = [&](int row, const QString &what, QWidget *w) {
        grid->addWidget(new QLabel(what), row, 0);
        grid->addWidget(w, row, 1);
    };
    auto *normal = new TkxLinkLabel;
    normal->SetLink("https://www.example.com/kx");
    add(0, "link", normal);
    auto *hover = new TkxLinkLabel;
    hover->SetLink("info@kexmoor.example");
    hover->SetLinkBehavior(HoverUnderline);
    add(1, "hovered (hover underline)", hover);
    auto *visited = new TkxLinkLabel;
    visited->SetLink("/opt/kx/readme.txt");
    visited->SetLinkBehavior(AlwaysUnderline);
    add(2, "visited (always underline)", visited);
    auto *disabled = new TkxLinkLabel;
    disabled->SetLink("https://disabled.example");
    disabled->setEnabled(false);
    add(3, "disabled", disabled);
    auto *ellipsis = new TkxLinkLabel;
    ellipsis->SetAutoEllipsisLabel(true);
    ellipsis->SetLink("https://www.example.com/a/very/long/address/that/does/not/fit/the/label.html");
    ellipsis->setMaximumWidth(220);
    add(4, "auto ellipsis", ellipsis);
    const QString path = "/home/jürgen/Документы/projects/kx/source/common/kxPathLab.cpp";
    int row = 5;
    for (int max : {0, 40, 25, 12, 4}) {
        auto *p = new TShortPathLabel;
        p->SetLongPath(path);
        p->SetMaxChars(max);
        add(row++, QStringLiteral("MaxChars %1").arg(max), p);
    }
    auto *drive = new TShortPathLabel;
    drive->SetLongPath("C:\\Program Files\\Borland\\Delphi7\\Bin\\spell.bpl");
    drive->SetMaxChars(20);
    add(row++, "MaxChars 20, \\ separators", drive);
    form.resize(560, 350);
    form.show();
    Enter(*hover);
    QTest::mouseClick(visited, Qt::LeftButton);
    EXPECT_EQ(services.Urls.value(0), QUrl("file:///opt/kx/readme.txt"));
    EXPECT_TRUE(form.grab().save(QStringLiteral(KX_SCREENSHOT_DIR "/labels.png")));
}

} // namespace
