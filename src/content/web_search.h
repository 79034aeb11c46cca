#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

// Typed text to an address: an address as typed, a host-like text with
// "https://" in front, anything else a web search.

// The built-in pattern of host-like text (labels ending in a top-level label
// of two or more letters, or a dotted IPv4 address; then port, path, query
// and fragment without white space).
const QString &defaultHostPattern();
// The remote "url_regex" (the built-in pattern when absent or not a valid
// pattern) matches the whole text. An empty pattern matches nothing.
bool looksLikeHost(const QString &text);
// The search page's address with the text as its query value.
QString webSearchUrl(const QString &text);
// The address typed text stands for.
QString urlForTypedText(const QString &text);
// The hint of an empty address entry.
QString webSearchHint();
// Opens the address of the typed text through the link opener.
QCoro::Task<bool> openUrlOrSearch(QString text);

// What the in-app web page does with an address.
enum class WebNavigation {
    Load, // shown in the page: http(s) with a host, "about:blank"
    OpenOutside, // handed to the link opener
    Refuse, // never shown and never launched: local files, script, data
};
// The schemes the web page shows itself: "https", "http" and "about".
const QStringList &inAppWebSchemes();
// True when the address's scheme is not one the page shows itself.
bool needsExternalOpen(const QUrl &url);
WebNavigation webNavigationFor(const QUrl &url);
// The address the web page's address entry stands for: typed text with a
// scheme as typed, a host-like text with "https://" in front, else a search.
QUrl urlForAddressEntry(const QString &text);
