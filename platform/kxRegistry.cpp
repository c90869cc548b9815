#include "kxRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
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

struct RegKey {
    QString name;
    std::vector<RegValue> values;
    std::vector<std::unique_ptr<RegKey>> subkeys;
    QHash<QString, RegKey *> index;  // case-folded subkey name -> subkey: stores hold many keys

    RegKey *Child(const QString &n) const { return index.value(n.toCaseFolded(), nullptr); }
    RegKey *AddChild(std::unique_ptr<RegKey> child)
    {
        RegKey *k = child.get();
        index.insert(k->name.toCaseFolded(), k);
        subkeys.push_back(std::move(child));
        return k;
    }
    RegValue *Value(const QString &n)
    {
        for (RegValue &v : values)
            if (v.name.compare(n, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
    const RegValue *Value(const QString &n) const { return const_cast<RegKey *>(this)->Value(n); }
    std::unique_ptr<RegKey> Clone() const
    {
        auto copy = std::make_unique<RegKey>();
        copy->name = name;
        copy->values = values;
        for (const auto &k : subkeys)
            copy->AddChild(k->Clone());
        return copy;
    }
};

QStringList SplitPath(const QString &path)
{
    QStringList parts;
    for (const QString &p : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts.append(p);
    return parts;
}

RegKey *Walk(RegKey *root, const QString &path, bool create)
{
    RegKey *key = root;
    for (const QString &part : SplitPath(path)) {
        RegKey *next = key->Child(part);
        if (!next) {
            if (!create)
                return nullptr;
            auto made = std::make_unique<RegKey>();
            made->name = part;
            next = key->AddChild(std::move(made));
        }
        key = next;
    }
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
bool Unquote(const QString &line, qsizetype &pos, QString &out)
{
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line.at(pos);
        if (c == QLatin1Char('"')) {
            ++pos;
            return true;
        }
        if (c == QLatin1Char('\\') && pos + 1 < line.size()) {
            const QChar e = line.at(++pos);
            out += e == QLatin1Char('n') ? QChar(u'\n') : e == QLatin1Char('r') ? QChar(u'\r') : e;
            continue;
        }
        out += c;
    }
    return false;
}

void WriteKey(const RegKey &key, const QString &path, QString &out, bool isRoot)
{
    if (!isRoot || !key.values.empty()) {
        out += QLatin1Char('[') + path + QStringLiteral("]\n");
        for (const RegValue &v : key.values) {
            out += v.name.isEmpty() ? QStringLiteral("@") : Quote(v.name);
            out += QLatin1Char('=');
            if (v.type == rdString)
                out += Quote(v.text);
            else if (v.type == rdInteger)
                out += QStringLiteral("dword:") + QString::number(quint32(v.number), 16).rightJustified(8, QLatin1Char('0'));
            else
                out += v.text;
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    for (const auto &k : key.subkeys)
        WriteKey(*k, path + QLatin1Char('\\') + k->name, out, false);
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
    if (bytes.isEmpty())
        return root;
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    RegKey *current = nullptr;
    bool header = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (!header) {
            if (trimmed != kHeader && trimmed != QLatin1String("REGEDIT4"))
                Damaged(file, i + 1, QStringLiteral("not a registry file"));
            header = true;
            continue;
        }
        if (trimmed.startsWith(QLatin1Char('['))) {
            if (!trimmed.endsWith(QLatin1Char(']')))
                Damaged(file, i + 1, QStringLiteral("unterminated key name"));
            const QString path = trimmed.mid(1, trimmed.size() - 2);
            QStringList parts = SplitPath(path);
            if (parts.isEmpty() || parts.first().compare(rootName, Qt::CaseInsensitive) != 0)
                Damaged(file, i + 1, QStringLiteral("key outside %1").arg(rootName));
            parts.removeFirst();
            current = Walk(root.get(), parts.join(QLatin1Char('\\')), true);
            continue;
        }
        if (!current)
            Damaged(file, i + 1, QStringLiteral("value outside a key"));
        RegValue value;
        qsizetype pos = 0;
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else if (line.startsWith(QLatin1Char('"'))) {
            if (!Unquote(line, pos, value.name))
                Damaged(file, i + 1, QStringLiteral("unterminated value name"));
        } else {
            Damaged(file, i + 1, QStringLiteral("unexpected text"));
        }
        if (pos >= line.size() || line.at(pos) != QLatin1Char('='))
            Damaged(file, i + 1, QStringLiteral("'=' expected"));
        ++pos;
        const QString data = line.mid(pos);
        if (data.startsWith(QLatin1Char('"'))) {
            qsizetype p = pos;
            if (!Unquote(line, p, value.text) || !line.mid(p).trimmed().isEmpty())
                Damaged(file, i + 1, QStringLiteral("unterminated string"));
            value.type = rdString;
        } else if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            const QString hex = data.mid(6).trimmed();
            const quint32 n = hex.toUInt(&ok, 16);
            if (!ok || hex.size() > 8)
                Damaged(file, i + 1, QStringLiteral("invalid dword"));
            value.type = rdInteger;
            value.number = std::int32_t(n);
        } else {
            // Another kind (binary, multi-string ...), kept as written, continuation lines included.
            value.type = rdUnknown;
            value.text = data;
            while (value.text.endsWith(QLatin1Char('\\')) && i + 1 < lines.size())
                value.text += QLatin1Char('\n') + lines.at(++i);
        }
        if (RegValue *existing = current->Value(value.name))
            *existing = value;
        else
            current->values.push_back(value);
    }
    if (!header)
        Damaged(file, 1, QStringLiteral("not a registry file"));
    return root;
}

// ---- hive files, cache and locks ------------------------------------------------------------------

struct Stamp {
    qint64 mtimeNs = -1;
    qint64 size = -1;
    quint64 inode = 0;
    bool operator==(const Stamp &) const = default;
};

Stamp StampOf(const QString &file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    return {qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec, qint64(st.st_size), quint64(st.st_ino)};
}

struct CacheEntry {
    Stamp stamp;
    std::shared_ptr<const RegKey> root;
};

QMutex g_cacheLock;
QHash<QString, CacheEntry> g_cache;

// An advisory lock on "<hive>.lock", shared for reading, exclusive for writing.
class FileLock {
public:
    FileLock(const QString &hive, bool exclusive)
    {
        QDir().mkpath(QFileInfo(hive).absolutePath());
        m_fd = ::open(QFile::encodeName(hive + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_fd < 0) {
            if (exclusive)
                throw ERegistryException(QStringLiteral("Cannot lock registry hive %1").arg(hive));
            return;  // a read-only folder: read without a lock
        }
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
    const Stamp stamp = StampOf(file);
    {
        QMutexLocker guard(&g_cacheLock);
        auto it = g_cache.constFind(file);
        if (it != g_cache.constEnd() && it->stamp == stamp)
            return it->root;
    }
    QByteArray bytes;
    if (stamp.size >= 0) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw ERegistryException(QStringLiteral("Cannot read registry hive %1: %2").arg(file, f.errorString()));
        bytes = f.readAll();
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
    FileLock lock(file, false);
    return LoadLocked(file, TRegistry::RootName(hive));
}

// Applies `change` to the current content of the hive under the exclusive lock and saves it.
template <typename Change>
auto Modify(HKEY hive, Change &&change)
{
    const QString file = TRegistry::HiveFile(hive);
    FileLock lock(file, true);
    std::unique_ptr<RegKey> root = LoadLocked(file, TRegistry::RootName(hive))->Clone();
    auto result = change(*root);
    QString text = kHeader + QStringLiteral("\n\n");
    WriteKey(*root, TRegistry::RootName(hive), text, true);
    QSaveFile out(file);
    const QByteArray bytes = text.toUtf8();
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ERegistryException(QStringLiteral("Cannot write registry hive %1: %2").arg(file, out.errorString()));
    std::shared_ptr<const RegKey> saved(std::move(root));
    QMutexLocker guard(&g_cacheLock);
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
    CloseKey();
    m_root = root;
}

QString TRegistry::Resolve(const QString &key) const
{
    const QString path = key.startsWith(QLatin1Char('\\')) || !m_open ? key : m_current + QLatin1Char('\\') + key;
    return SplitPath(path).join(QLatin1Char('\\'));
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString path = Resolve(key);
    bool exists = Walk(const_cast<RegKey *>(Load(m_root).get()), path, false) != nullptr;
    if (!exists && canCreate)
        exists = Modify(m_root, [&](RegKey &root) { return Walk(&root, path, true) != nullptr; });
    if (!exists)
        return false;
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
const RegKey *OpenKeyOf(HKEY root, const QString &path, std::shared_ptr<const RegKey> &hold)
{
    hold = Load(root);
    return Walk(const_cast<RegKey *>(hold.get()), path, false);
}
} // namespace

const void *TRegistry::OpenedKey(std::shared_ptr<const void> &hold) const
{
    if (m_snapshotKey)
        return m_snapshotKey;
    if (!m_open)
        return nullptr;
    std::shared_ptr<const RegKey> root;
    const RegKey *key = OpenKeyOf(m_root, m_current, root);
    hold = root;
    return key;
}

QStringList TRegistry::GetKeyNames() const
{
    std::shared_ptr<const void> hold;
    QStringList names;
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
    if (!v || v->type != rdInteger)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    return v->number;
}

namespace {
void WriteValue(HKEY root, bool open, const QString &path, const RegValue &value)
{
    if (!open)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1': no key is open").arg(value.name));
    Modify(root, [&](RegKey &r) {
        RegKey *key = Walk(&r, path, true);
        if (RegValue *existing = key->Value(value.name))
            *existing = value;
        else
            key->values.push_back(value);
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
    if (parts.isEmpty())
        return false;
    return Modify(m_root, [&](RegKey &root) {
        RegKey *parent = Walk(&root, QStringList(parts.mid(0, parts.size() - 1)).join(QLatin1Char('\\')), false);
        if (!parent)
            return false;
        for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it) {
            if ((*it)->name.compare(parts.last(), Qt::CaseInsensitive) == 0) {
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
        RegKey *key = Walk(&root, m_current, false);
        if (!key)
            return false;
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
            if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
                key->values.erase(it);
                return true;
            }
        }
        return false;
    });
}

} // namespace kx
