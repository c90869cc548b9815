/*
 * Keeps a registry of keys and values in one text file per root key and serves it from a cache
 * shared by the whole process. Readers go through Load, which compares the file's stamp with the
 * cached one and parses the text only when they differ. Writers go through Modify, which takes the
 * exclusive file lock, clones the current tree, changes the clone, writes it out whole and then
 * caches it. Cached trees are const and shared, so a reader may keep an old one while a newer one
 * takes its place. TRegistry itself holds just a root key, a path and, for read-only opens, a
 * snapshot.
 */
#include "kxRegistry.h"

#include "kxCaseFold_p.h"
#include "kxFileIO.h"

#include <QDir>
#include <QVarLengthArray>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");

struct RegValue {
    QString name;
    TRegDataType type = rdString;
    QString text;           // string value, or the raw text of a kind this registry does not use
    std::int32_t number = 0;
};

// A node owns its subkeys, and their addresses stay fixed while `subkeys` grows because the vector
// holds pointers. Values lie in the vector itself, so a RegValue pointer ends with the next
// insertion or erasure. Destroying a tree recurses once per level, which kMaxDepth bounds.
struct RegKey {
    QString name;
    std::vector<RegValue> values;
    std::vector<std::unique_ptr<RegKey>> subkeys;
    // Case-folded names -> subkey / position in `values`: stores hold many keys and values. Most
    // keys hold a handful of values, found faster by comparing names than by hashing them, so
    // `valueIndex` exists only beyond kDirectValues values (and then holds every value).
    QHash<QString, RegKey *> index;
    QHash<QString, std::size_t> valueIndex;
    static constexpr std::size_t kDirectValues = 16;

    RegKey *Child(QStringView n) const
    {
        const FoldedLookup key(n);
        return index.value(key.Key(), nullptr);
    }
    // The caller must have found no child of this name: a second one would replace the first in
    // `index` while both stayed in `subkeys`. Descend looks with Child first, and Clone copies
    // from keys that already obey this.
    RegKey *AddChild(std::unique_ptr<RegKey> child)
    {
        RegKey *k = child.get();
        index.insert(FoldedKey(k->name), k);
        subkeys.push_back(std::move(child));
        return k;
    }
    RegValue *Value(QStringView n)
    {
        // Must use the same threshold as SetValue and Reindex, because at or below it `valueIndex`
        // is empty and a lookup there would find nothing.
        if (values.size() <= kDirectValues) {
            for (RegValue &v : values)
                if (SameFoldedName(v.name, n))
                    return &v;
            return nullptr;
        }
        const FoldedLookup key(n);
        const auto it = valueIndex.constFind(key.Key());
        return it == valueIndex.constEnd() ? nullptr : &values[*it];
    }
    const RegValue *Value(QStringView n) const { return const_cast<RegKey *>(this)->Value(n); }
    // Adds the value, or replaces the one of the same name (ignoring case).
    void SetValue(RegValue value)
    {
        // A replacement takes over the new spelling of the name but keeps the old position, so the
        // order of values and the positions in `valueIndex` stay valid.
        if (RegValue *existing = Value(value.name)) {
            *existing = std::move(value);
            return;
        }
        values.push_back(std::move(value));
        // With 16 values there is no index; adding the 17th builds it for all 17, and the 18th
        // adds just its own entry, position 17.
        if (values.size() == kDirectValues + 1)
            Reindex();
        else if (values.size() > kDirectValues)
            valueIndex.insert(FoldedKey(values.back().name), values.size() - 1);
    }
    bool EraseValue(QStringView n)
    {
        const RegValue *v = Value(n);
        if (!v)
            return false;
        values.erase(values.begin() + (v - values.data()));
        // Erasing shifts the positions of the later values, so the index is rebuilt. Going from 17
        // values to 16 leaves it empty, as Value expects.
        Reindex();
        return true;
    }
    void Reindex()
    {
        valueIndex.clear();
        if (values.size() > kDirectValues)
            for (std::size_t i = 0; i < values.size(); ++i)
                valueIndex.insert(FoldedKey(values[i].name), i);
    }
    // A deep copy, made without recursion.
    std::unique_ptr<RegKey> Clone() const
    {
        auto copy = std::make_unique<RegKey>();
        // Pairs of a source node and its still empty counterpart. Children are attached while
        // their parent is processed, so they keep their order although the stack takes the last
        // pair first.
        std::vector<std::pair<const RegKey *, RegKey *>> pending{{this, copy.get()}};
        while (!pending.empty()) {
            // The pair is copied out before pop_back, since the emplace_back below may reuse or
            // move its storage.
            const auto [from, to] = pending.back();
            pending.pop_back();
            to->name = from->name;
            to->values = from->values;
            // Positions hold equally for the copied vector, so this index can be copied. `index`
            // holds node addresses and is rebuilt through AddChild, or the copy would point into
            // the source tree.
            to->valueIndex = from->valueIndex;
            for (const auto &k : from->subkeys) {
                auto child = std::make_unique<RegKey>();
                child->name = k->name;
                pending.emplace_back(k.get(), to->AddChild(std::move(child)));
            }
        }
        return copy;
    }
};

QStringList SplitPath(const QString &path)
{
    // Leading, trailing and doubled backslashes yield no empty names, so "\A\\B\" gives A and B,
    // and a path of backslashes alone gives an empty list.
    QStringList parts;
    for (const QString &p : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts.append(p);
    return parts;
}

// ---- limits and names ---------------------------------------------------------------------------

// The limits of the Windows registry: they keep a hive small enough to rewrite on every change
// (each key line repeats its whole path, so depth costs quadratically) and bound every reader.
constexpr int kMaxDepth = 512;              // levels of keys below the root key
constexpr qsizetype kMaxKeyName = 255;      // characters of one key name
constexpr qsizetype kMaxKeyPath = 4096;     // characters of a key's whole path below the root key
constexpr qsizetype kMaxValueName = 16383;  // characters of one value name
constexpr qint64 kMaxHiveSize = 64 << 20;   // bytes of one hive file

// A key name is written in brackets without any quoting, so a line break in it would end the
// line and forge the keys after it: control characters are refused. "\" separates keys.
QString KeyNameProblem(QStringView name)
{
    if (name.size() > kMaxKeyName)
        return QStringLiteral("longer than %1 characters").arg(kMaxKeyName);
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("it holds a control character");
    return QString();
}

// Checks every name of a key path that is to be created; ERegistryException before anything is
// written.
void CheckNewKeyPath(const QStringList &parts)
{
    // The length is measured on the joined path, separators included, as Parse measures it, so a
    // key accepted here can be read back. Messages quote just the start of an overlong path.
    const QString path = parts.join(QLatin1Char('\\'));
    if (parts.size() > kMaxDepth)
        throw ERegistryException(
            QStringLiteral("Cannot create key %1: more than %2 levels deep").arg(path.left(200)).arg(kMaxDepth));
    if (path.size() > kMaxKeyPath)
        throw ERegistryException(
            QStringLiteral("Cannot create key %1: its path is longer than %2 characters").arg(path.left(200)).arg(kMaxKeyPath));
    for (const QString &part : parts) {
        // An empty result means that the name is acceptable.
        const QString problem = KeyNameProblem(part);
        if (!problem.isEmpty())
            throw ERegistryException(QStringLiteral("Invalid key name '%1': %2").arg(part.left(300), problem));
    }
}

// The subkey `part` of `key`; created when missing and `create`, else null.
RegKey *Descend(RegKey *key, QStringView part, bool create)
{
    if (RegKey *next = key->Child(part))
        return next;
    if (!create)
        return nullptr;
    auto made = std::make_unique<RegKey>();
    made->name = part.toString();
    return key->AddChild(std::move(made));
}

// Returns `root` itself for an empty path. Without `create` the tree is not changed, which is what
// lets callers cast away const on a shared cached tree; with `create` it must get a private clone,
// as inside Modify.
RegKey *Walk(RegKey *root, QStringView path, bool create)
{
    RegKey *key = root;
    for (const QStringView part : path.tokenize(u'\\', Qt::SkipEmptyParts))
        if (!(key = Descend(key, part, create)))
            return nullptr;
    return key;
}

// ---- the text format ----------------------------------------------------------------------------

QString Quote(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        if (c == QLatin1Char('\n')) {
            out += QStringLiteral("\\n");
            continue;
        }
        if (c == QLatin1Char('\r')) {
            out += QStringLiteral("\\r");
            continue;
        }
        out += c;
    }
    return out + QLatin1Char('"');
}

// Reads a quoted string starting at `pos` (at the opening quote); false when it is not closed.
bool Unquote(QStringView line, qsizetype &pos, QString &out)
{
    // Most strings hold no escape: one copy of the text up to the closing quote.
    const qsizetype start = pos + 1;
    qsizetype end = start;
    while (end < line.size() && line[end] != u'"' && line[end] != u'\\')
        ++end;
    if (end < line.size() && line[end] == u'"') {
        out = line.mid(start, end - start).toString();
        pos = end + 1;
        return true;
    }
    // An escape or the end of the line was met, so reading starts over from the opening quote,
    // character by character.
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c == QLatin1Char('\\') && pos + 1 < line.size()) {
            const QChar e = line.at(++pos);
            // Only n and r have a meaning of their own; after a backslash another character stands
            // for itself, which covers the quote and the backslash. A single backslash at the very
            // end of the line leaves the string unclosed.
            out += e == QLatin1Char('n') ? QChar(u'\n') : e == QLatin1Char('r') ? QChar(u'\r') : e;
            continue;
        }
        out += c;
    }
    return false;
}

void WriteValueLine(const RegValue &v, QString &out)
{
    // The value with the empty name is written as a bare @, which Parse turns back into an empty
    // name.
    out += v.name.isEmpty() ? QStringLiteral("@") : Quote(v.name);
    out += QLatin1Char('=');
    // The number goes through quint32 so that negatives become eight hex digits: -1 is written as
    // ffffffff and 10 as 0000000a. Text of an unused kind goes out unquoted, just as Parse took it
    // in.
    if (v.type == rdString)
        out += Quote(v.text);
    else if (v.type == rdInteger)
        out += QStringLiteral("dword:") + QString::number(quint32(v.number), 16).rightJustified(8, QLatin1Char('0'));
    else
        out += v.text;
    out += QLatin1Char('\n');
}

// Writes every key below `root` in depth-first order, each with its full path; no recursion.
void WriteTree(const RegKey &root, const QString &rootName, QString &out)
{
    // The root key gets a line only when it has values, since Parse creates the root anyway. Other
    // keys are written even when empty, or they would vanish on the next read.
    if (!root.values.empty()) {
        out += QLatin1Char('[') + rootName + QStringLiteral("]\n");
        for (const RegValue &v : root.values)
            WriteValueLine(v, out);
        out += QLatin1Char('\n');
    }
    // Each entry: a key and the length of its parent's path in `path`.
    struct Pending {
        const RegKey *key;
        qsizetype parentLength;
    };
    std::vector<Pending> pending;
    // Pushed in reverse, so that the stack hands the subkeys back in their stored order and a
    // rewrite does not reshuffle the file.
    for (auto it = root.subkeys.rbegin(); it != root.subkeys.rend(); ++it)
        pending.push_back({it->get(), rootName.size()});
    QString path = rootName;
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        // One buffer serves all paths: it is cut back to the parent before the name is added.
        // Below HKEY_CURRENT_USER (17 characters), Software makes it 26 long; a sibling of
        // Software cuts it to 17 again, a child keeps the 26.
        path.truncate(p.parentLength);
        path += QLatin1Char('\\') + p.key->name;
        out += QLatin1Char('[') + path + QStringLiteral("]\n");
        for (const RegValue &v : p.key->values)
            WriteValueLine(v, out);
        out += QLatin1Char('\n');
        for (auto it = p.key->subkeys.rbegin(); it != p.key->subkeys.rend(); ++it)
            pending.push_back({it->get(), path.size()});
    }
}

[[noreturn]] void Damaged(const QString &file, int line, const QString &what)
{
    throw ERegistryException(
        QStringLiteral("Registry hive %1 is damaged at line %2: %3").arg(file).arg(line).arg(what));
}

std::unique_ptr<RegKey> Parse(const QString &file, const QString &rootName, const QByteArray &bytes)
{
    auto root = std::make_unique<RegKey>();
    root->name = rootName;
    // A missing file arrives here as no bytes too, so both it and a zero-length file are an empty
    // hive. A file with nothing but blank lines or comments is not: it fails the header check at
    // the end.
    if (bytes.isEmpty())
        return root;
    // Lines are views into the decoded text; only names and values are copied out of it.
    const QString text = QString::fromUtf8(bytes);
    // The views point into `text`, which therefore has to outlive them and stay unchanged during
    // the loop.
    const QList<QStringView> lines = QStringView(text).split(u'\n');
    RegKey *current = nullptr;
    bool header = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Captures `i` by reference, so after continuation lines it names the last line consumed.
        const auto lineNo = [&i] { return int(i + 1); };
        QStringView line = lines.at(i);
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The trimmed form decides on blanks, comments, the header and keys; values are read from
        // the untrimmed line and must start in its first column. Comments are not kept in the
        // tree, so the next Modify writes the hive without them.
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (!header) {
            // Both headers are accepted for reading, but Modify writes kHeader, so a REGEDIT4 file
            // changes its header with the first change.
            if (trimmed != QStringView(kHeader) && trimmed != QStringView(u"REGEDIT4"))
                Damaged(file, lineNo(), QStringLiteral("not a registry file"));
            header = true;
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']'))
                Damaged(file, lineNo(), QStringLiteral("unterminated key name"));
            // The first name is the root key; the limits hold for the names below it, joined by
            // single backslashes.
            QVarLengthArray<QStringView, 16> parts;
            for (const QStringView part : trimmed.mid(1, trimmed.size() - 2).tokenize(u'\\', Qt::SkipEmptyParts))
                parts.append(part);
            // One hive file holds one root key. Its name is compared ignoring case, and WriteTree
            // later writes it as RootName spells it.
            if (parts.isEmpty() || parts.front().compare(rootName, Qt::CaseInsensitive) != 0)
                Damaged(file, lineNo(), QStringLiteral("key outside %1").arg(rootName));
            const qsizetype depth = parts.size() - 1;
            // For [HKEY_CURRENT_USER\Software\MyApp] the depth is 2 and the length 1 + 8 + 5 = 14,
            // the size of "Software\MyApp".
            qsizetype length = depth > 0 ? depth - 1 : 0;  // the backslashes between the names
            for (qsizetype p = 1; p < parts.size(); ++p)
                length += parts[p].size();
            if (depth > kMaxDepth)
                Damaged(file, lineNo(), QStringLiteral("key more than %1 levels deep").arg(kMaxDepth));
            if (length > kMaxKeyPath)
                Damaged(file, lineNo(), QStringLiteral("key path longer than %1 characters").arg(kMaxKeyPath));
            // A damaged name throws the whole tree away, so keys are added while names are checked.
            current = root.get();
            for (qsizetype p = 1; p < parts.size(); ++p) {
                const QString problem = KeyNameProblem(parts[p]);
                if (!problem.isEmpty())
                    Damaged(file, lineNo(), QStringLiteral("invalid key name: %1").arg(problem));
                current = Descend(current, parts[p], true);
            }
            continue;
        }
        // Values belong to the last key line, so one before the first key has no owner.
        if (!current)
            Damaged(file, lineNo(), QStringLiteral("value outside a key"));
        RegValue value;
        qsizetype pos = 0;
        if (line.startsWith(u'@')) {
            pos = 1;
        } else if (line.startsWith(u'"')) {
            if (!Unquote(line, pos, value.name))
                Damaged(file, lineNo(), QStringLiteral("unterminated value name"));
        } else {
            Damaged(file, lineNo(), QStringLiteral("unexpected text"));
        }
        if (pos >= line.size() || line.at(pos) != u'=')
            Damaged(file, lineNo(), QStringLiteral("'=' expected"));
        ++pos;
        const QStringView data = line.mid(pos);
        if (data.startsWith(u'"')) {
            // A second position is used, so that `pos` still marks the start of the data. After
            // the closing quote only blanks may follow.
            qsizetype p = pos;
            if (!Unquote(line, p, value.text) || !line.mid(p).trimmed().isEmpty())
                Damaged(file, lineNo(), QStringLiteral("unterminated string"));
            value.type = rdString;
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            const QStringView hex = data.mid(6).trimmed();
            const quint32 n = hex.toUInt(&ok, 16);
            // toUInt accepts leading zeros, so nine digits such as 000000001 would pass without
            // the size check.
            if (!ok || hex.size() > 8)
                Damaged(file, lineNo(), QStringLiteral("invalid dword"));
            value.type = rdInteger;
            // The bits are kept and the sign comes back: ffffffff is read as -1, the reverse of
            // WriteValueLine.
            value.number = std::int32_t(n);
        } else {
            // Another kind (binary, multi-string ...), kept as written, continuation lines included
            // as they are in the file.
            value.type = rdUnknown;
            value.text = data.toString();
            // Each continuation line consumed here moves `i` on, so the outer loop does not take
            // it for a value line of its own. The line breaks stay in the text and WriteValueLine
            // repeats them.
            while (value.text.endsWith(u'\\') && i + 1 < lines.size()) {
                value.text += u'\n';
                value.text += lines.at(++i);
            }
        }
        if (value.name.size() > kMaxValueName)
            Damaged(file, lineNo(), QStringLiteral("value name longer than %1 characters").arg(kMaxValueName));
        // When a name occurs twice in a key, the later line wins and takes the place of the
        // earlier one.
        current->SetValue(std::move(value));
    }
    // Reached without a header when the file had only blank or comment lines.
    if (!header)
        Damaged(file, 1, QStringLiteral("not a registry file"));
    return root;
}

// ---- hive files, cache and locks ------------------------------------------------------------------

struct Stamp {
    // The defaults mean that the file could not be examined, usually because it does not exist.
    // Two such stamps are equal, so an absent hive is served from the cache as well.
    qint64 mtimeNs = -1;
    qint64 size = -1;
    // Tells a file that was swapped for another apart even when size and time happen to match.
    quint64 inode = 0;
    bool operator==(const Stamp &) const = default;
};

Stamp StampOf(const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    // Widened to 64 bits before the multiplication; 5 seconds and 7 nanoseconds give 5000000007.
    return {qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size), quint64(st.st_ino)};
}

struct CacheEntry {
    Stamp stamp;
    std::shared_ptr<const RegKey> root;
};

// Guards g_cache only and is held for a lookup or an insertion, not while a file is read or
// parsed. The trees need no lock, since nobody changes them once they are cached.
QMutex g_cacheLock;
QHash<QString, CacheEntry> g_cache;

// An advisory lock on "<hive>.lock", shared for reading, exclusive for writing.
class FileLock {
public:
    FileLock(const QString &hive, bool exclusive)
    {
        // The folder may not exist before the first use, and the lock file needs it even when the
        // hive is only read. A failure shows in the open below.
        QDir().mkpath(QFileInfo(hive).absolutePath());
        // The lock is on a file of its own because a save replaces the hive: a lock on the old
        // file would not hold off a process that opens the new one.
        const QByteArray lockFile = QFile::encodeName(hive + QStringLiteral(".lock"));
        // A link or a FIFO planted at the lock's name neither redirects nor blocks us.
        constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        m_fd = ::open(lockFile.constData(), O_RDWR | O_CREAT | kFlags, 0644);
        if (m_fd < 0 && errno != ELOOP)  // a read-only folder or disk: an existing lock file still locks
            m_fd = ::open(lockFile.constData(), O_RDONLY | kFlags);
        struct stat st {};
        // Closed by hand, because the destructor does not run when the constructor throws.
        if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
            throw ERegistryException(QStringLiteral("Cannot lock registry hive %1: %2 is not a regular file")
                                         .arg(hive, QFile::decodeName(lockFile)));
        }
        if (m_fd < 0) {
            // Still the error of the last open that ran, so no call that may change errno can come
            // between.
            if (errno == ELOOP)
                throw ERegistryException(QStringLiteral("Cannot lock registry hive %1: %2 is a symbolic link")
                                             .arg(hive, QFile::decodeName(lockFile)));
            if (exclusive)
                throw ERegistryException(QStringLiteral("Cannot lock registry hive %1: %2").arg(hive, qt_error_string(errno)));
            return;  // nothing can be written there: read without a lock
        }
        // A signal can interrupt the wait, which then starts again. The lock belongs to this open
        // descriptor, so two FileLock objects exclude each other within one process too.
        while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0) {
            ::flock(m_fd, LOCK_UN);
            ::close(m_fd);
        }
    }

private:
    int m_fd = -1;
};

std::shared_ptr<const RegKey> LoadLocked(const QString &file, const QString &rootName)
{
    // Taken before the read: if the file changes in between, the cached stamp is the older one and
    // the next comparison causes a new read.
    const Stamp stamp = StampOf(file);
    {
        QMutexLocker guard(&g_cacheLock);
        // Looked up again although Load has just missed, as another thread may have filled the
        // cache during the wait for the file lock.
        auto it = g_cache.constFind(file);
        if (it != g_cache.constEnd() && it->stamp == stamp)
            return it->root;
    }
    QByteArray bytes;
    // A negative size marks a file that could not be examined; `bytes` stays empty and Parse
    // returns an empty root.
    if (stamp.size >= 0) {
        const QString problem = ReadFileContents(file, kMaxHiveSize, bytes);
        if (!problem.isEmpty())
            throw ERegistryException(QStringLiteral("Cannot read registry hive %1: %2").arg(file, problem));
    }
    std::shared_ptr<const RegKey> root = Parse(file, rootName, bytes);
    QMutexLocker guard(&g_cacheLock);
    g_cache.insert(file, {stamp, root});
    return root;
}

std::shared_ptr<const RegKey> Load(HKEY hive)
{
    const QString file = TRegistry::HiveFile(hive);
    {
        // The usual case: nothing changed since the last read.
        const Stamp stamp = StampOf(file);
        QMutexLocker guard(&g_cacheLock);
        auto it = g_cache.constFind(file);
        if (it != g_cache.constEnd() && it->stamp == stamp)
            return it->root;
    }
    // The shared lock keeps a writer from replacing the hive while it is read; several readers can
    // hold it together.
    FileLock lock(file, false);
    return LoadLocked(file, TRegistry::RootName(hive));
}

// Applies `change` to the current content of the hive under the exclusive lock and saves it.
template <typename Change>
auto Modify(HKEY hive, Change &&change)
{
    const QString file = TRegistry::HiveFile(hive);
    // Held until the function returns, so reading, changing, saving and caching form one step for
    // others that take the lock. `change` must not call Modify for the same hive, or it would wait
    // for this very lock.
    FileLock lock(file, true);
    // The cached tree may be in use by other threads and snapshots, so the change goes to a
    // private copy. If anything below throws before the replacement, the copy is dropped and the
    // cache still matches the file.
    std::unique_ptr<RegKey> root = LoadLocked(file, TRegistry::RootName(hive))->Clone();
    // The result is handed back to the caller and does not decide whether the file is saved.
    auto result = change(*root);
    QString text = kHeader + QStringLiteral("\n\n");
    WriteTree(*root, TRegistry::RootName(hive), text);
    const QByteArray bytes = text.toUtf8();
    // Counted in UTF-8 bytes, as the file will hold them, and against the limit that LoadLocked
    // reads with, so that a saved hive can be loaded again.
    if (bytes.size() > kMaxHiveSize)
        throw ERegistryException(QStringLiteral("Cannot write registry hive %1: it would grow past %2 bytes")
                                     .arg(file)
                                     .arg(kMaxHiveSize));
    const QString problem = ReplaceFileContents(file, bytes);
    if (!problem.isEmpty())
        throw ERegistryException(QStringLiteral("Cannot write registry hive %1: %2").arg(file, problem));
    std::shared_ptr<const RegKey> saved(std::move(root));
    QMutexLocker guard(&g_cacheLock);
    // The stamp is taken after the replacement and still under the file lock, so the next Load
    // finds this tree without parsing what was just written.
    g_cache.insert(file, {StampOf(file), saved});
    return result;
}

} // namespace

// ---- TRegistry ------------------------------------------------------------------------------------

QString TRegistry::RootName(HKEY root)
{
    return root == HKEY_LOCAL_MACHINE ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

QString TRegistry::HiveFile(HKEY root)
{
    // Asked from the environment on each call. With KX_REGISTRY_DIR set to /tmp/reg the current
    // user's hive is /tmp/reg/HKEY_CURRENT_USER.reg; the root name in the file name keeps both
    // hives apart in one folder.
    QString folder = qEnvironmentVariable("KX_REGISTRY_DIR");
    if (folder.isEmpty()) {
        if (root == HKEY_LOCAL_MACHINE) {
            folder = QStringLiteral("/etc/kxPluginHost");
        } else {
            QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
            if (config.isEmpty())
                config = QDir::homePath() + QStringLiteral("/.config");
            folder = config + QStringLiteral("/kxPluginHost");
        }
    }
    return IncludeTrailingPathDelimiter(folder) + RootName(root) + QStringLiteral(".reg");
}

TRegistry::TRegistry(HKEY root) : m_root(root) {}

TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY root)
{
    // The open path and the snapshot belong to the old hive and mean nothing in the new one.
    CloseKey();
    m_root = root;
}

QString TRegistry::Resolve(const QString &key) const
{
    // With Software\MyApp open, "Plugins" becomes Software\MyApp\Plugins, while "\Plugins" is just
    // Plugins. With no key open, a path starts at the root either way.
    const QString path = key.startsWith(QLatin1Char('\\')) || !m_open ? key : m_current + QLatin1Char('\\') + key;
    // The names joined by single backslashes, as SplitPath(path).join() gives them.
    QString joined;
    joined.reserve(path.size());
    for (const QStringView part : QStringView(path).tokenize(u'\\', Qt::SkipEmptyParts)) {
        if (!joined.isEmpty())
            joined += u'\\';
        joined += part;
    }
    return joined;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = Resolve(key);
    // Looks before it creates, so opening an existing key with `canCreate` writes nothing. Walk
    // does not change the shared tree here, because it may not create.
    bool exists = Walk(const_cast<RegKey *>(Load(m_root).get()), path, false) != nullptr;
    if (!exists && canCreate) {
        // Checked ahead of Modify, so that a refused name neither takes the lock nor touches the
        // file.
        CheckNewKeyPath(SplitPath(path));
        exists = Modify(m_root, [&](RegKey &root) { return Walk(&root, path, true) != nullptr; });
    }
    if (!exists)
        return false;
    // State changes only from here on: after a false result or an exception the previously open
    // key is still open.
    m_current = path;
    m_open = true;
    m_readOnly = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    const QString path = Resolve(key);
    std::shared_ptr<const RegKey> snapshot = Load(m_root);
    const RegKey *found = Walk(const_cast<RegKey *>(snapshot.get()), path, false);
    if (!found)
        return false;
    m_current = path;
    m_open = true;
    m_readOnly = true;
    // `m_snapshotKey` points into the tree that `m_snapshot` keeps alive, so the two must be set
    // and cleared together. Later changes to the hive build new trees and do not show here.
    m_snapshot = snapshot;
    m_snapshotKey = found;
    return true;
}

void TRegistry::CloseKey()
{
    m_current.clear();
    m_open = false;
    m_readOnly = false;
    m_snapshot.reset();
    m_snapshotKey = nullptr;
}

bool TRegistry::KeyExists(const QString &key) const
{
    return Walk(const_cast<RegKey *>(Load(m_root).get()), Resolve(key), false) != nullptr;
}

namespace {
// The returned key lies inside the tree in `hold` and is valid only as long as the caller keeps
// that.
const RegKey *OpenKeyOf(HKEY root, const QString &path, std::shared_ptr<const RegKey> &hold)
{
    hold = Load(root);
    return Walk(const_cast<RegKey *>(hold.get()), path, false);
}
} // namespace

const void *TRegistry::OpenedKey(std::shared_ptr<const void> &hold) const
{
    // `hold` stays empty here, since the object itself owns the snapshot.
    if (m_snapshotKey)
        return m_snapshotKey;
    if (!m_open)
        return nullptr;
    std::shared_ptr<const RegKey> root;
    // Without a snapshot the path is walked again in the current hive, so changes by other
    // processes show, and the result is null when the key has been deleted meanwhile.
    const RegKey *key = OpenKeyOf(m_root, m_current, root);
    hold = root;
    return key;
}

QStringList TRegistry::GetKeyNames() const
{
    std::shared_ptr<const void> hold;
    QStringList names;
    // The names are copied into the list, so it outlives `hold`.
    if (const RegKey *key = static_cast<const RegKey *>(OpenedKey(hold)))
        for (const auto &k : key->subkeys)
            names.append(k->name);
    return names;
}

QStringList TRegistry::GetValueNames() const
{
    std::shared_ptr<const void> hold;
    QStringList names;
    if (const RegKey *key = static_cast<const RegKey *>(OpenedKey(hold)))
        for (const RegValue &v : key->values)
            names.append(v.name);
    return names;
}

TRegDataType TRegistry::GetDataType(const QString &name) const
{
    std::shared_ptr<const void> hold;
    const RegKey *key = static_cast<const RegKey *>(OpenedKey(hold));
    const RegValue *v = key ? key->Value(name) : nullptr;
    // A value of a kind that is only kept as raw text also reports rdUnknown; ValueExists tells it
    // from a missing one.
    return v ? v->type : rdUnknown;
}

bool TRegistry::ValueExists(const QString &name) const
{
    std::shared_ptr<const void> hold;
    const RegKey *key = static_cast<const RegKey *>(OpenedKey(hold));
    return key && key->Value(name);
}

QString TRegistry::ReadString(const QString &name) const
{
    std::shared_ptr<const void> hold;
    const RegKey *key = static_cast<const RegKey *>(OpenedKey(hold));
    const RegValue *v = key ? key->Value(name) : nullptr;
    if (!v)
        return QString();
    if (v->type != rdString)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v->text;
}

std::int32_t TRegistry::ReadInteger(const QString &name) const
{
    std::shared_ptr<const void> hold;
    const RegKey *key = static_cast<const RegKey *>(OpenedKey(hold));
    const RegValue *v = key ? key->Value(name) : nullptr;
    // A missing value throws here, unlike in ReadString, because no integer could stand for
    // "none".
    if (!v || v->type != rdInteger)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v->number;
}

namespace {
void WriteValue(HKEY root, bool open, const QString &path, const RegValue &value)
{
    // Both checks come before Modify, so a refused write leaves lock and file alone.
    if (!open)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': no key is open").arg(value.name));
    if (value.name.size() > kMaxValueName)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': the name is longer than %2 characters")
                                     .arg(value.name.left(300))
                                     .arg(kMaxValueName));
    Modify(root, [&](RegKey &r) {
        // Creates the key again if another process deleted it since it was opened. An empty path
        // means the root key itself.
        RegKey *key = Walk(&r, path, true);
        key->SetValue(value);
        return true;
    });
}
} // namespace

void TRegistry::WriteString(const QString &name, const QString &value)
{
    if (m_readOnly)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': the key is open for reading").arg(name));
    RegValue v;
    v.name = name;
    v.type = rdString;
    v.text = value;
    WriteValue(m_root, m_open, m_current, v);
}

void TRegistry::WriteInteger(const QString &name, std::int32_t value)
{
    if (m_readOnly)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': the key is open for reading").arg(name));
    RegValue v;
    v.name = name;
    v.type = rdInteger;
    v.number = value;
    WriteValue(m_root, m_open, m_current, v);
}

bool TRegistry::DeleteKey(const QString &key)
{
    const QStringList parts = SplitPath(Resolve(key));
    // The root key cannot be deleted.
    if (parts.isEmpty())
        return false;
    return Modify(m_root, [&](RegKey &root) {
        // For Software\MyApp the parent is Software; for a single name the parent path is empty
        // and Walk returns the root.
        RegKey *parent = Walk(&root, QStringList(parts.mid(0, parts.size() - 1)).join(QLatin1Char('\\')), false);
        if (!parent)
            return false;
        for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it) {
            if ((*it)->name.compare(parts.last(), Qt::CaseInsensitive) == 0) {
                // Goes first, since it needs the name of the node that the next line destroys
                // together with everything below it.
                parent->index.remove((*it)->name.toCaseFolded());
                parent->subkeys.erase(it);
                return true;
            }
        }
        return false;
    });
}

bool TRegistry::DeleteValue(const QString &name)
{
    if (!m_open || m_readOnly)
        return false;
    return Modify(m_root, [&](RegKey &root) {
        // Looked up in the fresh clone without creating, so a key that is gone by now simply gives
        // false.
        RegKey *key = Walk(&root, m_current, false);
        if (!key)
            return false;
        return key->EraseValue(name);
    });
}

} // namespace kx
