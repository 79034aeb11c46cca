#pragma once

#include <QFuture>
#include <QList>
#include <QSslCertificate>
#include <QStringList>

class ApiService;

// The public root certificate built into the program.
QSslCertificate legacyRootCertificate();

// The folders the TLS layer has OpenSSL search for trusted roots on this
// platform, each holding them under subject-name hash names ("<hash>.0", ...).
QStringList platformRootFolders();

// What start-up learns of the platform's trusted roots.
struct PlatformRoots
{
    // Found by its hash name: nothing else was read.
    bool holdsBuiltIn = false;
    // The whole platform store, read only when it does not hold it.
    QList<QSslCertificate> all;
};

// Looks the built-in root up by its hash name in the hashed folders, the way
// a handshake finds it, so a platform that has it costs one or two small
// files instead of parsing every root it trusts.
class PlatformRootLookup
{
public:
    explicit PlatformRootLookup(QStringList folders = platformRootFolders());

    // On a worker: reading the store is file work.
    QFuture<PlatformRoots> read() const;
    bool foldersHoldBuiltIn() const;

private:
    QStringList m_folders;
};

// Adds the built-in root to the default set of trusted certificates and sets
// the API service's legacy-certificate flag; one already trusted changes
// nothing. Setting the set by hand stops Qt loading the platform's roots, so
// they are part of the set written.
void installLegacyRootCertificate(ApiService &api, const PlatformRoots &platform);
