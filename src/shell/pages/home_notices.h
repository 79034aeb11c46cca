#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

class Router;
class UserModel;

// What the home page tells: the remote notice shown a limited number of
// times per text, the expiry notice of a paid plan about to end, and the
// scrolling notice bar with its link.
class HomeNotices final : public QObject
{
    Q_OBJECT

public:
    // How long the expiry notice stays, and from how many days left it shows.
    static std::chrono::milliseconds expiryNoticeDuration;
    static constexpr int kExpiryNoticeDays = 7;

    explicit HomeNotices(Router *router, QObject *parent = nullptr);

    // The remote notice, unless the limit of showings of its text is used up.
    QCoro::Task<> showHomePopup();
    // A signed-in paid user whose plan ends within a week hears so.
    QCoro::Task<> showExpiryNotice(UserModel *user = nullptr);
    bool homePopupOpen() const { return m_homePopupShown; }
    int homeNoticeCount() const { return m_homeNoticeCount.value_or(0); }
    bool homeNoticeOptOut() const { return m_homeNoticeOptOut; }
    // The main brand's bar text ("" shows none).
    QString noticeBarText() const;
    void noticeBarTap();

Q_SIGNALS:
    void textsChanged();
    // The view shows a snack bar (red for warnings) for durationMs.
    void snackRequested(const QString &message, const QColor &color, int durationMs);
    // The home popup's dialog is up.
    void homePopupOpened(QObject *dialogState);

private:
    QPointer<Router> m_router;
    bool m_homePopupShown = false;
    std::optional<int> m_homeNoticeCount;
    bool m_homeNoticeOptOut = false;
};
