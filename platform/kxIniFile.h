#pragma once
/// \file
/// INI files with the profile rules: "[Section]" headers and "Key=Value" lines, sections and keys
/// compared ignoring case, sections listed in file order, values trimmed (and taken out of one pair
/// of surrounding quotes), lines starting with ";" or "#" are comments. Writing changes the value
/// in place, keeping every other line and comment, and replaces the file atomically: a failed
/// write (a full or read-only disk) raises EIniFileException naming the file and the system's
/// reason, and leaves both the file and this object as they were.
///
/// The format cannot quote names, so writing refuses (EIniFileException, nothing written) a
/// section name that holds "]" or a control character, and a key name that is blank,
/// holds "=" or a control character, or begins with "[", ";" or "#". Line breaks in values become
/// blanks. Files are read up to 64 MiB.

#include "kxSysUtils.h"

#include <QHash>
#include <QStringList>

namespace kx {

/// Raised when an INI file cannot be read or written, or a name cannot be written in the format.
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, EIniFileException, Exception)

/// An INI file read into memory. Reading answers from memory; every write changes the file at once
/// (see the file's description for the rules).
class KXPLATFORM_EXPORT TIniFile {
public:
    /// Reads the file when it exists (a missing file reads as empty). Raises EIniFileException when
    /// the file exists but cannot be read or is not text.
    explicit TIniFile(const QString &fileName);

    /// The file's name as given.
    const QString &FileName() const { return m_fileName; }
    /// Section names in file order.
    QStringList ReadSections() const;
    /// Key names of a section in file order.
    QStringList ReadSection(const QString &section) const;
    /// Whether the section exists (ignoring case).
    bool SectionExists(const QString &section) const;
    /// Whether the key exists in the section (both ignoring case).
    bool ValueExists(const QString &section, const QString &key) const;
    /// The value of a key; `def` when the section or key is missing.
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    /// The value as a 32-bit integer ("$" or "0x" for hexadecimal); `def` when it is missing or
    /// does not read as an integer.
    std::int32_t ReadInteger(const QString &section, const QString &key, std::int32_t def) const;
    /// Changes the value in place (or adds the key or section) and saves the file; refuses names
    /// the format cannot hold (EIniFileException, see kxIniFile.h).
    void WriteString(const QString &section, const QString &key, const QString &value);
    /// Writes the integer as decimal text, as WriteString.
    void WriteInteger(const QString &section, const QString &key, std::int32_t value);
    /// Removes a section with its keys and saves the file.
    void EraseSection(const QString &section);
    /// Removes a key and saves the file; nothing happens when it is missing.
    void DeleteKey(const QString &section, const QString &key);

private:
    struct Line {
        enum Kind { Other, Section, Entry } kind = Other;
        QString text;   // the line as read or written
        QString name;   // section or key name
        QString value;  // entry value, trimmed and unquoted
    };
    int FindSection(const QString &section) const;
    int FindEntry(int sectionLine, const QString &key) const;
    /// Writes the lines; on failure restores `before` and raises.
    void Save(const QList<Line> &before);
    static Line ParseLine(const QString &text);

    void Reindex();

    QString m_fileName;
    QList<Line> m_lines;
    QHash<QString, int> m_sections;  // case-folded section name -> line of its first header
};

} // namespace kx
