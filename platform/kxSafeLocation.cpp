#include "kxSafeLocation.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <deque>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {

namespace {

// More links than this in one path is a loop (the system's own limit).
constexpr int kMaxLinks = 40;

QString UserName(uid_t uid)
{
    if (const passwd *pw = ::getpwuid(uid))
        return QStringLiteral("%1 (uid %2)").arg(QString::fromLocal8Bit(pw->pw_name)).arg(uid);
    return QStringLiteral("uid %1").arg(uid);
}

QString GroupName(gid_t gid)
{
    if (const group *gr = ::getgrgid(gid))
        return QStringLiteral("%1 (gid %2)").arg(QString::fromLocal8Bit(gr->gr_name)).arg(gid);
    return QStringLiteral("gid %1").arg(gid);
}

QString Named(const char *kind, const QByteArray &path)
{
    return QStringLiteral("%1 \"%2\"").arg(QLatin1String(kind), QFile::decodeName(path));
}

QString OwnerProblem(const QString &what, uid_t owner)
{
    if (owner == ::geteuid() || owner == 0)
        return QString();
    return QStringLiteral("%1 is owned by %2, not by this user or root").arg(what, UserName(owner));
}

QString ModeProblem(const QString &what, mode_t mode, gid_t group)
{
    // In a sticky folder only an entry's owner may remove or rename it: what others may write
    // there are entries of their own, and those fail the owner check.
    if (S_ISDIR(mode) && (mode & S_ISVTX))
        return QString();
    if (mode & S_IWOTH)
        return QStringLiteral("%1 is writable by every user").arg(what);
    if (mode & S_IWGRP)
        return QStringLiteral("%1 is writable by its group %2").arg(what, GroupName(group));
    return QString();
}

// The name of the entry is made only for a problem (this runs for every file checked).
QString Problem(const char *kind, const QByteArray &path, const struct stat &st)
{
    if (TSafeLocations::IsSafeStatus(st.st_uid, st.st_mode))
        return QString();
    return TSafeLocations::StatusProblem(Named(kind, path), st.st_uid, st.st_gid, st.st_mode);
}

std::deque<QByteArray> Components(const QByteArray &path)
{
    std::deque<QByteArray> parts;
    for (const QByteArray &part : path.split('/'))
        if (!part.isEmpty() && part != ".")
            parts.push_back(part);
    return parts;
}

// Whether an absolute path names each folder once, as it is: no empty, "." or ".." names, and no
// trailing "/".
bool Plain(const QByteArray &path)
{
    return !path.endsWith('/') && !path.contains("//") && !path.contains("/./") && !path.contains("/../") &&
           !path.endsWith("/.") && !path.endsWith("/..");
}

QByteArray Parent(const QByteArray &folder)
{
    const qsizetype slash = folder.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : folder.left(slash);
}

QByteArray Child(const QByteArray &folder, const QByteArray &name)
{
    return folder == "/" ? '/' + name : folder + '/' + name;
}

} // namespace

bool TSafeLocations::IsSafeStatus(unsigned aOwner, unsigned aMode)
{
    const auto mode = mode_t(aMode);
    const bool stickyFolder = S_ISDIR(mode) && (mode & S_ISVTX);
    return (aOwner == 0 || uid_t(aOwner) == ::geteuid()) && (stickyFolder || !(mode & (S_IWGRP | S_IWOTH)));
}

QString TSafeLocations::StatusProblem(const QString &aWhat, unsigned aOwner, unsigned aGroup, unsigned aMode)
{
    QString problem = OwnerProblem(aWhat, uid_t(aOwner));
    if (problem.isEmpty())
        problem = ModeProblem(aWhat, mode_t(aMode), gid_t(aGroup));
    return problem;
}

void TSafeLocations::EndCaching()
{
    if (m_caching > 0 && --m_caching == 0)
        m_folders.clear();
}

QString TSafeLocations::Check(const QString &aFileName)
{
    QByteArray path = QFile::encodeName(aFileName);
    if (!path.startsWith('/'))
        path = QFile::encodeName(QDir::currentPath()) + '/' + path;
    // The path is walked as the system resolves it: one name at a time from the root, a link's
    // target taking its place among the names still to go.
    std::deque<QByteArray> pending;
    QByteArray folder("/");  // the real folder reached so far, checked already
    // A plain path whose folder was reached before in this start-up (its name is then a real
    // folder, checked with every folder above it) leaves only its last name to look at.
    if (m_caching > 0 && Plain(path)) {
        const qsizetype slash = path.lastIndexOf('/');
        const auto it = m_folders.constFind(slash == 0 ? QByteArray("/") : path.left(slash));
        if (it != m_folders.constEnd()) {
            if (!it->isEmpty())
                return *it;
            folder = it.key();
            pending.push_back(path.mid(slash + 1));
        }
    }
    if (pending.empty())
        pending = Components(path);
    const auto checkFolder = [&](const QByteArray &real, const struct stat *known) -> QString {
        if (m_caching > 0) {
            const auto it = m_folders.constFind(real);
            if (it != m_folders.constEnd())
                return *it;
        }
        struct stat st {};
        if (!known) {
            if (::lstat(real.constData(), &st) != 0)
                return Named("folder", real) + QStringLiteral(" cannot be examined: ") + qt_error_string(errno);
            known = &st;
        }
        const QString problem = Problem("folder", real, *known);
        if (m_caching > 0)
            m_folders.insert(real, problem);
        return problem;
    };
    if (QString problem = checkFolder(folder, nullptr); !problem.isEmpty())
        return problem;
    int links = 0;
    while (!pending.empty()) {
        const QByteArray name = pending.front();
        pending.pop_front();
        if (name == "..") {
            folder = Parent(folder);
            continue;
        }
        const QByteArray next = Child(folder, name);
        const bool last = pending.empty();
        if (!last && m_caching > 0) {
            const auto it = m_folders.constFind(next);
            if (it != m_folders.constEnd()) {
                if (!it->isEmpty())
                    return *it;
                folder = next;
                continue;
            }
        }
        struct stat st {};
        if (::lstat(next.constData(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return QString();  // nothing there to read
            return Named(last ? "file" : "folder", next) + QStringLiteral(" cannot be examined: ") +
                   qt_error_string(errno);
        }
        if (S_ISLNK(st.st_mode)) {
            if (QString problem = OwnerProblem(Named("link", next), st.st_uid); !problem.isEmpty())
                return problem;
            if (++links > kMaxLinks)
                return Named("link", next) + QStringLiteral(" is part of a loop of links");
            QByteArray target(qsizetype(st.st_size > 0 && st.st_size < PATH_MAX ? st.st_size : PATH_MAX), '\0');
            const ssize_t length = ::readlink(next.constData(), target.data(), size_t(target.size()));
            if (length < 0)
                return Named("link", next) + QStringLiteral(" cannot be read: ") + qt_error_string(errno);
            target.truncate(length);
            if (target.startsWith('/'))
                folder = "/";
            std::deque<QByteArray> parts = Components(target);
            pending.insert(pending.begin(), parts.begin(), parts.end());
            if (target.startsWith('/'))
                if (QString problem = checkFolder(folder, nullptr); !problem.isEmpty())
                    return problem;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (QString problem = checkFolder(next, &st); !problem.isEmpty())
                return problem;
            folder = next;
            continue;
        }
        if (!last)
            return QString();  // a file in the middle of the path: nothing there to read
        return Problem("file", next, st);
    }
    return QString();
}

} // namespace kx
