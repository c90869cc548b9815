// Safe locations as the platform sees them, without modules: paths the system resolves in more
// than one step (links, "..", relative names), paths that do not exist yet, the cache of one
// start-up, and a module file opened once and hashed.

#include "kxModule.h"
#include "kxSafeLocation.h"
#include "kxTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

using namespace kx;
using kxtest::TempFolder;

namespace {

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// A folder of ours below the test's temporary folder, 0755 whatever the umask.
QString Folder(const TempFolder &dir, const QString &name)
{
    const QString path = dir.File(name);
    EXPECT_TRUE(QDir().mkpath(path));
    EXPECT_EQ(::chmod(Native(path).constData(), 0755), 0);
    return path;
}

} // namespace

struct PathCase {
    const char *name;
    // Makes what the case needs below `root` and returns the path to check.
    std::function<QString(const TempFolder &root)> make;
    const char *problem;  // a part of the problem; "" when the path is safe
};

void PrintTo(const PathCase &c, std::ostream *os) { *os << c.name; }

class SafeLocationPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(SafeLocationPaths, AreCheckedAsTheSystemResolvesThem)
{
    TempFolder root;
    const QString path = GetParam().make(root);
    TSafeLocations caching;
    TSafeLocations::CachingScope scope(caching);
    // Without the cache, and twice with it: the second time the path's folder is known already.
    for (const QString &problem : {TSafeLocations().Check(path), caching.Check(path), caching.Check(path)}) {
        if (!*GetParam().problem)
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(GetParam().problem))) << problem.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(SafeLocations, SafeLocationPaths, ::testing::Values(
    PathCase{"TheTemporaryFolderOfTheSystem", [](const TempFolder &) { return QDir::tempPath() + "/x"; }, ""},
    PathCase{"ANameThatDoesNotExistYet", [](const TempFolder &root) { return root.File("a/b/c.bpl"); }, ""},
    PathCase{"ANameThatDoesNotExistInAnOpenFolder", [](const TempFolder &root) {
        const QString open = Folder(root, "open");
        ::chmod(Native(open).constData(), 0777);
        return open + "/missing.bpl";
    }, "is writable by every user"},
    PathCase{"DotDotBackOutOfAnOpenFolder", [](const TempFolder &root) {
        // A path that passes through a folder counts that folder, even where ".." leaves it again.
        const QString open = Folder(root, "open");
        ::chmod(Native(open).constData(), 0777);
        return open + "/../x.bpl";
    }, "is writable by every user"},
    PathCase{"DotDotOutOfALinkedFolder", [](const TempFolder &root) {
        // ".." after a link leads to the parent of the link's target, not of the link.
        Folder(root, "real/inner");
        const QString open = Folder(root, "real/open");
        ::chmod(Native(open).constData(), 0777);
        Folder(root, "safe");
        ::symlink(Native(root.File("real/inner")).constData(), Native(root.File("safe/link")).constData());
        return root.File("safe/link/../open/x.bpl");
    }, "real/open\" is writable by every user"},
    PathCase{"AFileEveryUserMayWrite", [](const TempFolder &root) {
        const QString file = Folder(root, "safe") + "/x.bpl";
        kxtest::WriteFile(file, "x");
        ::chmod(Native(file).constData(), 0666);
        return file;
    }, "x.bpl\" is writable by every user"},
    PathCase{"ALinkFromASafeFolderIntoAnOpenOne", [](const TempFolder &root) {
        const QString open = Folder(root, "open");
        ::chmod(Native(open).constData(), 0777);
        Folder(root, "safe");
        ::symlink("../open/x.bpl", Native(root.File("safe/x.bpl")).constData());
        return root.File("safe/x.bpl");
    }, "open\" is writable by every user"},
    PathCase{"ALoopOfLinks", [](const TempFolder &root) {
        ::symlink("b", Native(root.File("a")).constData());
        ::symlink("a", Native(root.File("b")).constData());
        return root.File("a/x.bpl");
    }, "is part of a loop of links"},
    PathCase{"ARelativeName", [](const TempFolder &) { return QStringLiteral("plugins/x.bpl"); }, ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SafeLocations, FoldersAreExaminedOnceWhileCaching)
{
    TempFolder root;
    const QString folder = Folder(root, "plugins");
    TSafeLocations locations;
    {
        TSafeLocations::CachingScope caching(locations);
        EXPECT_TRUE(locations.Check(folder + "/a.bpl").isEmpty());
        ::chmod(Native(folder).constData(), 0777);
        // What was found for the folder holds for the rest of this start-up.
        EXPECT_TRUE(locations.Check(folder + "/b.bpl").isEmpty());
    }
    // The next start-up looks again.
    EXPECT_TRUE(locations.Check(folder + "/b.bpl").contains("is writable by every user"));
}

// The quick verdict and the one that names the reason agree, for files and folders alike.
TEST(SafeLocations, TheQuickVerdictAgreesWithTheReason)
{
    const unsigned me = ::geteuid();
    for (const unsigned owner : {0u, me, 65534u}) {
        for (const unsigned mode : {S_IFREG | 0644u, S_IFREG | 0664u, S_IFREG | 0646u, S_IFDIR | 0755u,
                                    S_IFDIR | 0775u, S_IFDIR | 0777u, S_IFDIR | 01777u, S_IFREG | 01777u}) {
            EXPECT_EQ(TSafeLocations::IsSafeStatus(owner, mode),
                      TSafeLocations::StatusProblem(QStringLiteral("x"), owner, 0, mode).isEmpty())
                << "owner " << owner << " mode " << std::oct << mode;
        }
    }
}

TEST(SafeLocations, AnOpenedFileIsJudgedByWhatWasOpened)
{
    TempFolder root;
    const QString file = root.File("m.bpl");
    kxtest::WriteFile(file, "module");
    ::chmod(Native(file).constData(), 0644);
    TModuleFile opened(file);
    EXPECT_TRUE(opened.StatusProblem().isEmpty());
    // The file at the path afterwards does not change what was opened.
    ASSERT_TRUE(QFile::remove(file));
    kxtest::WriteFile(file, "another");
    ::chmod(Native(file).constData(), 0666);
    EXPECT_TRUE(opened.StatusProblem().isEmpty());
    EXPECT_TRUE(TModuleFile(file).StatusProblem().contains("is writable by every user"));
}

TEST(ModuleFile, HashesTheWholeFileAsSha256sumDoes)
{
    TempFolder root;
    // Larger than one read, and not a multiple of it.
    QByteArray content;
    for (int i = 0; i < 700000; ++i)
        content.append(char(i * 31 % 251));
    const QString file = root.File("big.bpl");
    kxtest::WriteFile(file, content);
    QProcess sum;
    sum.start(QStringLiteral("sha256sum"), {file});
    ASSERT_TRUE(sum.waitForFinished(30000));
    const QByteArray expected = sum.readAllStandardOutput().left(64);
    ASSERT_EQ(expected.size(), 64);
    QString error;
    EXPECT_EQ(TModuleFile(file).Sha256(error).toHex(), expected);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(TModuleFile(root.File("missing.bpl")).Sha256(error).isEmpty());
    EXPECT_TRUE(error.contains("missing.bpl")) << error.toStdString();
}
