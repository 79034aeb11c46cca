#pragma once

#include <QFuture>
#include <QList>
#include <QSslCertificate>

class ApiService;

// The public root certificate built into the program.
QSslCertificate legacyRootCertificate();
// The platform's trusted roots, read on a worker: reading the store is file
// work, and Qt itself loads them only when a handshake first needs them.
QFuture<QList<QSslCertificate>> readSystemRootCertificates();
// Adds it to the default set of trusted certificates and sets the API
// service's legacy-certificate flag; one already trusted changes nothing.
// Setting the set by hand stops Qt loading the platform's roots, so they
// are part of the set written.
void installLegacyRootCertificate(ApiService &api, const QList<QSslCertificate> &systemRoots);
