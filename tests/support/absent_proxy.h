#pragma once

#include "tests/support/loopback_daemons.h"

#include <QNetworkProxy>

// While it lives, the application's proxy is a SOCKS proxy that is not
// there: whatever is sent through it never arrives. Sockets bound before it
// was made keep going straight.
class AbsentApplicationProxy
{
public:
    AbsentApplicationProxy()
    {
        QNetworkProxy::setApplicationProxy(
            QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), freeLoopbackTcpPort()));
    }
    ~AbsentApplicationProxy() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy)); }
    AbsentApplicationProxy(const AbsentApplicationProxy &) = delete;
    AbsentApplicationProxy &operator=(const AbsentApplicationProxy &) = delete;
};
