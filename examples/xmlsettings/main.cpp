// xmlsettings: saves a settings object and a small window (a widget tree) into one XML file,
// prints the file, and loads both back into new objects.
//
//   xmlsettings [file]      (default: settings.xml in the temporary folder)
//
// Runs without a display on the offscreen platform: QT_QPA_PLATFORM=offscreen xmlsettings

#include "AppSettings.h"

#include "XMLSerializer.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTextStream>
#include <QVBoxLayout>

#include <memory>

using xmlsettings::TAppSettings;

namespace {

// The options window: a name, an auto-save switch and its interval.
struct OptionsWindow {
    // Must stay the first member: members are initialized in order of declaration, and the widgets
    // below take this window as their parent. The parent deletes them, which is why they are plain
    // pointers.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit *name = new QLineEdit(window.get());
    QCheckBox *autoSave = new QCheckBox(QStringLiteral("Save automatically"), window.get());
    QSpinBox *minutes = new QSpinBox(window.get());

    OptionsWindow()
    {
        // Widgets are found in the file by their object names; unnamed ones are not written.
        window->setObjectName(QStringLiteral("OptionsWindow"));
        name->setObjectName(QStringLiteral("NameEdit"));
        autoSave->setObjectName(QStringLiteral("AutoSaveBox"));
        minutes->setObjectName(QStringLiteral("MinutesSpin"));
        // QSpinBox forces values into its range, so a number loaded from the file also ends up
        // between 1 and 120.
        minutes->setRange(1, 120);
        auto *layout = new QVBoxLayout(window.get());
        layout->addWidget(name);
        layout->addWidget(autoSave);
        layout->addWidget(minutes);
    }
};

// Of a widget's many properties, only those a user changes are saved (and the window's place; the
// layout places the others).
bool IsSavedWidgetProperty(const QWidget &widget, const QString &name)
{
    static const QStringList saved = {QStringLiteral("windowTitle"), QStringLiteral("text"), QStringLiteral("checked"),
                                      QStringLiteral("value")};
    // isWindow() is true only for a top-level widget. OptionsWindow therefore keeps its geometry,
    // while NameEdit keeps its text but not its position.
    return saved.contains(name) || (widget.isWindow() && name == QLatin1String("geometry"));
}

void Save(const QString &fileName)
{
    // AutoSave is left at true, its declared default, and so is not written. AutoSaveMinutes is 5
    // where the default is 10, and is.
    TAppSettings settings;
    settings.SetName(QStringLiteral("Settings"));
    settings.SetUserName(QStringLiteral("Jürgen Müller"));
    settings.SetTheme(TAppSettings::thDark);
    settings.SetAutoSaveMinutes(5);
    settings.SetZoom(1.25);
    settings.RecentFiles()->Add(QStringLiteral("/home/jm/Reports/2024 Q1 – Übersicht.odt"));
    settings.RecentFiles()->Add(QStringLiteral("/home/jm/notes.txt"));

    OptionsWindow options;
    options.window->setWindowTitle(QStringLiteral("Options"));
    options.window->setGeometry(100, 80, 320, 160);
    // The widgets are filled from the settings object, so the user name and the minutes are saved
    // twice, once with each object.
    options.name->setText(settings.UserName());
    options.autoSave->setChecked(settings.AutoSave());
    options.minutes->setValue(settings.AutoSaveMinutes());

    kx::TXMLSerializer serializer;
    // Load sets the same special class, so the string list is treated alike in writing and
    // reading.
    serializer.SetSpecialClasses({kx::scTStrings});
    serializer.XMLSettings()->SetEncoding(QStringLiteral("UTF-8"));
    serializer.XMLSettings()->SetWellFormated(true);
    serializer.OnStartPropertySave = [](QObject *, QObject *object, const QString &, const QString &property, bool &skip) {
        // Setting skip leaves the property out. For the settings object isWidgetType() is false,
        // so the test ends there, nothing is skipped and the cast to QWidget is never reached.
        skip = object->isWidgetType() && !IsSavedWidgetProperty(*static_cast<QWidget *>(object), property);
    };
    // Both objects go into the same serializer before the one SaveToFile call, which is how they
    // come to share a file.
    serializer.SaveComponent(&settings);
    serializer.SaveComponent(options.window.get());
    if (!serializer.SaveToFile(fileName))
        throw kx::EXSSerializationException(QStringLiteral("Cannot write %1").arg(fileName));
}

// Reads the file into newly made objects and prints them. Each failed step throws, so the "Loaded
// back" block appears only when both objects were loaded.
void Load(const QString &fileName, QTextStream &out)
{
    kx::TXMLSerializer serializer;
    serializer.SetSpecialClasses({kx::scTStrings});
    if (!serializer.LoadFromFile(fileName))
        throw kx::EXSSerializationException(QStringLiteral("%1 does not exist").arg(fileName));

    // A new object starts with its own defaults, such as thSystem and 10 minutes. Seeing thDark
    // and 5 in the output therefore shows that they came from the file.
    TAppSettings settings;
    // The same name that Save gave its object; keep the two alike.
    settings.SetName(QStringLiteral("Settings"));
    if (!serializer.LoadComponent(&settings))
        throw kx::EXSSerializationException(QStringLiteral("%1 holds no settings").arg(fileName));
    OptionsWindow options;
    if (!serializer.LoadComponent(options.window.get()))
        throw kx::EXSSerializationException(QStringLiteral("%1 holds no options window").arg(fileName));

    // Theme is printed by its enum key, so the output says thDark and not 1. With the values from
    // Save, the window line gives position 100,80 and 5 minutes.
    out << "Loaded back:\n"
        << "  UserName        " << settings.UserName() << '\n'
        << "  Theme           " << QMetaEnum::fromType<TAppSettings::TTheme>().valueToKey(settings.Theme()) << '\n'
        << "  AutoSave        " << (settings.AutoSave() ? "true" : "false") << '\n'
        << "  AutoSaveMinutes " << settings.AutoSaveMinutes() << '\n'
        << "  Zoom            " << settings.Zoom() << '\n'
        << "  RecentFiles     " << settings.RecentFiles()->Lines().join(QStringLiteral(" | ")) << '\n'
        << "  window          \"" << options.window->windowTitle() << "\" at " << options.window->geometry().x() << ','
        << options.window->geometry().y() << ", name \"" << options.name->text() << "\", minutes "
        << options.minutes->value() << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The arguments are read after QApplication was constructed, which removes Qt's own options
    // such as -platform. Entry 0 is the program, entry 1 the file; further ones are ignored.
    const QString fileName = args.size() > 1 ? args[1] : QDir::temp().filePath(QStringLiteral("settings.xml"));
    QTextStream out(stdout);
    try {
        Save(fileName);
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            throw kx::EXSSerializationException(QStringLiteral("Cannot read %1").arg(fileName));
        // The bytes are decoded as UTF-8 because Save chose that encoding; the umlauts in the
        // sample name depend on the two agreeing.
        out << "Wrote " << fileName << ":\n" << QString::fromUtf8(file.readAll()) << '\n';
        Load(fileName, out);
    } catch (const kx::Exception &e) {
        // Failures in Save, in reading back and in Load end here with exit code 1. If only Load
        // fails, the file's text is already in the output stream and is still printed.
        QTextStream(stderr) << "xmlsettings: " << e.Message() << '\n';
        return 1;
    }
    return 0;
}
