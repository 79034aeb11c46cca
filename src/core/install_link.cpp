/*
 * Takes install parameters from the clipboard text into the app values, marking progress with
 * start-up stages and log lines. readInstallLinkParams reads, decodes, parses and merges;
 * readInstallLinkWithin starts it and limits the wait. applyInstallSource works on the stored
 * parameters, so it must run after the read to see them. setChannelAndSource takes its values from
 * the caller instead and also saves them as settings.
 */
#include "core/install_link.h"

#include "core/app_log.h"
#include "core/app_values.h"
#include "core/prefs_store.h"
#include "platform/clipboard_source.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"
#include "platform/shared_completion.h"
#include "platform/traced_exception.h"

#include <QByteArray>
#include <QTimer>

#include <cctype>

namespace {
// Percent-decoding as a URI component: "+" stays "+", and a malformed
// escape or bytes that are not UTF-8 are an error.
std::optional<QString> decodeUriComponent(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c != '%') {
            out.append(c);
            continue;
        }
        // Both hex digits must lie inside the text: "a%4" ends too early and gives none. The cast
        // to uchar matters because isxdigit is undefined for negative values.
        if (i + 2 >= in.size() || !std::isxdigit(uchar(in.at(i + 1))) || !std::isxdigit(uchar(in.at(i + 2))))
            return std::nullopt;
        const int value = in.mid(i + 1, 2).toInt(nullptr, 16);
        out.append(char(value));
        i += 2;
    }
    const QString decoded = QString::fromUtf8(out);
    // fromUtf8 replaces bad bytes instead of failing, so only encoding again reveals them: "%FF"
    // comes back as three bytes, not one.
    if (decoded.toUtf8() != out)
        return std::nullopt;
    return decoded;
}
} // namespace

QMap<QString, QString> parseInstallLinkText(const QString &input)
{
    QString text = input;
    if (!text.isEmpty()) {
        for (;;) {
            const qsizetype question = text.indexOf(QLatin1Char('?'));
            const qsizetype equals = text.indexOf(QLatin1Char('='));
            // Cuts only while a "?" stands before the first "=": "page?a?source=x" becomes
            // "a?source=x", then "source=x". A "?" inside a value stays.
            if (question < 0 || equals < 0 || question > equals)
                break;
            text = text.mid(question + 1);
        }
    }
    QMap<QString, QString> params;
    for (QString piece : text.split(QLatin1Char('&'))) {
        piece.removeIf([](QChar c) { return c.isSpace(); });
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        // Splits at the first "=", so "a=b=c" gives "b=c" for a. A repeated name keeps its last
        // value.
        params.insert(piece.left(equals), piece.mid(equals + 1));
    }
    return params;
}

QCoro::Task<> readInstallLinkParams()
{
    try {
        std::optional<QString> clipboard = co_await ClipboardSource::current().readText();
        QString text = clipboard.value_or(QString());
        if (const std::optional<QString> decoded = decodeUriComponent(text)) {
            text = *decoded;
        } else {
            // The undecoded text is kept and still parsed below.
            queueToFile(QStringLiteral("Install link: not a valid URI component"));
            AppValues::setStartupStage(11);
        }
        queueToFile(QStringLiteral("Tlfcs"));
        queueToFile(QStringLiteral("Tlfcc"));
        AppValues::setStartupStage(12);
        QMap<QString, QString> params = AppValues::installLinkParams();
        const QMap<QString, QString> read = parseInstallLinkText(text);
        // Entries just read replace stored ones of the same name; the others stay.
        for (auto it = read.cbegin(); it != read.cend(); ++it)
            params.insert(it.key(), it.value());
        AppValues::setInstallLinkParams(params);
        AppValues::setStartupStage(13);
    } catch (...) {
        queueToFile(TracedException::textOf(std::current_exception()));
        AppValues::setStartupStage(14);
    }
}

QCoro::Task<> readInstallLinkWithin(std::chrono::milliseconds limit)
{
    SharedCompletion done;
    // The completion is passed as a parameter, which the coroutine frame copies; a capture would
    // be gone with the temporary lambda.
    spawnGuarded([](SharedCompletion done) -> QCoro::Task<> {
        co_await readInstallLinkParams();
        done.complete();
    }(done));
    // Lives in this frame: it cannot fire once the wait is over.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, [done]() mutable {
        // Nothing here cancels the read, so it may still store its parameters after the deadline.
        done.fail(std::make_exception_ptr(
            TracedException(QStringLiteral("TimeoutException: the install link took too long"))));
    });
    deadline.start(limit);
    co_await done;
}

void applyInstallSource()
{
    const QMap<QString, QString> params = AppValues::installLinkParams();
    // Presence decides, not content: "source=" sets an empty source, while no entry leaves the
    // source as it was.
    if (params.contains(QStringLiteral("source")))
        AppValues::setInstallSource(params.value(QStringLiteral("source")));
}

void setChannelAndSource(const QString &channel, const QString &source)
{
    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    // An empty argument keeps the current value. The app value changes at once; without a
    // registered store it is just not saved.
    if (!channel.isEmpty()) {
        AppValues::setInstallChannel(channel);
        if (prefs)
            spawnGuarded(prefs->setString(QStringLiteral("resetChannel"), channel));
    }
    if (!source.isEmpty()) {
        AppValues::setInstallSource(source);
        if (prefs)
            spawnGuarded(prefs->setString(QStringLiteral("resetSource"), source));
    }
}
