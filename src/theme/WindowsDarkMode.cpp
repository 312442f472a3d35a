#include "theme/WindowsDarkMode.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <optional>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// A portal that hangs must not hold up the start or a theme command.
constexpr int kCallTimeoutMs = 1000;
// color-scheme: 0 no preference, 1 prefer dark, 2 prefer light.
constexpr uint kPreferDark = 1;

// The value of a reply argument, unwrapped from the variants Read nests it in.
QVariant unwrap(QVariant value)
{
    while (value.metaType() == QMetaType::fromType<QDBusVariant>())
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

// Asks the portal with ReadOne, and with the older Read where ReadOne is unknown.
std::optional<QVariant> readColorScheme(const QDBusConnection& bus)
{
    for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        call << kNamespace << kKey;
        const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            return unwrap(reply.arguments().constFirst());
        if (reply.errorName() != u"org.freedesktop.DBus.Error.UnknownMethod")
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

bool SystemUsesDarkTheme()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const std::optional<QVariant> scheme = readColorScheme(bus);
    if (!scheme)
        return false;
    const int type = scheme->metaType().id();
    return (type == QMetaType::UInt || type == QMetaType::Int) && scheme->toUInt() == kPreferDark;
}

namespace theme {

SystemThemeWatcher::SystemThemeWatcher(QObject* parent) : QObject(parent)
{
    // QtDBus connects signals of the bus by signature only.
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_listening =
        bus.isConnected() && bus.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
                                         SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

SystemThemeWatcher::~SystemThemeWatcher()
{
    if (m_listening)
        QDBusConnection::sessionBus().disconnect(QString(), kPath, kInterface,
                                                 QStringLiteral("SettingChanged"), this,
                                                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void SystemThemeWatcher::onSettingChanged(const QString& nameSpace, const QString&, const QDBusVariant&)
{
    if (nameSpace == kNamespace)
        Q_EMIT settingChanged();
}

} // namespace theme
