/*
 * Orders entries with a counting topological sort over their file names. Each distinct name gets
 * an integer, each entry counts the provided names it still misses, and a heap hands out entries
 * whose count is zero; placing the first entry of a name lowers the counts of those waiting for
 * it. If entries stay unplaced, a second pass over string keys collects absent requirements and
 * searches depth first for a cycle to report.
 */
#include "kxDependencyOrder.h"

#include "kxSysUtils.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <queue>
#include <unordered_map>

namespace kx {

namespace {

QString Key(const QString &fileName)
{
    return ExtractFileName(fileName).toCaseFolded();
}

// The name part of a file name as a view into the caller's string, hashed and compared ignoring
// case without copying: ordering thousands of registrations allocates nothing per name.
struct NameView {
    QStringView view;
};

// Without a delimiter lastIndexOf gives -1, so the view starts at 0 and covers the whole string.
// The string passed in must outlive the result.
QStringView NamePart(const QString &fileName)
{
    return QStringView(fileName).mid(fileName.lastIndexOf(PathDelim) + 1);
}

struct NameHash {
    size_t operator()(const NameView &n) const noexcept
    {
        size_t h = 1469598103934665603ull;
        for (QChar c : n.view) {
            h ^= c.toCaseFolded().unicode();
            h *= 1099511628211ull;
        }
        return h;
    }
};

struct NameEqual {
    bool operator()(const NameView &a, const NameView &b) const noexcept
    {
        return a.view.size() == b.view.size() && a.view.compare(b.view, Qt::CaseInsensitive) == 0;
    }
};

// Names one cycle among the unresolved entries when there is one ("a.bpl -> b.bpl -> a.bpl").
QString DescribeCycle(const std::vector<TkxDependencyEntry> &entries, const std::vector<int> &unresolved,
                      const QHash<QString, std::vector<int>> &providers, const std::vector<bool> &placed)
{
    QHash<int, int> state;  // 0 unvisited, 1 on the path, 2 done
    std::vector<int> path;
    std::function<QString(int)> visit = [&](int e) -> QString {
        state[e] = 1;
        path.push_back(e);
        for (const QString &req : entries[e].Requires) {
            const auto it = providers.constFind(Key(req));
            if (it == providers.constEnd())
                continue;
            for (int next : *it) {
                if (placed[next])
                    continue;
                // Reaching an entry still on the path closes a loop. The names run from its
                // position to the end of the path and then repeat it: with path a, b, c and c
                // requiring b, the text is b -> c -> b, without a.
                if (state.value(next) == 1) {
                    QStringList names;
                    auto start = std::find(path.begin(), path.end(), next);
                    for (auto p = start; p != path.end(); ++p)
                        names.append(ExtractFileName(entries[*p].FileName));
                    names.append(ExtractFileName(entries[next].FileName));
                    return names.join(QStringLiteral(" -> "));
                }
                if (state.value(next) == 0) {
                    const QString found = visit(next);
                    if (!found.isEmpty())
                        return found;
                }
            }
        }
        // No loop was found through this entry. State 2 keeps it from being searched again, or
        // taken for a cycle when two entries require it.
        path.pop_back();
        state[e] = 2;
        return QString();
    };
    for (int e : unresolved) {
        if (state.value(e) == 0) {
            const QString found = visit(e);
            if (!found.isEmpty())
                return found;
        }
    }
    return QString();
}

} // namespace

TkxDependencyOrder OrderByDependencies(const std::vector<TkxDependencyEntry> &entries)
{
    const int n = int(entries.size());
    TkxDependencyOrder result;
    result.Order.reserve(n);

    // Names become small integers once, so the ordering itself only touches integers.
    std::unordered_map<NameView, int, NameHash, NameEqual> nameIds;
    nameIds.reserve(size_t(n) * 2);
    std::vector<int> nameOf(n);
    // try_emplace keeps the id of a name already present, so entries of one name share an id; a
    // new name takes the map's size before insertion, giving 0, 1, 2 without gaps. The keys are
    // views into entries, which outlives the map.
    for (int i = 0; i < n; ++i)
        nameOf[i] = nameIds.try_emplace(NameView{NamePart(entries[i].FileName)}, int(nameIds.size())).first->second;
    auto lookup = [&nameIds](const QString &fileName) {
        auto it = nameIds.find(NameView{NamePart(fileName)});
        return it == nameIds.end() ? -1 : it->second;
    };
    const int provided = int(nameIds.size());
    std::vector<std::vector<int>> waiting(provided);  // entries waiting for each provided name
    std::vector<int> missing(n, 0);
    std::vector<bool> blocked(n, false);  // requires a name no entry provides
    for (int i = 0; i < n; ++i) {
        const QStringList &requires_ = entries[i].Requires;
        for (qsizetype r = 0; r < requires_.size(); ++r) {
            const int id = lookup(requires_[r]);
            if (id < 0) {
                // A name without a provider has no waiting list and is not counted in missing, so
                // this flag alone keeps the entry out of the heap.
                blocked[i] = true;
                continue;
            }
            // A name required twice counts once.
            bool repeated = false;
            for (qsizetype q = 0; q < r && !repeated; ++q)
                repeated = lookup(requires_[q]) == id;
            if (repeated)
                continue;
            // Each list position matches one count in missing, so the count reaches zero only when
            // every provided name the entry requires is placed.
            waiting[id].push_back(i);
            ++missing[i];
        }
    }

    // std::greater makes this a min-heap, so the lowest index comes out first. If entry 0 requires
    // entry 1 and entry 2 requires nothing, the heap starts with 1 and 2; placing 1 releases 0,
    // and the order is 1, 0, 2.
    std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
    for (int i = 0; i < n; ++i)
        if (missing[i] == 0 && !blocked[i])
            ready.push(i);

    std::vector<bool> placedName(provided, false);
    std::vector<bool> placed(n, false);
    while (!ready.empty()) {
        const int e = ready.top();
        ready.pop();
        placed[e] = true;
        result.Order.push_back(e);
        const int name = nameOf[e];
        // A second entry of a placed name must not lower the counts again, or an entry missing two
        // names would reach zero with one of them unplaced.
        if (placedName[name])
            continue;
        placedName[name] = true;
        for (int w : waiting[name])
            if (--missing[w] == 0 && !blocked[w])
                ready.push(w);
    }

    QHash<QString, std::vector<int>> providers;
    if (int(result.Order.size()) != n)
        for (int i = 0; i < n; ++i)
            providers[Key(entries[i].FileName)].push_back(i);

    if (int(result.Order.size()) == n)
        return result;

    QStringList reasons;
    for (int i = 0; i < n; ++i) {
        if (placed[i])
            continue;
        result.Unresolved.push_back(i);
        // An entry held up only by other unresolved entries finds its names among the providers
        // and adds no reason here; it appears in the closing list.
        QStringList absent;
        for (const QString &req : entries[i].Requires)
            if (!providers.contains(Key(req)))
                absent.append(ExtractFileName(req));
        if (!absent.isEmpty())
            reasons.append(QStringLiteral("%1 requires %2, which is not an enabled registration")
                               .arg(ExtractFileName(entries[i].FileName), absent.join(QStringLiteral(", "))));
    }
    const QString cycle = DescribeCycle(entries, result.Unresolved, providers, placed);
    if (!cycle.isEmpty())
        reasons.prepend(QStringLiteral("circular requirement %1").arg(cycle));
    QStringList waitingNames;
    for (int i : result.Unresolved)
        waitingNames.append(ExtractFileName(entries[i].FileName));
    reasons.append(QStringLiteral("not ordered: %1").arg(waitingNames.join(QStringLiteral(", "))));
    result.Problem = reasons.join(QStringLiteral("; "));
    return result;
}

} // namespace kx
