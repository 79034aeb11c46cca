#pragma once

#include <QCoroTask>
#include <QString>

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
// Opens the address of the typed text through the link opener.
QCoro::Task<bool> openUrlOrSearch(QString text);
