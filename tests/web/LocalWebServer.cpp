/*
 * Serves the tests' requests on the loopback address over plain HTTP or over TLS. The bytes of
 * each accepted socket pile up in a buffer of its own until the head and a body of Content-Length
 * bytes are complete; the request is then parsed, added to requests and answered once with status
 * and reply, and the connection is closed. While silent is set, data is still buffered but never
 * answered.
 */
#include "LocalWebServer.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

LocalWebServer::LocalWebServer() : m_server(std::make_unique<QTcpServer>())
{
    listen();
}

// QSslServer derives from QTcpServer, so both kinds share m_server and listen; VerifyNone keeps
// the server from asking the client for a certificate.
LocalWebServer::LocalWebServer(const QSslCertificate& certificate, const QSslKey& key)
{
    auto server = std::make_unique<QSslServer>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(tls);
    m_server = std::move(server);
    listen();
}

LocalWebServer::~LocalWebServer() = default;

quint16 LocalWebServer::port() const
{
    return m_server->serverPort();
}

void LocalWebServer::listen()
{
    // Port 0 lets the system pick a free port, which port() then reports.
    QVERIFY(m_server->listen(QHostAddress::LocalHost));
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // The loop drains every connection waiting, not just one per signal.
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Serving at once picks up any bytes that arrived before readyRead was connected.
            serve(socket);
        }
    });
}

void LocalWebServer::serve(QTcpSocket* socket)
{
    // operator[] creates an empty buffer the first time a socket is seen.
    QByteArray& buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0 || silent)
        return;
    Request request;
    // Lines are split on '\n' and trimmed, which drops the '\r'; a first line such as "POST
    // /php/feedback.php HTTP/1.1" gives method and path.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // A line without a colon, or one that starts with a colon, is skipped.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                   lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    // The body starts 4 bytes after the head; with the head ending at 100 and Content-Length 10,
    // the buffer must hold at least 114 bytes before the request counts as complete.
    if (buffer.size() - headEnd - 4 < length)
        return;
    request.body = buffer.mid(headEnd + 4, length);
    requests.append(request);
    // The buffer is dropped before answering, so the finished socket leaves no entry behind.
    m_buffers.remove(socket);
    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(reply.size()) + "\r\nConnection: close\r\n\r\n" + reply);
    socket->disconnectFromHost();
}
