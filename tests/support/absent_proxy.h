#pragma once

#include <QNetworkProxy>
#include <QTcpServer>

// While it lives, the application's proxy is a SOCKS proxy that is not
// there: whatever is sent through it never arrives. Sockets bound before it
// was made keep going straight.
class AbsentApplicationProxy
{
public:
    AbsentApplicationProxy()
    {
        QTcpServer gone;
        gone.listen(QHostAddress::LocalHost);
        const quint16 closed = gone.serverPort();
        gone.close();
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), closed));
    }
    ~AbsentApplicationProxy() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy)); }
    AbsentApplicationProxy(const AbsentApplicationProxy &) = delete;
    AbsentApplicationProxy &operator=(const AbsentApplicationProxy &) = delete;
};
