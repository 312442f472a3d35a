#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>

#include <memory>

class QTcpServer;
class QTcpSocket;

// A small web server on 127.0.0.1 for the tests: plain HTTP, or HTTPS with the given certificate.
// It notes every request and answers each with the status and body set, or stays silent.
class LocalWebServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    // Plain HTTP.
    LocalWebServer();
    // HTTPS with a certificate and its key.
    LocalWebServer(const QSslCertificate& certificate, const QSslKey& key);
    ~LocalWebServer() override;

    quint16 port() const;
    QByteArray status = "200 OK";
    QByteArray reply = "OK";
    // Takes connections but never answers.
    bool silent = false;
    QList<Request> requests;

private:
    std::unique_ptr<QTcpServer> m_server;
    QMap<QTcpSocket*, QByteArray> m_buffers;

    void listen();
    void serve(QTcpSocket* socket);
};
