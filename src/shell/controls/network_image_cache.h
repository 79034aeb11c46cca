#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <chrono>
#include <functional>

class QNetworkAccessManager;

// Which addresses an image may come from: pictures inside server texts only
// from the configured hosts; ad, poster and logo media from any web address
// (the API hosts' web-content proxy and configuration addresses).
enum class NetworkImageKind { HtmlText, Media };

// Images of web addresses shown inside server texts and as media: fetched
// once, kept in memory and in the disk cache, shared by every view. Lives on
// the UI thread.
class NetworkImageCache : public QObject
{
    Q_OBJECT

public:
    // A picture that has not arrived whole by then fails (renders nothing),
    // so a stalled server holds no view and no connection for good.
    static constexpr std::chrono::milliseconds kFetchTimeout { 30000 };

    static NetworkImageCache &instance();

    // Calls back on the UI thread with the image (null on failure, and at
    // once for an address that is not allowed).
    void fetch(const QUrl &url, QObject *receiver, std::function<void(const QImage &)> done,
        NetworkImageKind kind = NetworkImageKind::HtmlText);
    // Server texts load images only from the configured hosts ("*": any), over
    // the web; media from any http(s) address with a host.
    static bool allowed(const QUrl &url, NetworkImageKind kind = NetworkImageKind::HtmlText);
    // The image is held in memory or in the disk cache (no request is made).
    bool isCached(const QUrl &url) const;
    // The last fetch of the address ended without a picture (until one succeeds).
    bool lastFetchFailed(const QUrl &url) const;
    // Tests shorten the time-out; fetches started afterwards use it.
    void setFetchTimeout(std::chrono::milliseconds timeout) { m_fetchTimeout = timeout; }

private:
    explicit NetworkImageCache(QObject *parent = nullptr);
    void deliver(const QUrl &url, const QImage &image);
    QNetworkAccessManager *m_network;
    std::chrono::milliseconds m_fetchTimeout = kFetchTimeout;
    QCache<QUrl, QImage> m_images;
    QSet<QUrl> m_failed;
    QHash<QUrl, QList<std::pair<QPointer<QObject>, std::function<void(const QImage &)>>>> m_waiting;
};
