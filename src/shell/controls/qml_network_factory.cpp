#include "shell/controls/qml_network_factory.h"

#include "shell/controls/network_image_cache.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {
class GuardedNetwork final : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        if (QmlNetworkFactory::allowed(request.url()))
            return QNetworkAccessManager::createRequest(op, request, data);
        // An address of no scheme fails at once with an error reply of
        // Qt's own, without a connection or a file opened.
        QNetworkRequest refused(request);
        refused.setUrl(QUrl());
        return QNetworkAccessManager::createRequest(op, refused, nullptr);
    }
};
} // namespace

QNetworkAccessManager *QmlNetworkFactory::create(QObject *parent)
{
    auto *network = new GuardedNetwork(parent);
    // A redirect would otherwise leave for a host of its choice.
    network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return network;
}

bool QmlNetworkFactory::allowed(const QUrl &url)
{
    // The program's own resources, and pictures carried inline (a saved
    // bookmark's logo): neither reaches a host or a file.
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc") || scheme == QLatin1String("data"))
        return true;
    return NetworkImageCache::allowed(url);
}
