#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

class AnalyticsSink;

// The app's one door to analytics. Every call is fire-and-forget: sink
// failures are swallowed and never reach the caller. Without a sink the
// maps are still kept, but nothing is sent.
class AnalyticsService
{
public:
    static constexpr int kMaxTextLength = 100;

    explicit AnalyticsService(std::unique_ptr<AnalyticsSink> sink = nullptr);
    ~AnalyticsService();

    // The registry's factory: the JSON-lines sink at
    // "<app support>/analytics.jsonl" when the built-in options table lists
    // the bundle id, else no backend.
    static QCoro::Task<AnalyticsService *> create();
    static QString defaultSinkPath();

    bool hasBackend() const { return m_sink != nullptr; }
    AnalyticsSink *sink() const { return m_sink.get(); }

    void logEvent(const QString &name, QVariantMap parameters = {});
    void setDefaultParameters(QVariantMap parameters);
    void setUserProperty(const QString &name, const QVariant &value);
    void setUserId(const QString &uid);
    void logBeginCheckout(const std::optional<QString> &coupon, const QVariantList &items, double value);
    void logAttribution() { }
    // What the router's screen-view observer logs for each page route.
    void logScreenView(const QString &routeName);

    const QVariantMap &defaultParameters() const { return m_defaultParameters; }
    const QVariantMap &userProperties() const { return m_userProperties; }

    // Cleans parameters in place: booleans become 1/0; unless raw, values
    // that are neither texts nor numbers become their text (none "null");
    // texts are cut to 100 characters; secrets are masked. Raw gives none.
    static std::optional<QVariantMap> sanitizeParams(QVariantMap &parameters, bool raw = false);

private:
    template <class F> void guarded(F &&call) noexcept;

    std::unique_ptr<AnalyticsSink> m_sink;
    QVariantMap m_defaultParameters;
    QVariantMap m_userProperties;
};
