/*
 * Turns the build settings MURKVANE_WEB_SERVER and MURKVANE_WEB_SITE into the server host name and
 * site URLs; every page address is built on site(), which always ends with "/".
 */
#include "web/WebAddresses.h"

namespace web {

QString WebAddresses::server()
{
    return QStringLiteral(MURKVANE_WEB_SERVER);
}

QString WebAddresses::site()
{
    const QString site = QStringLiteral(MURKVANE_WEB_SITE);
    return site.endsWith(u'/') ? site : site + u'/';
}

QUrl WebAddresses::translationPage()
{
    return QUrl(site() + QStringLiteral("translate/"));
}

QUrl WebAddresses::onlineHelp(const QString& productName)
{
    QString page = productName.toLower();
    page.replace(u' ', u'-');
    return QUrl(site() + QStringLiteral("help/") + page + u'/');
}

} // namespace web
