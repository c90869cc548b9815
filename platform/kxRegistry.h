#pragma once
/// \file
/// A registry with the Windows model on Linux: hives HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, keys
/// and typed values (string, 32-bit integer). Each hive is one text file in the ".reg" format:
///
/// \verbatim
/// Windows Registry Editor Version 5.00
///
/// [HKEY_CURRENT_USER\Software\MyApp\Plugins\PLUGIN.Tool]
/// "FileName"="/opt/myapp/plugins/Tool.bpl"
/// "Enabled"=dword:00000001
/// \endverbatim
///
/// The folder of the hive files is $KX_REGISTRY_DIR when set (both hives there), else
/// $XDG_CONFIG_HOME (or ~/.config)/kxPluginHost for HKEY_CURRENT_USER and /etc/kxPluginHost for
/// HKEY_LOCAL_MACHINE. Key paths use backslashes as in Windows and compare ignoring case. Every change is
/// written at once: under an exclusive lock on "<hive>.lock" the file is read again (so changes of
/// other processes are kept), changed, and replaced atomically: a failed write (a full or
/// read-only disk) raises ERegistryException naming the file and the system's reason, and leaves
/// the old file as it was. A damaged hive file raises ERegistryException naming the file and line,
/// and is never overwritten.
///
/// Limits, as in Windows: keys at most 512 levels below the root key, key names of at most 255
/// characters without control characters (a key name is written unquoted), value names of at
/// most 16,383 characters (quoted and escaped, so any character is kept). Every key line repeats
/// the key's whole path, so that path is limited to 4,096 characters, and a hive file to 64 MiB. Creating a key or writing a value beyond them raises ERegistryException before anything
/// is written; a hive file beyond them reads as damaged.

#include "kxSysUtils.h"

#include <QStringList>

#include <memory>

namespace kx {

/// Raised when a hive file is damaged or cannot be written, when a key or value breaks the limits,
/// and when a value is read as the wrong kind or written without an open writable key.
KX_DECLARE_EXCEPTION(KXPLATFORM_EXPORT, ERegistryException, Exception)

/// A root key.
enum class HKEY : std::uint32_t { HKEY_CURRENT_USER = 0x80000001u, HKEY_LOCAL_MACHINE = 0x80000002u };
/// The current user's hive.
inline constexpr HKEY HKEY_CURRENT_USER = HKEY::HKEY_CURRENT_USER;
/// The machine-wide hive.
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY::HKEY_LOCAL_MACHINE;

/// Kinds of registry values: rdUnknown (no such value), rdString (text) and rdInteger (a 32-bit
/// integer, "dword" in the hive file).
enum TRegDataType { rdUnknown, rdString, rdInteger };

/// Access to one key at a time below a root key, as the platform's registry class offers it.
class KXPLATFORM_EXPORT TRegistry {
public:
    /// A registry object on `root` with no key open.
    explicit TRegistry(HKEY root = HKEY_CURRENT_USER);
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    /// The root key that key paths start from.
    HKEY RootKey() const { return m_root; }
    /// Changes the root key; closes the open key.
    void SetRootKey(HKEY root);
    /// The open key's path below the root (`Software\MyApp`); empty when none is open.
    QString CurrentPath() const { return m_current; }

    /// Opens a key (relative to the open key unless it starts with a backslash), creating it and its
    /// parents when `canCreate`. False when it does not exist and may not be created;
    /// ERegistryException when a key to create breaks the limits (see kxRegistry.h).
    bool OpenKey(const QString &key, bool canCreate);
    /// Opens an existing key for reading; false when it does not exist.
    bool OpenKeyReadOnly(const QString &key);
    /// Closes the open key; relative paths then start at the root again.
    void CloseKey();
    /// Whether a key exists (relative to the open key unless it starts with a backslash).
    bool KeyExists(const QString &key) const;
    /// Subkey names of the open key, in the order they were created.
    QStringList GetKeyNames() const;
    /// Value names of the open key, in the order they were created; empty when no key is open.
    QStringList GetValueNames() const;
    /// Whether the open key has a value of that name.
    bool ValueExists(const QString &name) const;
    /// The kind of a value of the open key; rdUnknown when there is none.
    TRegDataType GetDataType(const QString &name) const;

    /// The string value; ERegistryException `"Invalid data type for '%s'"` for another kind, and
    /// an empty string when the value does not exist.
    QString ReadString(const QString &name) const;
    /// The integer value; ERegistryException for another kind or a missing value.
    std::int32_t ReadInteger(const QString &name) const;
    /// Sets a string value of the open key (creating it) and saves the hive at once.
    /// ERegistryException when no key is open, the key was opened read-only, or the write fails.
    void WriteString(const QString &name, const QString &value);
    /// Sets an integer value of the open key, as WriteString does.
    void WriteInteger(const QString &name, std::int32_t value);
    /// Deletes a key (relative to the open key) with everything below it.
    bool DeleteKey(const QString &key);
    /// Deletes a value of the open key and saves the hive; false when there was no such value, no key
    /// is open or the key was opened read-only.
    bool DeleteValue(const QString &name);

    /// Name of a root key ("HKEY_CURRENT_USER").
    static QString RootName(HKEY root);
    /// The hive file of a root key.
    static QString HiveFile(HKEY root);

private:
    struct Impl;
    QString Resolve(const QString &key) const;
    /// The open key (a node of the hive held in `hold`), or null.
    const void *OpenedKey(std::shared_ptr<const void> &hold) const;
    HKEY m_root;
    QString m_current;
    bool m_open = false;
    bool m_readOnly = false;
    // A key opened for reading reads one consistent snapshot of the hive until it is closed.
    std::shared_ptr<const void> m_snapshot;
    const void *m_snapshotKey = nullptr;
};

} // namespace kx
