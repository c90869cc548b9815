/*
 * Lets the palette list TXMLSerializer without including the serializer's header.
 */
#include "XMLSerializer.h"

namespace kx {

const QMetaObject *XMLSerializerClass()
{
    return &TXMLSerializer::staticMetaObject;
}

} // namespace kx
