#pragma once

#include "core/aes_cipher.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Makes fallback pages the way the operators publish them: a host list
// encrypted with the storage key (unpadded counter mode), base64, between the
// two markers, inside an ordinary HTML page.
class FallbackPageMaker
{
public:
    // base64(IV) followed by base64(ciphertext) of the hosts joined by "|",
    // with a fresh random IV.
    static QString encryptHosts(const QStringList &hosts, const QByteArray &key = AesCipher::storageKey());
    // Markers around the text, exactly as they stand on a page.
    static QString block(const QString &content);

    // A page with one block per host list, with prose between the blocks.
    static QString pageWithBlocks(const QList<QStringList> &lists);
    // A block mangled as a blog engine would: tags and line breaks inside the
    // base64 text, "+" and "/" written as "\u002B" and "\u002F", "=" as "&#61;".
    static QString pageWithTagsAndEscapes(const QStringList &hosts);
    static QString pageWithoutBlock();
    // A block whose content is base64 but not a ciphertext of the key.
    static QString pageWithUndecryptableBlock();
};
