#pragma once
/// \file
/// TImageList: a component holding a list of icons (the frames of a tray icon's animation).
/// Components that use one subscribe with FreeNotification and drop it when it goes away.

#include "kxCommonWidgetsExport.h"
#include "kxComponent.h"

#include <QIcon>
#include <QList>

namespace kx {

/// A list of icons.
class KXCOMMONWIDGETS_EXPORT TImageList : public TComponent {
    Q_OBJECT
public:
    /// An empty list owned by `owner` (none when null).
    explicit TImageList(TComponent *owner = nullptr) : TComponent(owner) {}

    /// Number of icons.
    int Count() const { return int(m_icons.size()); }
    /// Appends an icon and returns its index.
    int Add(const QIcon &icon)
    {
        m_icons << icon;
        return Count() - 1;
    }
    /// The icon at `index`; a null icon outside 0..Count()-1.
    QIcon GetIcon(int index) const { return m_icons.value(index); }
    /// Removes every icon.
    void Clear() { m_icons.clear(); }

private:
    QList<QIcon> m_icons;
};

} // namespace kx
