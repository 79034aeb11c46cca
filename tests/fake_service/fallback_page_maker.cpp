#include "fallback_page_maker.h"

#include "builtin_config.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

QByteArray FallbackPageMaker::configuredKey()
{
    return QByteArray::fromBase64(BuiltinConfig::text(QStringLiteral("storage_key")).toLatin1());
}

QString FallbackPageMaker::encryptHosts(const QStringList &hosts, const QByteArray &key)
{
    const QByteArray plain = hosts.join(QLatin1Char('|')).toUtf8();
    QByteArray iv(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(iv.data()), int(iv.size()));

    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(
        EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    QByteArray out(plain.size() + 16, '\0');
    int written = 0;
    int tail = 0;
    EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ctr(), nullptr,
        reinterpret_cast<const unsigned char *>(key.constData()),
        reinterpret_cast<const unsigned char *>(iv.constData()));
    EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written,
        reinterpret_cast<const unsigned char *>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char *>(out.data()) + written, &tail);
    out.resize(written + tail);
    return QString::fromLatin1(iv.toBase64() + out.toBase64());
}

QString FallbackPageMaker::block(const QString &content)
{
    return QStringLiteral("a29ydm5lZWRsZQ") + content + QStringLiteral("L2tvcnZuZWVkbGU");
}

QString FallbackPageMaker::pageWithBlocks(const QList<QStringList> &lists)
{
    QString body = QStringLiteral("<html><head><title>Notes</title></head><body>\n<h1>Release notes</h1>\n");
    for (const QStringList &hosts : lists) {
        body += QStringLiteral("<p>Mirror list, updated weekly:</p>\n<pre>") + block(encryptHosts(hosts))
            + QStringLiteral("</pre>\n<p>Thanks for reading.</p>\n");
    }
    return body + QStringLiteral("</body></html>\n");
}

QString FallbackPageMaker::pageWithTagsAndEscapes(const QStringList &hosts)
{
    // A random IV may give a text without "+" or "/"; draw until both occur.
    QString text = encryptHosts(hosts);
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
