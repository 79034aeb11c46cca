/*
 * Holds the state of an address bar over a web view and decides what happens to an address: load
 * it in the view, hand it to another application, or drop it. Typed text, page navigations and
 * window requests all go through webNavigationFor(), so the same rule decides each of them. What
 * the view reports is stored and announced through one shared changed signal. Orders to the view
 * leave as request signals, which are held back until attachView(true) has been called.
 */
#include "content/pages/web_page_state.h"

#include "content/link_opener.h"
#include "content/web_search.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"

#include <QPointer>

namespace {

// The link is taken by value because the coroutine can still be suspended after openOutside() has
// returned and its temporary string is gone.
QCoro::Task<> openIfLaunchable(QString link)
{
    // Only what another application takes leaves the page; an unknown
    // scheme must not be read as an in-app route.
    QCoro::Task<bool> check = canOpenLink(link);
    if (!co_await std::move(check))
        co_return;
    QCoro::Task<bool> open = openLink(link);
    co_await std::move(open);
}

} // namespace

WebPageState::WebPageState(const QString &initUrl, QObject *parent)
    : QObject(parent)
    , m_initUrl(initUrl)
    , m_text(initUrl)
{ }

void WebPageState::setText(const QString &text)
{
    // Emitting only on a real change keeps a two-way binding from looping.
    if (m_text == text)
        return;
    m_text = text;
    Q_EMIT changed();
}

QString WebPageState::hint() const
{
    return webSearchHint();
}

QUrl WebPageState::initialUrl() const
{
    const QUrl url(m_initUrl, QUrl::StrictMode);
    if (webNavigationFor(url) == WebNavigation::Load)
        return url;
    return QUrl(QStringLiteral("about:blank"));
}

void WebPageState::setFocused(bool focused)
{
    if (m_focused == focused)
        return;
    m_focused = focused;
    Q_EMIT changed();
}

void WebPageState::navigate(const QString &text)
{
    const QUrl url = urlForAddressEntry(text);
    switch (webNavigationFor(url)) {
    case WebNavigation::Load:
        // Without a view the address is dropped, but the focus is still released below.
        if (m_hasView)
            Q_EMIT loadRequested(url);
        break;
    case WebNavigation::OpenOutside:
        openOutside(url);
        break;
    case WebNavigation::Refuse:
        break;
    }
    Q_EMIT focusReleased();
    // Once this is cleared, reportUrl() may write to the field again.
    setFocused(false);
}

bool WebPageState::allowNavigation(const QUrl &url, bool mainFrame)
{
    const WebNavigation decision = webNavigationFor(url);
    // A subframe gets false here and launches nothing; only the main frame may open another
    // application.
    if (decision == WebNavigation::OpenOutside && mainFrame)
        openOutside(url);
    return decision == WebNavigation::Load;
}

void WebPageState::openWindowRequest(const QUrl &url)
{
    if (webNavigationFor(url) == WebNavigation::Load) {
        if (m_hasView)
            Q_EMIT loadRequested(url);
    } else if (webNavigationFor(url) == WebNavigation::OpenOutside) {
        openOutside(url);
    }
}

void WebPageState::openOutside(const QUrl &url)
{
    spawnGuarded(openIfLaunchable(url.toString(QUrl::FullyEncoded)));
}

void WebPageState::reload()
{
    if (m_hasView)
        Q_EMIT reloadRequested();
}

void WebPageState::goBack()
{
    // canGoBack() also requires a view, so history left over from a detached view sends nothing.
    if (canGoBack())
        Q_EMIT backRequested();
}

void WebPageState::goForward()
{
    if (canGoForward())
        Q_EMIT forwardRequested();
}

void WebPageState::clearText()
{
    setText(QString());
}

void WebPageState::attachView(bool present)
{
    if (m_hasView == present)
        return;
    m_hasView = present;
    Q_EMIT changed();
}

void WebPageState::reportHistory(bool canGoBack, bool canGoForward)
{
    if (m_canGoBack == canGoBack && m_canGoForward == canGoForward)
        return;
    m_canGoBack = canGoBack;
    m_canGoForward = canGoForward;
    Q_EMIT changed();
}

// about:blank is skipped so that the empty page from initialUrl() does not replace the text
// already in the field.
void WebPageState::reportUrl(const QUrl &url)
{
    // The field shows where the view is, unless the user is typing in it.
    if (m_focused || url == QUrl(QStringLiteral("about:blank")))
        return;
    setText(url.toString());
}

void WebPageState::reportTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT changed();
}

void WebPageState::reportProgress(int progress)
{
    // Out-of-range reports are clamped before the comparison: 130 counts as 100 and -5 as 0.
    progress = qBound(0, progress, 100);
    if (m_loadProgress == progress)
        return;
    m_loadProgress = progress;
    Q_EMIT changed();
}

void WebPageState::reportLoadStarted()
{
    m_loading = true;
    m_errorText.clear();
    Q_EMIT changed();
}

void WebPageState::reportLoadFinished(bool succeeded, const QString &error)
{
    m_loading = false;
    // An error text passed along with a success is ignored.
    m_errorText = succeeded ? QString() : error;
    Q_EMIT changed();
}
