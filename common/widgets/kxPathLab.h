#pragma once
/// \file
/// TShortPathLabel: a label that shows a long path shortened to about MaxChars characters. It
/// keeps the first three characters of the path (a drive `C:\`) and the whole path elements at
/// its end: `/ho.../reports/2026/summary.txt`, `C:\...\Borland\spell.bpl`. Both `/` and `\`
/// separate path elements.

#include "kxCommonWidgetsExport.h"

#include <QLabel>

namespace kx {

/// Shows LongPath shortened to MaxChars characters. While the caption is shortened, the whole
/// path is the tool tip (unless another tool tip was set).
class KXCOMMONWIDGETS_EXPORT TShortPathLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(int MaxChars READ MaxChars WRITE SetMaxChars)
    Q_PROPERTY(QString LongPath READ LongPath WRITE SetLongPath)
    Q_CLASSINFO("kx:default:MaxChars", "0")
public:
    /// A label without a path that does not shorten (MaxChars 0).
    explicit TShortPathLabel(QWidget *parent = nullptr);

    /// The longest caption wanted, in characters; 0 (or less) shows the whole path.
    /// @{
    int MaxChars() const { return m_maxChars; }
    void SetMaxChars(int value);
    /// @}
    /// The whole path.
    /// @{
    QString LongPath() const { return m_longPath; }
    void SetLongPath(const QString &value);
    /// @}

    /// The caption shown for `path` at `maxChars`: the path itself when it has at most maxChars
    /// characters or maxChars is 0 or less; else the first three characters, "..." and the path
    /// from the first `/` or `\` at or after character L − (maxChars − 6) (counting from 1, L
    /// the path's length) to its end, nothing of it when there is no such separator. A caption
    /// that would be no shorter than the path is the path.
    static QString ShortPath(const QString &path, int maxChars);

private:
    void SetCaption();

    QString m_longPath;
    int m_maxChars = 0;
    bool m_ownTip = false;
};

} // namespace kx
