#pragma once
/// \file
/// Opening addresses and files with the desktop's handler, behind a replaceable layer: the real
/// layer hands the address to QDesktopServices (never to a shell command line), tests install a
/// layer that records it.

#include "kxCommonWidgetsExport.h"

#include <QList>
#include <QUrl>

namespace kx {

/// Opens web and mail addresses and files.
class KXCOMMONWIDGETS_EXPORT IkxDesktopServices {
public:
    virtual ~IkxDesktopServices() = default;
    /// Opens `url` (a "mailto:", "http(s):" or "file:" address) with the desktop's handler; false
    /// when no handler took it.
    virtual bool OpenUrl(const QUrl &url) = 0;
};

/// The layer in use: the one installed last, else QDesktopServices. Never null.
KXCOMMONWIDGETS_EXPORT IkxDesktopServices &DesktopServices();
/// Installs a layer (not owned; null restores QDesktopServices) and returns the one it replaces.
KXCOMMONWIDGETS_EXPORT IkxDesktopServices *SetDesktopServices(IkxDesktopServices *services);

/// A layer for tests: records every address and opens nothing. Installs itself on construction
/// and restores the previous layer when destroyed.
class KXCOMMONWIDGETS_EXPORT TRecordingDesktopServices : public IkxDesktopServices {
public:
    TRecordingDesktopServices();
    ~TRecordingDesktopServices() override;
    TRecordingDesktopServices(const TRecordingDesktopServices &) = delete;
    TRecordingDesktopServices &operator=(const TRecordingDesktopServices &) = delete;

    /// Every address asked for, in order.
    QList<QUrl> Urls;
    /// What OpenUrl answers.
    bool Answer = true;

    bool OpenUrl(const QUrl &url) override;

private:
    IkxDesktopServices *m_previous;
};

} // namespace kx
