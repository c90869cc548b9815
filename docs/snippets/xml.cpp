// The XML serializer: an object's published properties (and its named owned components) into an
// XML file and back into an existing object. Objects are found by class and name: give each a
// name (objectName, or Name for a component).
#include <XMLSerializer.h>

bool SaveSettings(QObject *settings, const QString &fileName)
{
    kx::TXMLSerializer serializer;
    serializer.SetSpecialClasses({kx::scTStrings});  // string lists as their lines
    serializer.XMLSettings()->SetEncoding("UTF-8");
    serializer.XMLSettings()->SetWellFormated(true);  // indented
    serializer.SaveComponent(settings);
    return serializer.SaveToFile(fileName);
}

bool LoadSettings(QObject *settings, const QString &fileName)
{
    kx::TXMLSerializer serializer;
    serializer.SetSpecialClasses({kx::scTStrings});
    if (!serializer.LoadFromFile(fileName))
        return false;  // no such file
    // A null node when the document holds no such object.
    return !serializer.LoadComponent(settings).empty();
}
