// Files: saving replaces a file only when everything was written, and only a regular file;
// loading reads only regular files and refuses what is not a document of ours without touching
// the current one.

#include "xsFixtures.h"

#include "kxFaultyFolder.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace kx;
using xstest::TSample;

namespace {

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lets no file of the process grow beyond `bytes` while it lives, like a disk that is full.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

TEST(XMLFiles, SaveAndLoadAFile)
{
    kxtest::TempFolder folder;
    const QString file = folder.File(QStringLiteral("settings.xml"));
    TSample out;
    out.SetName(QStringLiteral("S"));
    out.SetCaption(QStringLiteral("saved"));
    TXMLSerializer writer;
    int saved = 0;
    writer.OnXMLSave = [&](QObject *sender) {
        EXPECT_EQ(sender, &writer);
        ++saved;
    };
    writer.SaveObject(&out);
    ASSERT_TRUE(writer.SaveToFile(file));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(writer.LastSaveError(), QString());

    TXMLSerializer reader;
    int loaded = 0;
    reader.OnXMLLoad = [&](QObject *) { ++loaded; };
    EXPECT_FALSE(reader.LoadFromFile(folder.File(QStringLiteral("missing.xml"))));
    EXPECT_EQ(loaded, 0);
    ASSERT_TRUE(reader.LoadFromFile(file));
    EXPECT_EQ(loaded, 1);
    TSample in;
    in.SetName(QStringLiteral("S"));
    reader.LoadObject(&in);
    EXPECT_EQ(in.Caption(), QStringLiteral("saved"));
}

TEST(XMLFiles, AFailedSaveLeavesTheOldFile)
{
    kxtest::TempFolder folder;
    const QString file = folder.File(QStringLiteral("settings.xml"));
    kxtest::WriteFile(file, "old content");
    TSample sample;
    sample.SetName(QStringLiteral("S"));
    sample.SetCaption(QString(20000, QLatin1Char('x')));
    TXMLSerializer s;
    int saved = 0;
    s.OnXMLSave = [&](QObject *) { ++saved; };
    s.SaveObject(&sample);
    {
        FileSizeLimit full(4096);
        EXPECT_FALSE(s.SaveToFile(file));
    }
    EXPECT_EQ(ReadFile(file), QByteArray("old content"));
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files), QStringList({"settings.xml"}));  // no temporary left
    EXPECT_FALSE(s.SaveToFile(QStringLiteral("/proc/kxTest/settings.xml")));  // a read-only file system
    EXPECT_FALSE(s.SaveToFile(folder.Path()));                               // a folder
    EXPECT_EQ(saved, 0);
    // Text XML cannot hold fails the same way.
    sample.SetCaption(QStringLiteral("\x1b[0m"));
    EXPECT_THROW(s.SaveObject(&sample), EXSSerializationException);
    EXPECT_EQ(ReadFile(file), QByteArray("old content"));
}

TEST(XMLFiles, FilesThatAreNotDocumentsAreRefused)
{
    kxtest::TempFolder folder;
    TXMLSerializer s;
    TSample sample;
    sample.SetName(QStringLiteral("S"));
    s.SaveObject(&sample);
    const QString before = s.XMLString();

    const QString binary = folder.File(QStringLiteral("image.xml"));
    kxtest::WriteFile(binary, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    EXPECT_THROW(s.LoadFromFile(binary), EXSSerializationException);

    const QString huge = folder.File(QStringLiteral("huge.xml"));
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(qint64(1) << 30));  // sparse: takes no room
    f.close();
    EXPECT_EQ(kxtest::MessageOf<EXSSerializationException>([&] { s.LoadFromFile(huge); }),
              QStringLiteral("The XML document has 16777217 bytes, more than the limit of 16777216"));
    EXPECT_EQ(s.XMLString(), before);
}

// ---- targets that are not regular files -------------------------------------------------------------

namespace {

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// The type bits of what stands at `path` (the link itself for a link), 0 when nothing does.
mode_t TypeAt(const QString &path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Something other than a regular file placed at a path; `make` returns why it cannot be made here,
// or an empty text. `missing`: loading takes it for a file that does not exist.
struct SpecialFile {
    const char *name;
    std::function<QString(const QString &path, const QString &folder)> make;
    bool missing = false;
};

// The device that refuses every write with "No space left on device", as a node of our own: code
// that replaced a device must not get at one of the system's. Only root makes device nodes.
QString MakeFullDevice(const QString &path)
{
    if (::geteuid() != 0)
        return QStringLiteral("only root makes device nodes");
    return ::mknod(Native(path).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0 ? QString()
                                                                               : QStringLiteral("no device node");
}

const SpecialFile kSpecialFiles[] = {
    {"Fifo", [](const QString &path, const QString &) {
         return ::mkfifo(Native(path).constData(), 0644) == 0 ? QString() : QStringLiteral("no FIFO");
     }},
    {"Device", [](const QString &path, const QString &) { return MakeFullDevice(path); }},
    // Without root the system's device is safe: nobody else may replace it.
    {"LinkToADevice", [](const QString &path, const QString &folder) {
         QString device = QStringLiteral("/dev/full");
         if (::geteuid() == 0) {
             device = folder + QStringLiteral("full");
             const QString unusable = MakeFullDevice(device);
             if (!unusable.isEmpty())
                 return unusable;
         }
         return ::symlink(Native(device).constData(), Native(path).constData()) == 0 ? QString()
                                                                                    : QStringLiteral("no link");
     }},
    {"DanglingLink", [](const QString &path, const QString &folder) {
         return ::symlink(Native(folder + QStringLiteral("missing.xml")).constData(), Native(path).constData()) == 0
                    ? QString()
                    : QStringLiteral("no link");
     }, true},
    {"Folder", [](const QString &path, const QString &) {
         return QDir().mkdir(path) ? QString() : QStringLiteral("no folder");
     }, true},
};

void PrintTo(const SpecialFile &file, std::ostream *os)
{
    *os << file.name;
}

class SpecialTarget : public ::testing::TestWithParam<SpecialFile> {
protected:
    void SetUp() override
    {
        path = folder.File(QStringLiteral("settings.xml"));
        const QString unusable = GetParam().make(path, folder.Path());
        if (!unusable.isEmpty())
            GTEST_SKIP() << unusable.toStdString();
        type = TypeAt(path);
        entries = Entries();
    }
    QStringList Entries() const
    {
        return QDir(folder.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    kxtest::TempFolder folder;
    QString path;
    mode_t type = 0;
    QStringList entries;
};

} // namespace

TEST_P(SpecialTarget, SaveRefusesItBeforeWritingAnything)
{
    TSample sample;
    sample.SetName(QStringLiteral("S"));
    TXMLSerializer s;
    int saved = 0;
    s.OnXMLSave = [&](QObject *) { ++saved; };
    s.SaveObject(&sample);
    // Run aside: a writer that opened a FIFO would wait for a reader.
    auto save = std::async(std::launch::async, [&] { return s.SaveToFile(path); });
    if (save.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "SaveToFile blocked";
        ::close(::open(Native(path).constData(), O_RDONLY | O_NONBLOCK));
    }
    EXPECT_FALSE(save.get());
    EXPECT_TRUE(s.LastSaveError().startsWith(QStringLiteral("Cannot write %1: ").arg(path))) << s.LastSaveError().toStdString();
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(TypeAt(path), type);
    EXPECT_EQ(Entries(), entries);  // nothing new, nothing left behind
}

TEST_P(SpecialTarget, LoadRefusesItWithoutWaiting)
{
    TXMLSerializer s;
    TSample sample;
    sample.SetName(QStringLiteral("S"));
    s.SaveObject(&sample);
    const QString before = s.XMLString();
    int loaded = 0;
    s.OnXMLLoad = [&](QObject *) { ++loaded; };
    // Run aside: a reader that opened a FIFO would wait for a writer.
    auto load = std::async(std::launch::async, [&] {
        try {
            return s.LoadFromFile(path) ? QStringLiteral("(loaded)") : QStringLiteral("(no file)");
        } catch (const EXSSerializationException &e) {
            return e.Message();
        }
    });
    if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "LoadFromFile blocked";
        ::close(::open(Native(path).constData(), O_WRONLY | O_NONBLOCK));
    }
    const QString message = load.get();
    if (GetParam().missing) {
        EXPECT_EQ(message, QStringLiteral("(no file)"));
    } else {
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QLatin1String("not a regular file"))) << message.toStdString();
    }
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(s.XMLString(), before);
    EXPECT_EQ(TypeAt(path), type);
}

INSTANTIATE_TEST_SUITE_P(XMLFiles, SpecialTarget, ::testing::ValuesIn(kSpecialFiles),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- full and read-only disks -----------------------------------------------------------------------

class SaveOnAFailingDisk : public ::testing::TestWithParam<kxtest::DiskFault> {};

TEST_P(SaveOnAFailingDisk, ReturnsFalseAndKeepsTheOldFile)
{
    kxtest::FaultyFolder disk(GetParam());
    if (!disk.Unusable().isEmpty())
        GTEST_SKIP() << disk.Unusable().toStdString();
    const QString file = disk.Path() + QStringLiteral("settings.xml");
    TSample sample;
    sample.SetName(QStringLiteral("S"));
    TXMLSerializer s;
    s.SaveObject(&sample);
    ASSERT_TRUE(s.SaveToFile(file));
    const QByteArray old = ReadFile(file);
    disk.Break();

    sample.SetCaption(QString(20000, QLatin1Char('x')));
    s.SaveObject(&sample);
    s.OnXMLSave = [](QObject *) { throw std::runtime_error("OnXMLSave raised"); };
    const QString message = disk.RunFailingWrite([&] {
        if (!s.SaveToFile(file))
            throw std::runtime_error(s.LastSaveError().toStdString());
    });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot write %1: ").arg(file))) << message.toStdString();
    EXPECT_TRUE(kxtest::FaultyFolder::EndsWithDiskFailure(message)) << message.toStdString();
    EXPECT_EQ(ReadFile(file), old);
    EXPECT_EQ(disk.HiddenFiles(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(XMLFiles, SaveOnAFailingDisk,
                         ::testing::Values(kxtest::DiskFault::Full, kxtest::DiskFault::ReadOnly),
                         [](const auto &info) {
                             return std::string(info.param == kxtest::DiskFault::Full ? "FullDisk" : "ReadOnlyDisk");
                         });
