/*
 * Provides the process's single application object, which handles pending Qt events and finds the
 * executable's path with or without a Qt application.
 */
#include "kxApplication.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

namespace kx {

TApplication &TApplication::Instance()
{
    static TApplication app;
    return app;
}

void TApplication::ProcessMessages()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Only the thread the application object lives in may pump its events.
    if (!app || QThread::currentThread() != app->thread())
        return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

QString TApplication::ExeName() const
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    // Without a Qt application the kernel still knows the executable.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace kx
