/*
 * Posts the feedback form synchronously: first over HTTPS, and again over plain HTTP only when the
 * HTTPS attempt failed before any encrypted exchange. Each attempt runs its own network manager
 * and a local event loop that blocks until the reply finishes or a timer aborts it. Each attempt
 * records its URL, outcome, error text, whether encryption was reached, and the decoded body. send
 * collects the attempts in order and takes the reply text from the last one only.
 */
#include "web/FeedbackSender.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>

namespace web {

namespace {

// The body in the charset the reply names, UTF-8 when it names none or one we do not know.
QString decodeBody(const QByteArray& body, const QString& contentType, bool https)
{
    if (!https) {
        // The charset is honoured only over plain HTTP; an HTTPS body is always read as UTF-8. For
        // example, 'text/plain; charset="ISO-8859-1"' decodes as ISO-8859-1, and an unknown name
        // falls back to UTF-8.
        const qsizetype at = contentType.indexOf(QStringLiteral("charset="), 0, Qt::CaseInsensitive);
        if (at >= 0) {
            // 8 is the length of "charset=". The name ends at the next semicolon and loses any
            // quotes.
            QString charset = contentType.mid(at + 8).section(u';', 0, 0).trimmed();
            charset.remove(u'"');
            QStringDecoder decoder(charset.toLatin1().constData());
            if (decoder.isValid())
                return decoder.decode(body);
        }
    }
    return QString::fromUtf8(body);
}

FeedbackSender::Outcome outcomeOf(QNetworkReply::NetworkError error, bool timedOut)
{
    // Checked first because an abort by the timer leaves the reply with a cancellation error,
    // which the switch would file as OtherError.
    if (timedOut)
        return FeedbackSender::Outcome::TimedOut;
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return FeedbackSender::Outcome::Refused;
    case QNetworkReply::TimeoutError:
        return FeedbackSender::Outcome::TimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return FeedbackSender::Outcome::TlsError;
    default:
        return FeedbackSender::Outcome::OtherError;
    }
}

} // namespace

FeedbackSender::FeedbackSender() = default;

FeedbackSender::FeedbackSender(Options options) : m_options(std::move(options)) {}

bool FeedbackSender::mayFallBack(const Attempt& https)
{
    // Falls back only when the connection was refused, or when HTTPS timed out before encryption
    // was reached. A TLS failure, a timeout after encryption, or any reply stays with the single
    // HTTPS attempt.
    return https.outcome == Outcome::Refused || (https.outcome == Outcome::TimedOut && !https.encrypted);
}

FeedbackSender::Result FeedbackSender::send(const QUrl& httpsUrl, const QUrl& httpUrl,
                                            const QByteArray& formBody) const
{
    Result result;
    result.attempts.append(post(httpsUrl, formBody));
    if (mayFallBack(result.attempts.constLast()))
        result.attempts.append(post(httpUrl, formBody));
    // If HTTPS is refused and HTTP replies, there are two attempts and the reply comes from the
    // HTTP one. If HTTPS has a TLS error, there is one attempt and the reply stays empty.
    const Attempt& last = result.attempts.constLast();
    if (last.outcome == Outcome::Replied)
        result.reply = last.body;
    return result;
}

FeedbackSender::Attempt FeedbackSender::post(const QUrl& url, const QByteArray& formBody) const
{
    Attempt attempt;
    attempt.url = url;
    const bool https = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;

    QNetworkAccessManager manager;
    // Redirects are not followed: a redirect status is itself the reply, along with its body.
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (https) {
        request.setRawHeader("Connection", "close");
        // The peer is verified against the default CA set, extended by any extra certificates from
        // the options.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!m_options.extraCaCertificates.isEmpty())
            tls.addCaCertificates(m_options.extraCaCertificates);
        request.setSslConfiguration(tls);
    }

    QNetworkReply* reply = manager.post(request, formBody);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool sslFailed = false;
    // The connection's time-out runs until the request is out (and, over HTTPS, encrypted); then
    // every read of the reply gets its own.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::encrypted, &loop, [&] { attempt.encrypted = true; });
    QObject::connect(reply, &QNetworkReply::requestSent, &loop,
                     [&] { timer.start(m_options.readTimeoutMs); });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] { timer.start(m_options.readTimeoutMs); });
    // The errors are not ignored, so the handshake fails, and their texts become the attempt's
    // error.
    QObject::connect(reply, &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
        sslFailed = true;
        QStringList texts;
        for (const QSslError& e : errors)
            texts.append(e.errorString());
        attempt.error = texts.join(QStringLiteral("; "));
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(m_options.connectTimeoutMs);
    // A reply that has already finished sends no further finished signal, so the loop is entered
    // only while one is still to come.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Any HTTP status reached before the timer fired counts as a reply, including 404 or 500.
    if (!timedOut && status.isValid()) {
        // A reply with an error status is still a reply: its body counts.
        attempt.outcome = Outcome::Replied;
        attempt.body =
            decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString(), https);
    } else {
        // A recorded SSL error takes precedence over the network error, and the SSL handler's
        // error text is kept; otherwise outcomeOf maps the network error.
        attempt.outcome = sslFailed ? Outcome::TlsError : outcomeOf(reply->error(), timedOut);
        if (attempt.error.isEmpty())
            attempt.error = timedOut ? QStringLiteral("timed out") : reply->errorString();
    }
    return attempt;
}

} // namespace web
