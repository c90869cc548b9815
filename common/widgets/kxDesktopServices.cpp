/*
 * Sends address opening through one replaceable layer, with QDesktopServices as the fallback while
 * g_installed is null.
 */
#include "kxDesktopServices.h"

#include <QDesktopServices>

namespace kx {

namespace {

class TQtDesktopServices : public IkxDesktopServices {
public:
    bool OpenUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
};

// Not owned: an installed layer must stay alive until another call replaces it.
IkxDesktopServices *g_installed = nullptr;

} // namespace

IkxDesktopServices &DesktopServices()
{
    static TQtDesktopServices qt;
    return g_installed ? *g_installed : qt;
}

IkxDesktopServices *SetDesktopServices(IkxDesktopServices *services)
{
    IkxDesktopServices *previous = g_installed;
    g_installed = services;
    return previous;
}

TRecordingDesktopServices::TRecordingDesktopServices() : m_previous(SetDesktopServices(this)) {}

// Reinstates the layer remembered at construction, so nested recorders must be destroyed in
// reverse order of creation.
TRecordingDesktopServices::~TRecordingDesktopServices()
{
    SetDesktopServices(m_previous);
}

bool TRecordingDesktopServices::OpenUrl(const QUrl &url)
{
    Urls << url;
    return Answer;
}

} // namespace kx
