/*
 * Builds HTML pages that carry an encrypted host list between two markers, along with variants
 * that are mangled, lack a block or hold one that cannot be decrypted. encryptHosts makes the
 * text, block adds the markers, and the page methods wrap the result in HTML. The markers come
 * from FallbackPages, so a change to them there reaches these pages too.
 */
#include "tests/fake_service/fallback_page_maker.h"

#include "api/fallback_pages.h"

#include <QRandomGenerator>

QString FallbackPageMaker::encryptHosts(const QStringList &hosts, const QByteArray &key)
{
    QByteArray iv(AesCipher::IvSize, Qt::Uninitialized);
    // The generator fills whole 32-bit words, hence the division by 4. The IV size must stay a
    // multiple of 4, or the last bytes would remain uninitialised.
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(iv.data()), AesCipher::IvSize / 4);
    return AesCipher::encryptWithIv(key, iv, hosts.join(QLatin1Char('|')), AesCipher::Padding::None);
}

QString FallbackPageMaker::block(const QString &content)
{
    return FallbackPages::openingMarker() + content + FallbackPages::closingMarker();
}

QString FallbackPageMaker::pageWithBlocks(const QList<QStringList> &lists)
{
    QString body = QStringLiteral("<html><head><title>Notes</title></head><body>\n<h1>Release notes</h1>\n");
    for (const QStringList &hosts : lists) {
        // Each list is encrypted separately under its own IV, so repeating the same hosts still
        // gives differing blocks.
        body += QStringLiteral("<p>Mirror list, updated weekly:</p>\n<pre>") + block(encryptHosts(hosts))
            + QStringLiteral("</pre>\n<p>Thanks for reading.</p>\n");
    }
    return body + QStringLiteral("</body></html>\n");
}

QString FallbackPageMaker::pageWithTagsAndEscapes(const QStringList &hosts)
{
    // A random IV may give a text without "+" or "/"; draw until both occur.
    QString text = encryptHosts(hosts);
    // The cap keeps the loop finite; after 200 redraws the last text is used even if one of the
    // characters is missing.
    for (int i = 0; i < 200 && !(text.contains(QLatin1Char('+')) && text.contains(QLatin1Char('/'))); ++i)
        text = encryptHosts(hosts);
    QString mangled;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('+'))
            mangled += QStringLiteral("\\u002B");
        else if (c == QLatin1Char('/'))
            mangled += QStringLiteral("\\u002F");
        else if (c == QLatin1Char('='))
            mangled += QStringLiteral("&#61;");
        else
            mangled += c;
        // Positions count characters of the unmangled text, so an escape is never split. A line
        // break follows characters 17, 34 and so on, a span follows 23, 46 and so on; where both
        // fall due, as after character 391, just the line break is added.
        if (i % 17 == 16)
            mangled += QStringLiteral("<br/>\n");
        else if (i % 23 == 22)
            mangled += QStringLiteral("<span class=\"w\"></span>");
    }
    return QStringLiteral("<html><body><article><p>Where to find us:</p><p>") + block(mangled)
        + QStringLiteral("</p></article></body></html>\n");
}

QString FallbackPageMaker::pageWithoutBlock()
{
    return QStringLiteral("<html><body><p>Nothing to see here; the list moved.</p></body></html>\n");
}

QString FallbackPageMaker::pageWithUndecryptableBlock()
{
    // Too short to hold an IV: the cipher refuses it.
    return QStringLiteral("<html><body><p>") + block(QStringLiteral("bm90IGEgbGlzdA"))
        + QStringLiteral("</p></body></html>\n");
}
