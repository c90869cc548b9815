#include "kxDependencyOrder.h"

#include "kxSysUtils.h"

#include <QHash>

#include <functional>
#include <queue>

namespace kx {

namespace {

QString Key(const QString &fileName)
{
    return ExtractFileName(fileName).toCaseFolded();
}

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

    // Entries waiting for each required name, and the entries that provide each name.
    QHash<QString, std::vector<int>> waiting;
    QHash<QString, std::vector<int>> providers;
    std::vector<int> missing(n, 0);
    for (int i = 0; i < n; ++i) {
        providers[Key(entries[i].FileName)].push_back(i);
        QStringList seen;
        for (const QString &req : entries[i].Requires) {
            const QString key = Key(req);
            if (key.isEmpty() || seen.contains(key))
                continue;
            seen.append(key);
            waiting[key].push_back(i);
            ++missing[i];
        }
    }

    std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
    for (int i = 0; i < n; ++i)
        if (missing[i] == 0)
            ready.push(i);

    QHash<QString, bool> placedNames;
    std::vector<bool> placed(n, false);
    while (!ready.empty()) {
        const int e = ready.top();
        ready.pop();
        placed[e] = true;
        result.Order.push_back(e);
        const QString key = Key(entries[e].FileName);
        if (placedNames.contains(key))
            continue;
        placedNames.insert(key, true);
        const auto it = waiting.constFind(key);
        if (it == waiting.constEnd())
            continue;
        for (int w : *it)
            if (--missing[w] == 0)
                ready.push(w);
    }

    if (int(result.Order.size()) == n)
        return result;

    QStringList reasons;
    for (int i = 0; i < n; ++i) {
        if (placed[i])
            continue;
        result.Unresolved.push_back(i);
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
