// Files: saving replaces a file only when everything was written; loading refuses what is not a
// document of ours without touching the current one.

#include "xsFixtures.h"

#include "kxTestSupport.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/resource.h>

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
