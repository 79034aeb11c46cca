#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QUrl>

// The network the QML engine may use by itself (pictures, fonts or pages a
// view names by address): only the hosts that server texts may name
// pictures from, the program's own resources and inline data. Local files, other
// schemes and every other host are refused before anything leaves. Views
// reach server pictures through the image cache; this is the wall behind it.
class QmlNetworkFactory final : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
    // Whether the engine may fetch the address.
    static bool allowed(const QUrl &url);
};
