#include "app/VendorSite.h"

namespace app {

QString VendorSite::address()
{
    return QStringLiteral("https://www.brevlon.com/");
}

QUrl VendorSite::onlineHelp(const QString& productName)
{
    QString page = productName.toLower();
    page.replace(u' ', u'-');
    return QUrl(address() + QStringLiteral("help/") + page + u'/');
}

} // namespace app
