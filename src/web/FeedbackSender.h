#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

namespace web {

// Posts a feedback form to the maker's web server: over HTTPS first, with the server's certificate
// verified, and over plain HTTP once only when the HTTPS server could not be reached at all (the
// connection was refused, or timed out before an encrypted connection stood). A TLS or certificate
// error never falls back: that would hand the message to whoever broke the encrypted connection.
// Blocks (user input held back) until the answer is there.
class FeedbackSender
{
public:
    struct Options
    {
        // Longest wait for the connection and for each read of the reply.
        int connectTimeoutMs = 3000;
        int readTimeoutMs = 3000;
        // Certificates trusted besides the system's (tests trust their own).
        QList<QSslCertificate> extraCaCertificates;
    };

    enum class Outcome {
        Replied,    // a reply came (any HTTP status); its body is in Result::body
        Refused,    // nobody took the connection
        TimedOut,   // no connection, or no reply, within the time-outs
        TlsError,   // the TLS handshake or the certificate failed
        OtherError, // anything else
    };

    struct Attempt
    {
        QUrl url;
        Outcome outcome = Outcome::OtherError;
        // Whether the encrypted connection stood before the attempt ended.
        bool encrypted = false;
        QString body;
        QString error;
    };

    struct Result
    {
        QList<Attempt> attempts;
        // The reply body of the last attempt that got one; empty when none did.
        QString reply;
    };

    FeedbackSender();
    explicit FeedbackSender(Options options);

    // Posts the form body to httpsUrl, and when that server cannot be reached, once to httpUrl.
    Result send(const QUrl& httpsUrl, const QUrl& httpUrl, const QByteArray& formBody) const;
    // One post; the scheme (any case) decides between the HTTPS and the plain client settings.
    Attempt post(const QUrl& url, const QByteArray& formBody) const;
    // Whether an HTTPS attempt that ended this way may be repeated over plain HTTP.
    static bool mayFallBack(const Attempt& https);

private:
    Options m_options;
};

} // namespace web
