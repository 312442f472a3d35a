#pragma once

#include <QString>
#include <QUrl>

namespace app {

// Addresses on the maker's web site.
class VendorSite
{
public:
    // The maker's web site, a setting of the build ("https://www.brevlon.com/").
    static QString address();
    // The product's online help page: "help/" + the product name in lower case with every blank
    // replaced by "-" + "/".
    static QUrl onlineHelp(const QString& productName);
};

} // namespace app
