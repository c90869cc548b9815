#pragma once
// The load order computed the straightforward way: repeated passes over the pending entries, each
// moving the first entry whose requirements are all resolved. Tests compare the fast ordering with
// it; the benchmark runs both side by side.

#include "kxDependencyOrder.h"
#include "kxSysUtils.h"

#include <QSet>

#include <vector>

namespace kxtest {

/// Indices of `entries` in load order; `complete` tells whether every entry was placed.
inline std::vector<int> ReferenceOrder(const std::vector<kx::TkxDependencyEntry> &entries, bool &complete)
{
    std::vector<int> pending;
    for (int i = 0; i < int(entries.size()); ++i)
        pending.push_back(i);
    std::vector<int> resolved;
    QSet<QString> resolvedNames;  // names without folder, case-folded
    bool moved = true;
    while (!pending.empty() && moved) {
        moved = false;
        for (size_t p = 0; p < pending.size(); ++p) {
            const kx::TkxDependencyEntry &e = entries[pending[p]];
            bool ready = true;
            for (const QString &req : e.Requires) {
                if (!resolvedNames.contains(kx::ExtractFileName(req).toCaseFolded())) {
                    ready = false;
                    break;
                }
            }
            if (ready) {
                resolved.push_back(pending[p]);
                resolvedNames.insert(kx::ExtractFileName(e.FileName).toCaseFolded());
                pending.erase(pending.begin() + long(p));
                moved = true;
                break;
            }
        }
    }
    complete = pending.empty();
    return resolved;
}

} // namespace kxtest
