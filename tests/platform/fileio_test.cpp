// Whole-file reading and atomic replacing: what stands at the path when it is not a regular file
// of ours (devices, FIFOs, links, folders), and temporary files that writers killed mid-write left
// behind.

#include "kxFileIO.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kx;
using kxtest::TempFolder;

namespace {

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

QByteArray ReadAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList HiddenFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Something planted at `path` that is not a regular file; `victim` is a regular file elsewhere
// whose content must survive. Returns why it cannot be planted here, or nothing.
using Plant = QString (*)(const QString &path, const QString &victim);

struct PlantCase {
    const char *name;
    Plant plant;
    const char *replaceReason;  // what ReplaceFileContents answers
    const char *readReason;     // what ReadFileContents answers (following links)
};

QString Link(const QString &to, const QString &path)
{
    return ::symlink(Native(to).constData(), Native(path).constData()) == 0 ? QString() : QStringLiteral("no symlink");
}

// A node of the device that is always full, as a mistyped or hostile setting could name.
QString FullDevice(const QString &path)
{
    return ::mknod(Native(path).constData(), S_IFCHR | 0666, makedev(1, 7)) == 0
               ? QString()
               : QStringLiteral("cannot create a device node without the right to");
}

const PlantCase kPlants[] = {
    {"Device", [](const QString &path, const QString &) { return FullDevice(path); }, "not a regular file",
     "not a regular file"},
    // As root, a link to a node of the test's own: a fault here must not replace the system's.
    {"LinkToDevice",
     [](const QString &path, const QString &victim) {
         QString device = QStringLiteral("/dev/full");
         if (::geteuid() == 0) {
             device = victim + QStringLiteral(".full");
             const QString unusable = FullDevice(device);
             if (!unusable.isEmpty())
                 return unusable;
         }
         return Link(device, path);
     },
     "not a regular file", "not a regular file"},
    {"Fifo",
     [](const QString &path, const QString &) {
         return ::mkfifo(Native(path).constData(), 0600) == 0 ? QString() : QStringLiteral("no FIFO");
     },
     "not a regular file", "not a regular file"},
    {"LinkToFifo",
     [](const QString &path, const QString &victim) {
         const QString fifo = victim + QStringLiteral(".fifo");
         if (::mkfifo(Native(fifo).constData(), 0600) != 0)
             return QStringLiteral("no FIFO");
         return Link(fifo, path);
     },
     "not a regular file", "not a regular file"},
    {"DanglingLink",
     [](const QString &path, const QString &victim) { return Link(victim + QStringLiteral(".absent"), path); },
     "a symbolic link to a missing file", "No such file or directory"},
    {"Folder",
     [](const QString &path, const QString &) {
         return QDir().mkdir(path) ? QString() : QStringLiteral("no folder");
     },
     "not a regular file", "file to open is a directory"},
};

void PrintTo(const PlantCase &c, std::ostream *os) { *os << c.name; }

class PlantedAtThePath : public ::testing::TestWithParam<PlantCase> {};

} // namespace


// Nothing is written through what stands at the path, no read waits for a FIFO's writer, and the
// reason says what was found.
TEST_P(PlantedAtThePath, IsNeitherReplacedNorReadNorWaitedFor)
{
    TempFolder dir;
    const QString path = dir.File(QStringLiteral("settings.ini"));
    const QString victim = dir.File(QStringLiteral("victim/keep.txt"));
    kxtest::WriteFile(victim, "precious");
    const QString unusable = GetParam().plant(path, victim);
    if (!unusable.isEmpty())
        GTEST_SKIP() << unusable.toStdString();
    struct stat before {};
    ASSERT_EQ(::lstat(Native(path).constData(), &before), 0);

    EXPECT_EQ(ReplaceFileContents(path, "new"), QLatin1String(GetParam().replaceReason));
    QByteArray bytes = "old";
    EXPECT_EQ(ReadFileContents(path, 1024, bytes), QLatin1String(GetParam().readReason));
    EXPECT_TRUE(bytes.isEmpty());
    // Without following links, a link is refused as such.
    const bool isLink = S_ISLNK(before.st_mode);
    EXPECT_EQ(ReplaceFileContents(path, "new", FileOption::NoFollow) == QLatin1String("a symbolic link"), isLink);
    EXPECT_EQ(ReadFileContents(path, 1024, bytes, FileOption::NoFollow) == QLatin1String("a symbolic link"), isLink);

    struct stat after {};
    ASSERT_EQ(::lstat(Native(path).constData(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(ReadAll(victim), "precious");
    EXPECT_FALSE(QFileInfo::exists(victim + QStringLiteral(".absent")));
    EXPECT_EQ(HiddenFiles(dir.Path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(FileIO, PlantedAtThePath, ::testing::ValuesIn(kPlants),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(FileIO, ALinkToARegularFileReplacesTheFileItPointsTo)
{
    TempFolder dir;
    const QString target = dir.File(QStringLiteral("real.ini"));
    const QString link = dir.File(QStringLiteral("link.ini"));
    kxtest::WriteFile(target, "old");
    ASSERT_EQ(::symlink(Native(target).constData(), Native(link).constData()), 0);
    EXPECT_EQ(ReplaceFileContents(link, "new"), QString());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), "new");
}

// ---- temporaries left behind ------------------------------------------------------------------

// A writer holds its temporary file locked; the next write of the same file removes those that no
// live writer holds, and nothing else.
TEST(FileIO, StaleTemporariesOfTheSameFileAreRemovedOnTheNextWrite)
{
    TempFolder dir;
    const QString file = dir.File(QStringLiteral("app.ini"));
    kxtest::WriteFile(file, "old");
    const QStringList stale = {QStringLiteral(".app.ini.kxsave-AbC123"), QStringLiteral(".app.ini.kxsave-zzzzzz")};
    const QStringList others = {QStringLiteral(".app.ini.kxsave-held00"),  // a live writer's
                                QStringLiteral(".app.ini.backup"),          // the user's
                                QStringLiteral(".app.ini.kxsave-toolong1"), QStringLiteral(".other.ini.kxsave-AbC123"),
                                QStringLiteral(".app.ini.kxsave-ab.c12")};
    for (const QString &name : stale + others)
        kxtest::WriteFile(dir.File(name), "partial");
    const int held = ::open(Native(dir.File(others[0])).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    EXPECT_EQ(ReplaceFileContents(file, "new"), QString());
    ::close(held);
    EXPECT_EQ(ReadAll(file), "new");
    QStringList expected = others;
    expected.sort();
    EXPECT_EQ(HiddenFiles(dir.Path()), expected);
}

// A writer killed while it writes leaves its temporary file; the next writer takes it away.
TEST(FileIO, AWriterKilledMidWriteLeavesNothingForGood)
{
    TempFolder dir;
    const QString file = dir.File(QStringLiteral("hive.reg"));
    kxtest::WriteFile(file, "old");
    const QByteArray big(16 << 20, 'x');  // long enough to be caught in the middle
    // The kill may land between two writes, when no temporary exists: then try again.
    for (int attempt = 0; attempt < 20 && HiddenFiles(dir.Path()).isEmpty(); ++attempt) {
        const pid_t child = ::fork();
        if (child == 0) {
            for (;;)
                ReplaceFileContents(file, big, FileOption::NoSync);
        }
        ASSERT_GT(child, 0);
        ASSERT_TRUE(kxtest::WaitUntil([&] { return !HiddenFiles(dir.Path()).isEmpty(); }));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ASSERT_FALSE(HiddenFiles(dir.Path()).isEmpty());  // the killed writer's temporary

    EXPECT_EQ(ReplaceFileContents(file, "new"), QString());
    EXPECT_EQ(ReadAll(file), "new");
    EXPECT_EQ(HiddenFiles(dir.Path()), QStringList());
}
