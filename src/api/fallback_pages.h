#pragma once

#include "api/server_discovery.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class ApiService;

// Host lists that the operators publish on ordinary web pages: an encrypted,
// base64 list between two fixed markers, possibly mangled by the hosting site
// (tags, character references, "\uXXXX" escapes, line breaks).
class FallbackPages
{
public:
    // A page adds at most this many hosts (its first untried ones) to the
    // probes: a published list holds a handful, and every probe is a
    // connection of its own, so a page of thousands must not open thousands.
    static constexpr int kMaxProbedHostsPerPage = 32;

    // Base64 of "korvneedle" and "/korvneedle" without their trailing "=".
    static const QString &openingMarker();
    static const QString &closingMarker();

    // The raw content of every block on the page, in page order.
    static QStringList blocksOf(const QString &page);
    // The block's text with markup, escapes and every non-base64 character removed.
    static QString cleanBlock(const QString &raw);
    // Hosts of every block that decrypts with the storage key, without
    // repeats, in order of first appearance.
    static QStringList hostsOfPage(const QString &page);

    // The hosts of one page; raises on transport failures.
    static QCoro::Task<QStringList> readNeedlePage(
        ApiService &api, QString url, std::optional<std::chrono::milliseconds> timeout);
    // The same with the source's time-out until a host is ready (the long
    // default after); any failure gives an empty list.
    static QCoro::Task<QStringList> tryReadNeedlePage(
        QString url, std::optional<std::chrono::milliseconds> timeout);
    // Requests every page at once and probes each page's new hosts as the
    // page arrives; the pending probes once every page has been read.
    // `triedHosts` are never probed (and grow with every host probed here).
    static QCoro::Task<PendingProbes> fetchNeedleHosts(QStringList urls, std::function<void()> onFound,
        bool pinned, QSet<QString> triedHosts, std::optional<std::chrono::milliseconds> timeout);
};
