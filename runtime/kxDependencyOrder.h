#pragma once
/// \file
/// The load order of registrations by their declared requirements.

#include "kxPluginHostExport.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace kx {

/// One entry to order: a module file name and the file names of the modules it requires.
struct TkxDependencyEntry {
    QString FileName;      ///< the module file name (a folder is ignored)
    QStringList Requires;  ///< file names of the modules it requires
};

/// The outcome of ordering: the entries' indices in load order, and the entries that could not
/// be placed (a cycle, or a requirement that no entry provides) with a readable reason.
struct TkxDependencyOrder {
    std::vector<int> Order;       ///< indices into the entries, in load order
    std::vector<int> Unresolved;  ///< indices of the entries that could not be placed
    QString Problem;              ///< empty when everything was placed

    /// Whether every entry was placed.
    bool Complete() const { return Unresolved.empty(); }
};

/// Orders `entries` so that each comes after the entries it requires. Among the entries whose
/// requirements are all placed, the one listed first is placed next, so the order is the one of
/// repeated first-fit passes over the list, computed in O((n + e) log n). File names are compared
/// without folder, ignoring case; an entry without requirements is always placeable. A name is
/// placed as soon as one entry of that name is.
KXPLUGINHOST_EXPORT TkxDependencyOrder OrderByDependencies(const std::vector<TkxDependencyEntry> &entries);

} // namespace kx
