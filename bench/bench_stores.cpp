// Reading a store of 1,000 entries of each kind through the manager's store reader (list only),
// against a plain read of the same files: pugixml on the .plg files, QSettings on the INI file and
// the hive file's text parsed into a map of keys and values (the reader answers from its cache
// while the hive file is unchanged; ReaderFreshHive shows a read of a changed hive). Then big
// files, to show that reading and writing stay linear: 40,000 values in one registry key and
// 40,000 INI sections, each read whole (and one value written into the big key), against a plain
// line-by-line read of the same file.

#include "kxIniFile.h"
#include "kxPluginManager.h"
#include "kxPluginSettings.h"
#include "kxRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

namespace {

// Builds plugin stores in temporary directories and times the manager's reader, the registry and
// the INI class on them, next to simpler reads of the same files. Stores holds one set of 1,000
// plugins written three ways, as a folder, an INI file and a registry hive; BigStores holds one
// 40,000-value key and one 40,000-section INI file. Each is made once, on first use, and shared by
// the cases that follow. Both direct the registry through the KX_REGISTRY_DIR environment
// variable, so the order in which cases run matters.
constexpr int kEntries = 1000;

// The constructor writes all three stores from one loop, so entry i has the same name, description
// and version in each. The directory lives as long as the object, which TheStores keeps until the
// program ends.
struct Stores {
    QTemporaryDir dir;
    QString folder, ini, hive;
    Stores()
    {
        folder = dir.path() + QStringLiteral("/plugins/");
        QDir().mkpath(folder);
        // Set before HiveFile is asked for the path below, so that the hive is written where the
        // registry is told to look.
        qputenv("KX_REGISTRY_DIR", (dir.path() + QStringLiteral("/registry")).toUtf8());
        QString iniText;
        QString regText = QStringLiteral("Windows Registry Editor Version 5.00\n\n");
        for (int i = 0; i < kEntries; ++i) {
            // Padded to four digits, so 7 gives Plugin0007 and sorting by name is also sorting by
            // number.
            const QString name = QStringLiteral("Plugin%1").arg(i, 4, 10, QLatin1Char('0'));
            // An empty file is enough, as the entries are only listed and no module is loaded. The
            // settings saved next go to the .plg file of the same base name, which BM_PlainPlg
            // parses.
            QFile module(folder + name + QStringLiteral(".bpl"));
            module.open(QIODevice::WriteOnly);
            kx::kxSavePluginSettings(kx::ptPackage, folder, name + QStringLiteral(".bpl"), QStringLiteral("T") + name,
                                     QStringLiteral("Plugin number %1").arg(i), QStringLiteral("{ID-%1}").arg(i),
                                     QStringLiteral("bench"), QStringLiteral("bench"), QStringLiteral("1.%1").arg(i),
                                     true, false);
            // The first arg call fills every %1 with the name and the second every %2 with the
            // number: entry 7 becomes section PLUGIN.Plugin0007 with version 1.7.
            iniText += QStringLiteral("[PLUGIN.%1]\nFileName=%1.bpl\nPluginType=bpl\nDescription=Plugin number %2\n"
                                      "Author=bench\nVersion=1.%2\nEnabled=1\nMandatory=0\n\n").arg(name).arg(i);
            // Unlike the INI entry, FileName carries the full folder here, with %2 (folder) placed
            // before %1 (name). The folder uses forward slashes, so it needs no escaping inside
            // the quoted value.
            regText += QStringLiteral("[HKEY_CURRENT_USER\\Software\\Bench\\Plugins\\PLUGIN.%1]\n\"FileName\"=\"%2%1.bpl\"\n"
                                      "\"PluginType\"=\"bpl\"\n\"Description\"=\"Plugin number %3\"\n\"Author\"=\"bench\"\n"
                                      "\"Version\"=\"1.%3\"\n\"Enabled\"=dword:00000001\n\"Mandatory\"=dword:00000000\n\n")
                           .arg(name, folder)
                           .arg(i);
        }
        ini = dir.path() + QStringLiteral("/store.ini");
        QFile iniFile(ini);
        iniFile.open(QIODevice::WriteOnly);
        iniFile.write(iniText.toUtf8());
        hive = kx::TRegistry::HiveFile(kx::HKEY_CURRENT_USER);
        QDir().mkpath(QFileInfo(hive).absolutePath());
        QFile regFile(hive);
        // This file and the INI file are closed by their destructors when the constructor returns,
        // so both are complete on disk before a case reads them.
        regFile.open(QIODevice::WriteOnly);
        regFile.write(regText.toUtf8());
    }
};

Stores &TheStores()
{
    // Cases call this ahead of their timing loop, which keeps the writing of the stores out of the
    // measurements.
    static Stores stores;
    return stores;
}

void BM_Reader(benchmark::State &state, kx::TkxConfigType type)
{
    Stores &s = TheStores();
    kx::TkxPluginManager manager;
    manager.PluginInitSettings()->SetDefaultPluginLocation(s.folder);
    // The form of the location depends on the store type: a folder with a file mask, the path of
    // the INI file, or a registry key path that starts with the root key's name.
    const QString location = type == kx::cfgFolder ? s.folder + QStringLiteral("*.bpl")
                             : type == kx::cfgIniFile ? s.ini
                                                      : QStringLiteral("HKEY_CURRENT_USER\\Software\\Bench\\Plugins");
    for (auto _ : state) {
        // A new list for each round, so the count below is that of a single read.
        kx::TkxFileInfoList list;
        manager.InternalRegisterPluginsFrom(type, location, {}, true, list);
        if (list.size() != kEntries)
            state.SkipWithError("not every entry was read");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_PlainPlg(benchmark::State &state)
{
    Stores &s = TheStores();
    for (auto _ : state) {
        const QStringList names = QDir(s.folder).entryList({QStringLiteral("*.bpl")}, QDir::Files, QDir::Name);
        int read = 0;
        for (const QString &name : names) {
            pugi::xml_document doc;
            // The module name leads to its settings file: Plugin0007.bpl has the base name
            // Plugin0007 and so gives Plugin0007.plg. A file that fails to load is not counted.
            if (doc.load_file(QFile::encodeName(s.folder + QFileInfo(name).completeBaseName() + ".plg").constData()))
                read += !doc.child("configuration").child("plugin").child("description").text().empty();
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_PlainIni(benchmark::State &state)
{
    Stores &s = TheStores();
    for (auto _ : state) {
        QSettings ini(s.ini, QSettings::IniFormat);
        int read = 0;
        for (const QString &group : ini.childGroups()) {
            ini.beginGroup(group);
            // Uses both values so that neither lookup is wasted: an entry adds 1 for Enabled and
            // 14 for a name like Plugin0007.bpl, 15,000 over the whole file.
            read += ini.value(QStringLiteral("Enabled")).toInt() + ini.value(QStringLiteral("FileName")).toString().size();
            ini.endGroup();
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// The least work a registry reader must do: read the hive file, decode it and parse its text
// into a map of key path -> (value name -> value), strings unescaped and dwords read as numbers.
struct HiveValue {
    // A string value fills this and leaves number at 0; a dword fills number and leaves this
    // empty.
    QString text;
    std::int32_t number = 0;
};

void BM_ParseHive(benchmark::State &state)
{
    Stores &s = TheStores();
    // Expects pos on the opening quote and leaves it just past the closing one; returns false if
    // the line ends first. For "Enabled"=dword:00000001 it moves pos from 0 to 9, where the caller
    // looks for the equals sign.
    const auto unquote = [](QStringView line, qsizetype &pos, QString &out) {
        out.clear();
        for (++pos; pos < line.size(); ++pos) {
            const QChar c = line[pos];
            if (c == u'"') {
                ++pos;
                return true;
            }
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string and a doubled backslash yields one. A backslash at the very end of the line
            // is kept as it is.
            if (c == u'\\' && pos + 1 < line.size()) {
                const QChar e = line[++pos];
                out += e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e;
                continue;
            }
            out += c;
        }
        return false;
    };
    for (auto _ : state) {
        QFile f(s.hive);
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(f.readAll());
        QHash<QString, QHash<QString, HiveValue>> keys;
        QHash<QString, HiveValue> *current = nullptr;
        // The lines are views into text, which therefore has to outlive the loop; only names and
        // values that are stored get copied.
        for (QStringView line : QStringView(text).split(u'\n')) {
            line = line.trimmed();
            if (line.isEmpty() || line.startsWith(u';'))
                continue;
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                // The pointer stays valid until another key is inserted into the hash, and the
                // only insertion is this one, which replaces the pointer at once.
                current = &keys[line.mid(1, line.size() - 2).toString()];
                continue;
            }
            // Drops the version line at the top of the file, which comes before any key.
            if (!current || !line.startsWith(u'"'))
                continue;
            qsizetype pos = 0;
            QString name;
            HiveValue value;
            if (!unquote(line, pos, name) || pos >= line.size() || line[pos] != u'=')
                continue;
            const QStringView data = line.mid(pos + 1);
            if (data.startsWith(u'"')) {
                qsizetype p = 0;
                unquote(data, p, value.text);
            } else if (data.startsWith(u"dword:")) {
                // Parsed as unsigned and then converted, so that the upper half of the range fits:
                // ffffffff becomes -1.
                value.number = std::int32_t(data.mid(6).toUInt(nullptr, 16));
            }
            current->insert(name, value);
        }
        if (keys.size() != kEntries)
            state.SkipWithError("not every key was read");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

// The store reader on a hive file that changed since the last read (rewritten before each run):
// what a manager starting in a new process pays, parsing included.
void BM_ReaderFreshHive(benchmark::State &state)
{
    Stores &s = TheStores();
    kx::TkxPluginManager manager;
    manager.PluginInitSettings()->SetDefaultPluginLocation(s.folder);
    QFile f(s.hive);
    f.open(QIODevice::ReadOnly);
    // Kept in memory so that each round writes back identical bytes: the file is new, yet the work
    // of reading it stays the same.
    const QByteArray content = f.readAll();
    f.close();
    for (auto _ : state) {
        // Replacing the file is setup and is left out of the time; only the read after
        // ResumeTiming counts.
        state.PauseTiming();
        QFile::remove(s.hive + QStringLiteral(".new"));
        QFile fresh(s.hive + QStringLiteral(".new"));
        fresh.open(QIODevice::WriteOnly);
        fresh.write(content);
        fresh.close();
        // QFile::rename does not overwrite an existing file, so the old hive has to go first.
        QFile::remove(s.hive);
        QFile::rename(s.hive + QStringLiteral(".new"), s.hive);
        state.ResumeTiming();
        kx::TkxFileInfoList list;
        manager.InternalRegisterPluginsFrom(kx::cfgRegistry, QStringLiteral("HKEY_CURRENT_USER\\Software\\Bench\\Plugins"),
                                            {}, true, list);
        if (list.size() != kEntries)
            state.SkipWithError("not every entry was read");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

constexpr int kMany = 40000;

// Has a registry directory of its own, apart from that of Stores. The constructor only writes the
// files; each case that goes through the registry class sets KX_REGISTRY_DIR itself.
struct BigStores {
    QTemporaryDir dir;
    QString registryDir, hive, ini;
    BigStores()
    {
        registryDir = dir.path() + QStringLiteral("/big-registry");
        QDir().mkpath(registryDir);
        hive = registryDir + QStringLiteral("/HKEY_CURRENT_USER.reg");
        ini = dir.path() + QStringLiteral("/big.ini");
        QString regText = QStringLiteral("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Big]\n");
        QString iniText;
        for (int i = 0; i < kMany; ++i) {
            // One arg call fills both places: 12 gives Value12 with the text "text 12".
            regText += QStringLiteral("\"Value%1\"=\"text %1\"\n").arg(i);
            iniText += QStringLiteral("[PLUGIN.P%1]\nFileName=P%1.bpl\nEnabled=1\n\n").arg(i);
        }
        Write(hive, regText.toUtf8());
        Write(ini, iniText.toUtf8());
    }
    // Writes through a new file renamed over the old one: a new file the registry cannot answer
    // from its cache.
    static void Write(const QString &file, const QByteArray &bytes)
    {
        QFile f(file + QStringLiteral(".new"));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        // Closing flushes the bytes, so the renamed file is complete when it takes the old name.
        f.close();
        QFile::remove(file);
        QFile::rename(file + QStringLiteral(".new"), file);
    }
    static QByteArray Read(const QString &file)
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

BigStores &TheBigStores()
{
    static BigStores stores;
    return stores;
}

void BM_BigKeyRead(benchmark::State &state)
{
    BigStores &s = TheBigStores();
    // Set on every call, because the constructor of Stores points the same variable elsewhere.
    qputenv("KX_REGISTRY_DIR", s.registryDir.toUtf8());
    const QByteArray content = BigStores::Read(s.hive);
    for (auto _ : state) {
        state.PauseTiming();
        BigStores::Write(s.hive, content);
        state.ResumeTiming();
        kx::TRegistry reg;
        reg.OpenKeyReadOnly(QStringLiteral("Software\\Big"));
        qsizetype total = 0;
        // Looks up every value by name, so a lookup that searched the key from its start would
        // show up as quadratic time. The texts written add up to 388,890 characters; the check
        // below only catches a read that found nothing.
        for (const QString &name : reg.GetValueNames())
            total += reg.ReadString(name).size();
        if (total == 0)
            state.SkipWithError("nothing read");
    }
    state.SetItemsProcessed(state.iterations() * kMany);
}

void BM_BigKeyWriteOne(benchmark::State &state)
{
    BigStores &s = TheBigStores();
    qputenv("KX_REGISTRY_DIR", s.registryDir.toUtf8());
    kx::TRegistry reg;
    // Opened once, outside the loop, so a round measures the write alone.
    reg.OpenKey(QStringLiteral("Software\\Big"), false);
    int i = 0;
    for (auto _ : state)
        reg.WriteInteger(QStringLiteral("Counter"), ++i);
}

void BM_BigIniRead(benchmark::State &state)
{
    BigStores &s = TheBigStores();
    for (auto _ : state) {
        // Constructed inside the loop so that loading the file is part of each round, followed by
        // one lookup in each of the 40,000 sections.
        const kx::TIniFile ini(s.ini);
        qsizetype total = 0;
        for (const QString &section : ini.ReadSections())
            total += ini.ReadString(section, QStringLiteral("FileName"), QString()).size();
        if (total == 0)
            state.SkipWithError("nothing read");
    }
    state.SetItemsProcessed(state.iterations() * kMany);
}

// Reads the file directly, so it needs no KX_REGISTRY_DIR. Items are counted as values or
// sections, not lines, to match the readers: the INI file has four lines for each section.
void BM_PlainLines(benchmark::State &state, bool registry)
{
    BigStores &s = TheBigStores();
    const QString file = registry ? s.hive : s.ini;
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QByteArray &line : BigStores::Read(file).split('\n'))
            total += QString::fromUtf8(line).trimmed().size();
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kMany);
}

} // namespace

// The Big40000 cases are registered ahead of the Store1000 ones and so run first by default. They
// point KX_REGISTRY_DIR at their own directory, while Stores sets it just once, when first used; a
// registry case of Stores that ran after one of these would look in the wrong directory.
BENCHMARK(BM_BigKeyRead)->Name("Big40000/RegistryKey/Read")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigKeyWriteOne)->Name("Big40000/RegistryKey/WriteOne")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainLines, registry, true)->Name("Big40000/RegistryKey/PlainLines")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BigIniRead)->Name("Big40000/IniSections/Read")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PlainLines, ini, false)->Name("Big40000/IniSections/PlainLines")->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_Reader, folder, kx::cfgFolder)->Name("Store1000/Folder/Reader")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPlg)->Name("Store1000/Folder/PlainPugixml")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reader, ini, kx::cfgIniFile)->Name("Store1000/Ini/Reader")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainIni)->Name("Store1000/Ini/PlainQSettings")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Reader, registry, kx::cfgRegistry)->Name("Store1000/Registry/Reader")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaderFreshHive)->Name("Store1000/Registry/ReaderFreshHive")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseHive)->Name("Store1000/Registry/ParseHive")->Unit(benchmark::kMillisecond);

