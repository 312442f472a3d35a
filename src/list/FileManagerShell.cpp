/*
 * Asks the desktop's file manager, over the session D-Bus org.freedesktop.FileManager1 interface,
 * to reveal an item, open a folder or show its properties. Each public call returns true only when
 * a normal reply arrives.
 */
#include "list/FileManagerShell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

namespace list {

namespace {

bool callFileManager(const QString& method, const QString& nativePath)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{QUrl::fromLocalFile(nativePath).toString()} << QString();
    // Blocks the GUI thread for up to 3000 ms; a timeout or an error reply gives false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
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

} // namespace list
