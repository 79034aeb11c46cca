#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>

#include <chrono>
#include <functional>

// The page scaffold's state: whether the body is scrolled (for the line under
// the top bar) and whether the connection-trouble buttons show.
class AppPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool scrolled READ scrolled NOTIFY scrolledChanged)
    Q_PROPERTY(bool showNetworkRetry READ showNetworkRetry NOTIFY networkChanged)
    Q_PROPERTY(bool showHubReset READ showHubReset NOTIFY networkChanged)

public:
    // How often the network state behind the two buttons is read again.
    static std::chrono::milliseconds networkPollInterval;

    explicit AppPageState(QObject *parent = nullptr);

    bool scrolled() const { return m_scrolled; }
    bool showNetworkRetry() const { return m_showRetry; }
    bool showHubReset() const { return m_showReset; }

    // The scrolling view of a page body: the first flickable below the body
    // (breadth first, the body itself left out), or none.
    Q_INVOKABLE static QQuickItem *findScrollSource(QQuickItem *body);
    // A press and release at these scene points: a tap takes the keyboard
    // focus to the page's sink, unless it landed on the page's item that
    // holds the focus (a field tapped into keeps it); a drag changes nothing.
    Q_INVOKABLE static void releaseFocus(QQuickItem *sink, QPointF pressPoint, QPointF releasePoint);
    // A vertical scroll of the body reached this offset.
    Q_INVOKABLE void reportScroll(qreal offset);
    Q_INVOKABLE void refreshNetworkState();
    // The red button (bring the network up again) and the hub button (the
    // same in its reset mode).
    Q_INVOKABLE void retryNetwork();
    Q_INVOKABLE void resetHubs();
    // Goes back on the router when the page can be popped.
    Q_INVOKABLE void back();

Q_SIGNALS:
    void scrolledChanged();
    void networkChanged();

private:
    bool m_scrolled = false;
    bool m_showRetry = false;
    bool m_showReset = false;
    QTimer m_poll;
};
