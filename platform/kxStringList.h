#pragma once
/// \file
/// TStringList: an ordered list of strings with the platform's list operations.

#include "kxPersistent.h"

#include <QStringList>

namespace kx {

/// Ordered, unsorted list of strings; duplicates allowed. Text joins the lines with a line break
/// after each; setting Text splits at CR LF, LF or CR.
class KXPLATFORM_EXPORT TStringList : public TPersistent {
    Q_OBJECT
public:
    TStringList() = default;
    /// A list holding `lines`.
    explicit TStringList(const QStringList &lines) : m_lines(lines) {}

    /// Number of lines.
    int Count() const { return int(m_lines.size()); }
    /// The line at `index`; EListError `"List index out of bounds (%d)"` outside the list.
    const QString &Strings(int index) const;
    /// Replaces the line at `index`; EListError outside the list.
    void SetStrings(int index, const QString &value);
    /// The line at `index`, as Strings().
    const QString &operator[](int index) const { return Strings(index); }
    /// Appends a line and returns its index.
    virtual int Add(const QString &line);
    /// Inserts a line before `index` (Count() appends); EListError outside 0..Count().
    void Insert(int index, const QString &line);
    /// Removes the line at `index`; EListError outside the list.
    void Delete(int index);
    /// Removes every line.
    void Clear() { m_lines.clear(); }
    /// Index of the first line equal to `s` ignoring case, -1 when none.
    int IndexOf(const QString &s) const;
    /// Name part of a "name=value" line.
    QString Names(int index) const;
    /// Value of the first line whose name equals `name` ignoring case; empty when none.
    QString Values(const QString &name) const;
    /// Every line followed by the line break (`"\n"`).
    QString Text() const;
    /// Replaces the lines by those of `text`, split at CR LF, LF or CR; a final line break adds no
    /// empty line.
    void SetText(const QString &text);
    /// The lines as a Qt list.
    const QStringList &Lines() const { return m_lines; }

    void Assign(TPersistent *source) override;

private:
    QStringList m_lines;
};

} // namespace kx
