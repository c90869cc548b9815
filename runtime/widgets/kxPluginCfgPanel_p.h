#pragma once
// Internals shared by the configuration panel's sources.

#include <QString>

#include <functional>

class QTableWidget;
class QWidget;

namespace kx {

/// The tag of the status column (the column types use their ordinals).
constexpr int kStatusColumnTag = 3;
/// Item data role of a name cell that marks a row appended by Add.
constexpr int kAddedRole = 0x0101;  // Qt::UserRole + 1

/// The tag of list column `column` (-1 without header).
int ColumnTag(const QTableWidget *list, int column);
/// The header text of a column tag.
QString ColumnTitle(int tag);
/// Runs a control's handler. An exception it raises is shown as an error message through the
/// dialog layer (an exception must not cross Qt's event loop), the way an application shows
/// exceptions that reach it.
void RunHandler(QWidget *parent, const std::function<void()> &handler);

} // namespace kx
