// Reading a store of 1,000 entries of each kind through the manager's store reader (list only),
// against a plain read of the same files: pugixml on the .plg files, QSettings on the INI file and
// a line-by-line read of the registry hive file. Then big files, to show that reading and writing
// stay linear: 40,000 values in one registry key and 40,000 INI sections, each read whole (and
// one value written into the big key), against a plain line-by-line read of the same file.

#include "kxIniFile.h"
#include "kxPluginManager.h"
#include "kxPluginSettings.h"
#include "kxRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

namespace {

constexpr int kEntries = 1000;

struct Stores {
    QTemporaryDir dir;
    QString folder, ini, hive;
    Stores()
    {
        folder = dir.path() + QStringLiteral("/plugins/");
        QDir().mkpath(folder);
        qputenv("KX_REGISTRY_DIR", (dir.path() + QStringLiteral("/registry")).toUtf8());
        QString iniText;
        QString regText = QStringLiteral("Windows Registry Editor Version 5.00\n\n");
        for (int i = 0; i < kEntries; ++i) {
            const QString name = QStringLiteral("Plugin%1").arg(i, 4, 10, QLatin1Char('0'));
            QFile module(folder + name + QStringLiteral(".bpl"));
            module.open(QIODevice::WriteOnly);
            kx::kxSavePluginSettings(kx::ptPackage, folder, name + QStringLiteral(".bpl"), QStringLiteral("T") + name,
                                     QStringLiteral("Plugin number %1").arg(i), QStringLiteral("{ID-%1}").arg(i),
                                     QStringLiteral("bench"), QStringLiteral("bench"), QStringLiteral("1.%1").arg(i),
                                     true, false);
            iniText += QStringLiteral("[PLUGIN.%1]\nFileName=%1.bpl\nPluginType=bpl\nDescription=Plugin number %2\n"
                                      "Author=bench\nVersion=1.%2\nEnabled=1\nMandatory=0\n\n").arg(name).arg(i);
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
        regFile.open(QIODevice::WriteOnly);
        regFile.write(regText.toUtf8());
    }
};

Stores &TheStores()
{
    static Stores stores;
    return stores;
}

void BM_Reader(benchmark::State &state, kx::TkxConfigType type)
{
    Stores &s = TheStores();
    kx::TkxPluginManager manager;
    manager.PluginInitSettings()->SetDefaultPluginLocation(s.folder);
    const QString location = type == kx::cfgFolder ? s.folder + QStringLiteral("*.bpl")
                             : type == kx::cfgIniFile ? s.ini
                                                      : QStringLiteral("HKEY_CURRENT_USER\\Software\\Bench\\Plugins");
    for (auto _ : state) {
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
            read += ini.value(QStringLiteral("Enabled")).toInt() + ini.value(QStringLiteral("FileName")).toString().size();
            ini.endGroup();
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_PlainRegFile(benchmark::State &state)
{
    Stores &s = TheStores();
    for (auto _ : state) {
        QFile f(s.hive);
        f.open(QIODevice::ReadOnly);
        int keys = 0;
        for (const QByteArray &line : f.readAll().split('\n'))
            keys += line.startsWith('[');
        benchmark::DoNotOptimize(keys);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

constexpr int kMany = 40000;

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
    qputenv("KX_REGISTRY_DIR", s.registryDir.toUtf8());
    const QByteArray content = BigStores::Read(s.hive);
    for (auto _ : state) {
        state.PauseTiming();
        BigStores::Write(s.hive, content);
        state.ResumeTiming();
        kx::TRegistry reg;
        reg.OpenKeyReadOnly(QStringLiteral("Software\\Big"));
        qsizetype total = 0;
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
    reg.OpenKey(QStringLiteral("Software\\Big"), false);
    int i = 0;
    for (auto _ : state)
        reg.WriteInteger(QStringLiteral("Counter"), ++i);
}

void BM_BigIniRead(benchmark::State &state)
{
    BigStores &s = TheBigStores();
    for (auto _ : state) {
        const kx::TIniFile ini(s.ini);
        qsizetype total = 0;
        for (const QString &section : ini.ReadSections())
            total += ini.ReadString(section, QStringLiteral("FileName"), QString()).size();
        if (total == 0)
            state.SkipWithError("nothing read");
    }
    state.SetItemsProcessed(state.iterations() * kMany);
}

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
BENCHMARK(BM_PlainRegFile)->Name("Store1000/Registry/PlainFileRead")->Unit(benchmark::kMillisecond);

