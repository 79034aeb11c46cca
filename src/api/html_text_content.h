#pragma once

#include <QString>
#include <QStringView>

// The text content of an HTML fragment: tags and comments dropped, character
// references (named, decimal, hexadecimal) decoded as HTML reads them in text.
// One linear pass: hostile nesting costs no more than plain text.
QString htmlTextContent(QStringView html);
// Every character reference in `text` decoded; nothing else changes.
QString decodeHtmlReferences(QStringView text);
