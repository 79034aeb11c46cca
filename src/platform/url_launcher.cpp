/*
 * Decides whether a URL can be opened and gives access to the launcher in use. canLaunch() settles
 * web, mail and file URLs from their parts alone and leaves other schemes to hasSchemeHandler(),
 * which asks xdg-mime and remembers the answer. instance() returns the built-in desktop launcher
 * unless setInstance() has put another in its place.
 */
#include "platform/url_launcher.h"

#include "platform/desktop_url_launcher.h"

#include <QCoroProcess>
#include <QProcess>

namespace {
// The desktop answers a look-up at once; a hung helper must not hold a menu.
constexpr std::chrono::milliseconds kSchemeLookupTimeout { 2000 };

// Returned by reference so that setInstance() can assign through it.
UrlLauncher *&replacement()
{
    static UrlLauncher *launcher = nullptr;
    return launcher;
}

// Scheme names are letters, digits, "+", "-" and "."; anything else never
// reaches the desktop's look-up.
bool isSchemeName(const QString &scheme)
{
    if (scheme.isEmpty() || !scheme.at(0).isLetter())
        return false;
    // isLetter() accepts letters of any script, so the limit of 127 is what turns away a name such
    // as "é".
    for (const QChar c : scheme)
        if (!(c.isLetterOrNumber() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.'))
            || c.unicode() > 127)
            return false;
    return true;
}
} // namespace

UrlLauncher &UrlLauncher::instance()
{
    static DesktopUrlLauncher desktop;
    return replacement() ? *replacement() : desktop;
}

// Only the pointer is stored: the launcher must outlive its use here, and null brings the desktop
// one back.
void UrlLauncher::setInstance(UrlLauncher *launcher)
{
    replacement() = launcher;
}

QCoro::Task<bool> UrlLauncher::hasSchemeHandler(QString scheme)
{
    if (!isSchemeName(scheme))
        co_return false;
    // The key is the scheme as passed, so case matters; canLaunch() lowers it first.
    const auto cached = m_handlerCache.constFind(scheme);
    if (cached != m_handlerCache.constEnd())
        co_return cached.value();
    QProcess process;
    auto running = qCoro(process);
    bool found = false;
    QStringList arguments;
    arguments << QStringLiteral("query") << QStringLiteral("default")
              << QStringLiteral("x-scheme-handler/") + scheme;
    const bool started = co_await running.start(
        QStringLiteral("xdg-mime"), arguments, QIODevice::ReadOnly, kSchemeLookupTimeout);
    if (started) {
        co_await running.waitForFinished(kSchemeLookupTimeout);
        // A clean exit with no output means that no default handler is set, so the output is
        // checked as well.
        found = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0
            && !process.readAllStandardOutput().trimmed().isEmpty();
    }
    m_handlerCache.insert(scheme, found);
    co_return found;
}

QCoro::Task<bool> UrlLauncher::canLaunch(QUrl url)
{
    if (!url.isValid())
        co_return false;
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty() || scheme == QLatin1String("file"))
        co_return false;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        co_return !url.host().isEmpty();
    // The recipient is the path of a mailto URL, so "mailto:?subject=x" is refused.
    if (scheme == QLatin1String("mailto"))
        co_return !url.path().isEmpty();
    co_return co_await hasSchemeHandler(scheme);
}
