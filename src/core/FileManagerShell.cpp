/*
 * Asks the desktop's file manager over the session D-Bus to show a file, a folder or a property
 * sheet; the three public calls differ only in the FileManager1 method name passed to one shared
 * helper.
 */
#include "core/FileManagerShell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QUrl>

namespace core {

namespace {

const QString Service = QStringLiteral("org.freedesktop.FileManager1");

// The call goes out without waiting for the file manager; false when none runs or can be started.
bool callFileManager(const QString& method, const QString& nativePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // Either a running owner of the name or one the bus can start on demand is enough.
    if (!bus.interface()->isServiceRegistered(Service).value() &&
        !bus.interface()->activatableServiceNames().value().contains(Service))
        return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(Service, QStringLiteral("/org/freedesktop/FileManager1"),
                                       QStringLiteral("org.freedesktop.FileManager1"), method);
    // The method takes a list of URIs and a startup id: here one file URL and an empty id.
    call << QStringList{QUrl::fromLocalFile(nativePath).toString()} << QString();
    return bus.send(call);
}

} // namespace

bool FileManagerShell::showItem(const QString& nativePath)
{
    return callFileManager(QStringLiteral("ShowItems"), nativePath);
}

bool FileManagerShell::showFolder(const QString& nativePath)
{
    return callFileManager(QStringLiteral("ShowFolders"), nativePath);
}

bool FileManagerShell::showProperties(const QString& nativePath)
{
    return callFileManager(QStringLiteral("ShowItemProperties"), nativePath);
}

} // namespace core
