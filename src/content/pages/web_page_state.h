#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

// The in-app web page: an address bar over an embedded web view. The view
// reports its state here and carries out the requests this state signals;
// without a view the page keeps its address bar and does nothing else.
class WebPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(QUrl initialUrl READ initialUrl CONSTANT)
    Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed)
    Q_PROPERTY(bool hasView READ hasView NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(int loadProgress READ loadProgress NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    explicit WebPageState(const QString &initUrl = QString(), QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString hint() const;
    // The first request of the view: the route's "initUrl" when the page
    // may show it, else an empty page.
    QUrl initialUrl() const;
    bool focused() const { return m_focused; }
    void setFocused(bool focused);
    bool hasView() const { return m_hasView; }
    QString title() const { return m_title; }
    bool canGoBack() const { return m_hasView && m_canGoBack; }
    bool canGoForward() const { return m_hasView && m_canGoForward; }
    bool loading() const { return m_loading; }
    int loadProgress() const { return m_loadProgress; }
    QString errorText() const { return m_errorText; }

    // The address entry: the text as an address or a search; addresses the
    // page does not show go to the link opener or nowhere.
    Q_INVOKABLE void navigate(const QString &text);
    // A navigation the view is about to make (a link, a redirect, a script):
    // true to let it happen. Main-frame links to other applications' schemes
    // are handed to the link opener.
    Q_INVOKABLE bool allowNavigation(const QUrl &url, bool mainFrame);
    // A page asked for a new window: it loads in this view instead.
    Q_INVOKABLE void openWindowRequest(const QUrl &url);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void goForward();
    Q_INVOKABLE void clearText();

    // Reports of the view.
    Q_INVOKABLE void attachView(bool present);
    Q_INVOKABLE void reportHistory(bool canGoBack, bool canGoForward);
    Q_INVOKABLE void reportUrl(const QUrl &url);
    Q_INVOKABLE void reportTitle(const QString &title);
    Q_INVOKABLE void reportProgress(int progress);
    Q_INVOKABLE void reportLoadStarted();
    Q_INVOKABLE void reportLoadFinished(bool succeeded, const QString &error);

Q_SIGNALS:
    void changed();
    // Requests to the view, sent only while there is one.
    void loadRequested(const QUrl &url);
    void reloadRequested();
    void backRequested();
    void forwardRequested();
    // The page gives up the keyboard focus (the address bar closes).
    void focusReleased();

private:
    void openOutside(const QUrl &url);

    QString m_initUrl;
    QString m_text;
    bool m_focused = false;
    bool m_hasView = false;
    QString m_title;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_loading = false;
    int m_loadProgress = 0;
    QString m_errorText;
};
