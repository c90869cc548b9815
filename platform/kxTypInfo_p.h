#pragma once
// For the platform's own sources: property access for callers that hold the property already, and
// the property-list cache's upkeep when a module goes.

#include "kxTypInfo.h"

namespace kx {

/// SetPropValue for a property already looked up: the value is converted by the property's kind.
void SetPropValueOf(QObject *obj, const TPropInfo &prop, const Variant &value);
/// Forgets the cached property lists of every class whose meta-object lies at an address in
/// [begin, end) (a segment of a module about to be unloaded), without a pass over all of them.
void ForgetPropListsIn(quintptr begin, quintptr end);

} // namespace kx
