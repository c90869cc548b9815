#pragma once
/// \file
/// TApplication: the host's application object as the library sees it.

#include "kxSysUtils.h"

namespace kx {

/// Process-wide application services over the Qt application: pending-message processing, the
/// executable's name and folder, and the host's main form.
class KXPLATFORM_EXPORT TApplication {
public:
    /// The one application object of the process.
    static TApplication &Instance();

    /// Lets the main thread's event loop handle every event pending now, once; does nothing when
    /// no Qt application exists or when called from another thread.
    void ProcessMessages();
    /// Full file name of the running executable.
    QString ExeName() const;
    /// Folder of the running executable, with a trailing delimiter.
    QString ExeFolder() const { return ExtractFilePath(ExeName()); }
    /// The host's main window, when the host has named one (not owned).
    QObject *MainForm() const { return m_mainForm; }
    /// Names the host's main window (not owned; null for none).
    void SetMainForm(QObject *form) { m_mainForm = form; }

private:
    TApplication() = default;
    QObject *m_mainForm = nullptr;
};

/// Shorthand for TApplication::Instance().
inline TApplication &Application() { return TApplication::Instance(); }

} // namespace kx
