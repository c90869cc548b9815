// Widget trees: Qt widgets are written and read like components, with their parent widget as the
// stored parent.

#include "XMLSerializer.h"

#include "kxTestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>

using namespace kx;

namespace {

// The tree is Main with Group and Check, and Group with Edit and Spin. `main` must be declared
// before `group`, and `group` before `edit` and `spin`, since each is passed as a parent. The heap
// widgets are deleted by their Qt parents, so no destructor is needed.
struct Window {
    QWidget main;
    QGroupBox *group = new QGroupBox(&main);
    QLineEdit *edit = new QLineEdit(group);
    QCheckBox *check = new QCheckBox(&main);
    QSpinBox *spin = new QSpinBox(group);
    Window()
    {
        main.setObjectName(QStringLiteral("Main"));
        group->setObjectName(QStringLiteral("Group"));
        edit->setObjectName(QStringLiteral("Edit"));
        check->setObjectName(QStringLiteral("Check"));
        spin->setObjectName(QStringLiteral("Spin"));
        new QCheckBox(&main);  // unnamed: not written
    }
};

} // namespace

TEST(XMLWidgets, WidgetTreeRoundTrips)
{
    Window out;
    // The euro sign and the emoji are outside ISO-8859-1, the default encoding, and the emoji
    // takes two UTF-16 units. Both must come back unchanged.
    out.main.setWindowTitle(QStringLiteral("Settings € 😀"));
    out.main.setGeometry(10, 20, 300, 200);
    out.group->setTitle(QStringLiteral("Group &title"));
    out.edit->setText(QStringLiteral("hello <world>"));
    out.edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    out.check->setChecked(true);
    out.check->setEnabled(false);
    out.spin->setValue(42);
    // The CR has to survive parsing, which would reduce a literal CR LF to LF. The comparison of
    // the tool tips below catches that.
    out.spin->setToolTip(QStringLiteral("line one\r\nline two"));
    out.main.setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    const QString xml = SerilializeComponentToXML(&out.main);

    Window in;
    TXMLSerializer s;
    s.SetXMLText({xml});
    QStringList loadedProperties;
    s.OnStartPropertyLoad = [&](QObject *, QObject *obj, const QString &, const QString &name, TXMLNode, bool &) {
        if (obj == in.edit)
            loadedProperties.append(name);
    };
    ASSERT_TRUE(s.LoadComponent(&in.main));
    EXPECT_EQ(in.main.windowTitle(), out.main.windowTitle());
    EXPECT_EQ(in.main.geometry(), out.main.geometry());
    EXPECT_EQ(in.main.font().pointSize(), 13);
    EXPECT_EQ(in.group->title(), out.group->title());
    EXPECT_EQ(in.edit->text(), QStringLiteral("hello <world>"));
    EXPECT_EQ(in.edit->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_TRUE(in.check->isChecked());
    EXPECT_FALSE(in.check->isEnabled());
    EXPECT_EQ(in.spin->value(), 42);
    EXPECT_EQ(in.spin->toolTip(), out.spin->toolTip());
    // The parent entry is applied first and raises no property event.
    EXPECT_FALSE(loadedProperties.contains(QStringLiteral("Parent")));
    // Shows that the handler did run for the edit, without which the check for the missing Parent
    // event would prove nothing.
    EXPECT_FALSE(loadedProperties.isEmpty());
    EXPECT_TRUE(xml.contains(QLatin1String("<class classname=\"QLineEdit\" name=\"Edit\"><properties>"
                                           "<property name=\"Parent\" type=\"Special\" class=\"TWinControl\">Group</property>")));
    // QSpinBox has an inner line edit with this object name. Having a name is therefore not enough
    // for a child widget to be written.
    EXPECT_FALSE(xml.contains(QLatin1String("qt_spinbox_lineedit")));

    // A widget that moved is put back under the parent the document names.
    in.edit->setParent(&in.main);
    // In Qt, setParent hides a widget, so it is shown again here. Loading changes the parent once
    // more and must restore that state. The check uses isHidden because the window itself is never
    // shown, which would make isVisible false in any case.
    in.edit->show();
    EXPECT_TRUE(s.LoadObject(in.edit));
    EXPECT_EQ(in.edit->parentWidget(), in.group);
    EXPECT_FALSE(in.edit->isHidden());
}

TEST(XMLWidgets, AStoredParentNeverMakesAWidgetItsOwnAncestor)
{
    Window w;
    TXMLSerializer s;
    // Edit is a child of Group, Group is the widget itself, and Nowhere does not exist. In each
    // case the group must stay under the main window.
    for (const char *parent : {"Edit", "Group", "Nowhere"}) {
        s.SetXMLText({QStringLiteral("<classes><class classname=\"QGroupBox\" name=\"Group\"><properties>"
                                     "<property name=\"Parent\" type=\"Special\" class=\"TWinControl\">%1</property>"
                                     "</properties></class></classes>").arg(QLatin1String(parent))});
        s.LoadObject(w.group);
        EXPECT_EQ(w.group->parentWidget(), &w.main) << parent;
    }
}
