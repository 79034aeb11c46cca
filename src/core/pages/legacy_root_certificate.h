#pragma once

#include <QSslCertificate>

class ApiService;

// The public root certificate built into the program.
QSslCertificate legacyRootCertificate();
// Adds it to the default set of trusted certificates and sets the API
// service's legacy-certificate flag; one already trusted changes nothing.
void installLegacyRootCertificate(ApiService &api);
