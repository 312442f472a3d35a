#pragma once

#include <QString>
#include <QUrl>

namespace web {

// The maker's addresses, settings of the build (MURKVANE_WEB_SERVER, MURKVANE_WEB_SITE).
class WebAddresses
{
public:
    // The host name of the maker's web server ("www.brevlon.com").
    static QString server();
    // The maker's web site, with its trailing "/".
    static QString site();
    // The page where translators contribute.
    static QUrl translationPage();
    // The product's online help page: "help/" + the product name in lower case with every blank
    // replaced by "-" + "/".
    static QUrl onlineHelp(const QString& productName);
};

} // namespace web
