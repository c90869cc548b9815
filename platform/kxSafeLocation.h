#pragma once
/// \file
/// Safe locations: whether a file the library is about to read code or settings from could have
/// been put there, or changed, by another user of the machine.

#include "kxPlatformExport.h"

#include <QByteArray>
#include <QHash>
#include <QString>

namespace kx {

/// Checks that a file lies in a safe location: the file and every folder above it are owned by
/// the effective user or by root, and neither its group nor others may write to them. A folder
/// with the sticky bit (such as /tmp) may be writable by others, since only an entry's owner can
/// remove or replace that entry. Symbolic links are followed as the system follows them: a link
/// must be owned by the user or root, and the folders of its target are checked as well. A path
/// that passes through a folder counts that folder, even where ".." leaves it again.
///
/// A part of the path that does not exist ends the check without a problem: nothing is there to
/// read, and only someone who may write to the (safe) folder above could put something there.
///
/// While caching is on (BeginCaching), what was found for each folder is kept, so that the
/// folders shared by many files are examined once; a host turns it on for one start-up.
class KXPLATFORM_EXPORT TSafeLocations {
public:
    /// Why `aFileName` is not in a safe location, naming the part at fault, for example
    /// `folder "/srv/plugins" is writable by every user`; empty when it is safe. A relative name
    /// is taken from the current folder.
    QString Check(const QString &aFileName);
    /// Why a file or folder with this owner, group and mode (as `stat` gives them; for a file
    /// already open, `fstat`) is not safe to read, naming it `aWhat` (for example
    /// `file "/p/a.bpl"`); empty when it is. The folders above are not looked at.
    static QString StatusProblem(const QString &aWhat, unsigned aOwner, unsigned aGroup, unsigned aMode);
    /// Whether StatusProblem finds nothing wrong with this owner and mode (without naming anything).
    static bool IsSafeStatus(unsigned aOwner, unsigned aMode);

    /// Turns caching on (calls nest); the cache is emptied when the last EndCaching turns it off.
    void BeginCaching() { ++m_caching; }
    /// Ends one BeginCaching.
    void EndCaching();

    /// Keeps caching on while it lives.
    class CachingScope {
    public:
        /// Begins caching on `locations`.
        explicit CachingScope(TSafeLocations &locations) : m_locations(locations) { m_locations.BeginCaching(); }
        ~CachingScope() { m_locations.EndCaching(); }
        CachingScope(const CachingScope &) = delete;
        CachingScope &operator=(const CachingScope &) = delete;

    private:
        TSafeLocations &m_locations;
    };

private:
    int m_caching = 0;
    QHash<QByteArray, QString> m_folders;  // real folder path -> its problem (empty: safe)
};

} // namespace kx
