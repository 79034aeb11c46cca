#pragma once

#include "core/store_credit.h"
#include "core/user.h"
#include "store/agent_info.h"
#include "store/coupon.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AccessModel;
class AnalyticsService;
class ApiService;
class PrefsStore;
class SharedCompletion;
class StoreModel;
class VpnModel;

// Options of the user model's requests (defaulted arguments, so they live
// outside the class).
struct UserRefreshOptions
{
    std::optional<QString> token; // else the current user's
    std::optional<std::chrono::milliseconds> timeout;
    // Given: skipped while "user_status" is in flight or younger than this.
    std::optional<std::chrono::milliseconds> interval;
    bool devices = false;
    bool used = false;
    std::optional<QString> node; // "<node name>|<node type>"
    bool markNewUser = false;
    // Off: a refused session is not taken to the session-end path; the
    // error goes to onError as it came.
    bool useErrorMessage = true;
    std::function<void()> onComplete;
    std::function<void(const std::optional<User> &)> onDone;
    std::function<void(std::exception_ptr)> onError;
};

struct UserStatusOptions
{
    bool devices = false;
    std::optional<QString> node;
    std::optional<std::chrono::milliseconds> timeout;
    bool used = false;
};

struct UserErrorOptions
{
    bool notify = true;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onComplete;
    bool useErrorMessage = true;
};

struct UserRemoveTokenOptions
{
    std::optional<QString> token;
    std::function<void(const User &)> onDone;
    std::function<void(std::exception_ptr)> onError;
};

// The signed-in user, shared by every screen: the one place where a user
// becomes current, the stored user, the user refresh and its error policy,
// the session end and sign-out. Notifies after every change; setUser itself
// does not (its callers do).
//
// Replies are tied to the session they were asked for: every change of uid
// starts a new session generation, and a refresh, token removal or
// entitlement load whose generation is no longer current is dropped.
class UserModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the root view")
    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY changed)
    Q_PROPERTY(QString userKind READ userKind NOTIFY changed)
    Q_PROPERTY(bool admin READ isAdmin NOTIFY changed)

public:
    using ErrorCallback = std::function<void(std::exception_ptr)>;

    struct Timing
    {
        // Between the session-end sign-out and the way home.
        std::chrono::milliseconds sessionFollowUpDelay { 50 };
    };

    using RefreshOptions = UserRefreshOptions;
    using StatusOptions = UserStatusOptions;
    using ErrorOptions = UserErrorOptions;
    using RemoveTokenOptions = UserRemoveTokenOptions;

    // The registered services (any of them may be missing in tests).
    explicit UserModel(QObject *parent = nullptr);
    UserModel(ApiService *api, PrefsStore *prefs, VpnModel *vpn, QObject *parent = nullptr);
    ~UserModel() override;

    // --- wiring ---
    void setTiming(const Timing &timing) { m_timing = timing; }
    void setAccessModel(AccessModel *model);
    void setStoreModel(StoreModel *model);
    // Default: the registered analytics service, looked up at first use.
    void setAnalytics(AnalyticsService *analytics) { m_analytics = analytics; }
    ApiService *api() const { return m_api; }
    VpnModel *vpn() const { return m_vpn; }

    // --- state ---
    const std::optional<User> &user() const { return m_user; }
    // Mutable access for the loaders that fill the current user (access,
    // check-in counters); callers notify.
    std::optional<User> &userRef() { return m_user; }
    quint64 sessionGeneration() const { return m_sessionGeneration; }
    bool sessionDialogShown() const { return m_sessionDialogShown; }
    // Roles of a stored record without reply data (an administrator's
    // sign-out keeps them).
    const QSet<QString> &retainedRoles() const { return m_retainedRoles; }
    bool isNewUser() const;
    bool userNeverPurchased() const;

    // --- tests of the user ---
    // A current user with a real uid, a name and a token whose data says
    // "ok", or that the plan ran out ("not time", "not flow").
    bool isSignedIn() const;
    QString userKind() const;
    // Plan time left; zero without a user, without plan time or below one
    // whole second.
    std::chrono::milliseconds timeLeft() const;
    bool hasRole(const QString &role) const;
    bool isAdmin() const { return hasRole(QStringLiteral("admin")); }

    // --- changes ---
    void setUser(std::optional<User> user);
    void clearUserData();
    void setNewUser(bool flag);
    void setUserNeverPurchased(bool flag);
    void onUserKindChanged(const QString &kind);
    void notifyListeners() { Q_EMIT changed(); }
    // Without a hook: the status refresh below, started without waiting.
    Q_INVOKABLE void refreshCheckInStatus();

    // --- the stored user ---
    // Reads "user" from secure storage and makes it current; a record
    // without data only gives the retained roles. Never fails.
    QCoro::Task<std::optional<User>> loadStoredUser();
    // The load the constructor started; completes once it has ended.
    QCoro::Task<std::optional<User>> storedUserLoad();
    bool storedUserLoaded() const;

    // --- requests ---
    // Never fails to its caller; see RefreshOptions.
    QCoro::Task<> refreshUser(RefreshOptions options = {});
    // Fails with ApiException or with an error carrying a message.
    static QCoro::Task<User> requestUserStatus(ApiService &api, QString token, StatusOptions options = {});
    // The model's one error handler; logs and shows nothing itself.
    void handleError(std::exception_ptr error, ErrorOptions options = {});

    // --- session end and sign-out ---
    // A refused session: while signed in, one device-logged-out dialog at a
    // time, then a sign-out without revoke and the way home.
    void onSessionInvalid(std::exception_ptr error, ErrorCallback onError = {}, bool notify = true);
    // Always clears the local session. The token revoke goes out at once
    // when the app context is ready, else at its first readiness in this
    // run (a quit before that drops it).
    QCoro::Task<> logout(bool skipRevoke = false, std::function<void()> onDone = {});
    QCoro::Task<> removeDeviceToken(QString tid, RemoveTokenOptions options = {});
    static QCoro::Task<User> requestTokenDelete(ApiService &api, QString token, QString tid);
    // A revoke held back until the app context is ready (tests).
    bool revokePending() const { return m_revokePending; }

    // --- per-user reward lists (emptied by clearUserData) ---
    using DataCallback = std::function<void(const QJsonObject &)>;
    using AgentCallback = std::function<void(const std::optional<AgentInfo> &)>;
    const QList<Coupon> &unusedCoupons() const { return m_unusedCoupons; }
    const QList<Coupon> &usedCoupons() const { return m_usedCoupons; }
    const QList<StoreCredit> &storeCredits() const { return m_storeCredits; }
    // Puts the record in place of the credit of the same number and
    // notifies; false when no credit has that number.
    bool replaceStoreCredit(const StoreCredit &credit);
    const std::optional<AgentInfo> &agentInfo() const { return m_agentInfo; }
    const QList<WithdrawalOption> &withdrawalOptions() const { return m_withdrawalOptions; }
    // Fills an empty agent e-mail with the user's own and sets the analytics
    // default "agent_status".
    void setAgentInfo(std::optional<AgentInfo> info);
    // The loaders never fail outward: a failure keeps the old data and goes
    // to handleError; a reply for a user who is no longer current is dropped.
    QCoro::Task<> loadCoupons();
    QCoro::Task<> loadStoreCredits(std::optional<std::chrono::milliseconds> interval = std::nullopt,
        std::function<void()> onLoaded = {});
    QCoro::Task<> loadAgentStatus(std::chrono::milliseconds cacheAge, AgentCallback onLoaded = {});
    QCoro::Task<> loadWithdrawalOptions(std::chrono::milliseconds cacheAge);

    // --- rewards operations: onDone runs first on every path ---
    QCoro::Task<> redeemPoints(QString pid, QString method, DataCallback onSuccess, ErrorCallback onError,
        std::function<void()> onDone);
    QCoro::Task<> withdrawUsdt(
        QString optionId, DataCallback onSuccess, ErrorCallback onError, std::function<void()> onDone);
    QCoro::Task<> updateAgent(QString email, QString wallet, AgentCallback onSuccess, ErrorCallback onError,
        std::function<void()> onDone);
    QCoro::Task<> applyForAgent(AgentCallback onSuccess, ErrorCallback onError, std::function<void()> onDone);
    QCoro::Task<> checkIn(ErrorCallback onError, std::function<void()> onDone, DataCallback onSuccess);
    // Counters only when all three are integers; the refetch time only when
    // it parses to year 1 or later.
    void applyCheckInStatus(const QJsonObject &data);
    // The check-in status refresh itself (what refreshCheckInStatus runs
    // without a hook); completes at once when throttled.
    QCoro::Task<> runCheckInStatusRefresh();
    // When the check-in status is worth asking again; process-wide.
    static std::optional<QDateTime> &nextCheckInStatusTime();
    // The user refresh after a successful reward request: its failure never
    // turns the success into an error (a refused session still ends).
    QCoro::Task<> refreshAfterReward();
    // The shape the reward operations share: the request, the user refresh
    // after success, onDone first on every path, failures through handleError.
    struct RewardRequestOptions
    {
        bool refreshUser = true;
        bool notify = false;
        // Takes the reply in before anything else; a throw fails the request.
        std::function<void(const QJsonObject &)> apply;
    };
    QCoro::Task<> runRewardRequest(QCoro::Task<QJsonObject> request, RewardRequestOptions options,
        DataCallback onSuccess, ErrorCallback onError, std::function<void()> onDone);
    // Makes another order of the user current; the new user goes to onDone,
    // a failure through handleError to onError.
    QCoro::Task<> switchPlan(QString oid, std::function<void(std::exception_ptr)> onError,
        std::function<void(const std::optional<User> &)> onDone);

    // Awaits one request of the model: its failure goes to handleError with
    // `handling`; nothing happens once the model went.
    QCoro::Task<> handlingFailure(QCoro::Task<> request, ErrorOptions handling);

    // The message an error handler reads off a failure; a failure without
    // one becomes a plain error with translate("unexpected_error").
    static QString messageOfFailure(std::exception_ptr &error);
    // Whether the message of a failure is a refused session.
    static bool isInvalidSessionMessage(const QString &message);
    static bool isInvalidSessionError(const std::exception_ptr &error);
    // A reason that says the plan ran out ("not time", "not flow").
    static bool outOfPlan(const QString &reason);
    // data "token"."token" gets the sent token unless the reply holds one.
    static void fillSentToken(QJsonObject &data, const QString &sent);

Q_SIGNALS:
    void changed();
    // The user kind changed (menus and ads follow it).
    void userKindChanged(const QString &kind);
    // The check-in status of a new or looked-up user is being asked again.
    void checkInStatusRefreshAsked();
    // Another user (or none) took over: the per-user lists of the store,
    // reward and message loaders are dropped, and the new user's in-app
    // messages are due.
    void perUserListsCleared();
    void inAppMessagesDue();

private:
    struct RewardLoad
    {
        QString key;
        std::optional<std::chrono::milliseconds> interval;
        std::function<QCoro::Task<QJsonObject>(ApiService &, QString token)> request;
        // Applies the reply; throws on a reply of the wrong shape.
        std::function<void(const QJsonObject &)> apply;
    };
    QCoro::Task<> runRewardLoad(RewardLoad load);
    // How a request that holds "user_status" for the session it was asked
    // in ends when it fails.
    struct SessionRequestFailure
    {
        quint64 session = 0;
        ErrorOptions handling;
        // An ended session's failure does not notify either.
        bool quietForEndedSession = false;
    };
    // Awaits such a request: on failure the mark comes down (even once the
    // model went) and an ended session's refusal cannot end the current one.
    QCoro::Task<> holdingUserStatus(QCoro::Task<> request, SessionRequestFailure ending);
    QCoro::Task<> applyUserRefresh(RefreshOptions options, quint64 generation, QString token);
    QCoro::Task<> applyTokenDelete(
        QString tid, QString token, std::function<void(const User &)> onDone, quint64 generation);
    QCoro::Task<> applyRewardReply(QCoro::Task<QJsonObject> request, RewardRequestOptions options,
        DataCallback onSuccess, std::function<void()> onDone);
    QCoro::Task<> applyPlanSwitch(QString oid, std::function<void(const std::optional<User> &)> onDone);
    QCoro::Task<> finishAgentReply(QCoro::Task<QJsonObject> request, AgentCallback onSuccess,
        ErrorCallback onError, std::function<void()> onDone);
    QString currentToken() const { return m_user ? m_user->token : QString(); }

    QCoro::Task<> showSessionEnded();
    QCoro::Task<> sessionFollowUp();
    AnalyticsService *analytics() const;
    void writeFlagSetting(const QString &key, bool flag);
    std::optional<Access> lookUpAccess(const QString &oid) const;

    ApiService *m_api = nullptr;
    PrefsStore *m_prefs = nullptr;
    VpnModel *m_vpn = nullptr;
    mutable AnalyticsService *m_analytics = nullptr;
    QPointer<AccessModel> m_accessModel;
    QPointer<StoreModel> m_storeModel;
    Timing m_timing;

    std::unique_ptr<SharedCompletion> m_storedLoad;
    std::optional<User> m_storedResult;
    bool m_sessionDialogShown = false;
    std::optional<User> m_user;
    mutable std::optional<bool> m_isNewUser;
    mutable std::optional<bool> m_userNeverPurchased;
    QSet<QString> m_retainedRoles;
    quint64 m_sessionGeneration = 0;
    bool m_revokePending = false;
    QList<Coupon> m_unusedCoupons;
    QList<Coupon> m_usedCoupons;
    QList<StoreCredit> m_storeCredits;
    std::optional<AgentInfo> m_agentInfo;
    QList<WithdrawalOption> m_withdrawalOptions;
};
