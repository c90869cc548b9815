#pragma once
// For the platform's own sources: property access for callers that hold the property already.

#include "kxTypInfo.h"

namespace kx {

/// SetPropValue for a property already looked up: the value is converted by the property's kind.
void SetPropValueOf(QObject *obj, const TPropInfo &prop, const Variant &value);

} // namespace kx
