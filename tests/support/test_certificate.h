#pragma once

#include <QSslCertificate>
#include <QSslKey>

// A throw-away self-signed certificate for 127.0.0.1, made in the test run.
struct TestIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

// Valid from validFromSeconds to validToSeconds around now. With an IP entry
// the name check of a client that reads only the alternative names passes too.
TestIdentity makeTestIdentity(long validFromSeconds, long validToSeconds, bool withIpEntry = false);
