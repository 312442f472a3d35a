/*
 * Builds the online help address from the site root given by WebAddresses and the product name.
 */
#include "app/VendorSite.h"

#include "web/WebAddresses.h"

namespace app {

QString VendorSite::address()
{
    return web::WebAddresses::site();
}

QUrl VendorSite::onlineHelp(const QString& productName)
{
    QString page = productName.toLower();
    page.replace(u' ', u'-');
    return QUrl(address() + QStringLiteral("help/") + page + u'/');
}

} // namespace app
