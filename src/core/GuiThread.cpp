/*
 * Runs a callable on the application object's thread, directly when already there or when no
 * application exists.
 */
#include "core/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace core {

bool onGuiThread()
{
    const QCoreApplication* qapp = QCoreApplication::instance();
    return qapp == nullptr || QThread::currentThread() == qapp->thread();
}

void callOnGuiThread(const std::function<void()>& fn)
{
    if (onGuiThread()) {
        fn();
        return;
    }
    // The caller blocks until fn has run.
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}

} // namespace core
