/*
 * Passes events, user properties and ids on to one optional sink, and keeps its own copies of the
 * default parameters and user properties. logEvent and setDefaultParameters clean their maps with
 * sanitizeParams first, while the checkout event goes out as it was built. Calls reach the sink
 * through guarded, which does nothing without a sink and swallows exceptions. The kept maps are
 * updated before that step, so their content does not depend on delivery. The sink is fixed at
 * construction, and create picks it.
 */
#include "core/analytics_service.h"

#include "core/app_values.h"
#include "core/firebase_options.h"
#include "core/helpers.h"
#include "platform/analytics_file_sink.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStandardPaths>

namespace {
// Bool is not listed, because sanitizeParams has already turned it into an int when it asks.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Containers go through JSON because QVariant::toString() gives an empty text for a map.
QString standardText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    case QMetaType::QVariantMap:
        return encodeJson(QJsonValue::fromVariant(value));
    default:
        return value.toString();
    }
}
} // namespace

AnalyticsService::AnalyticsService(std::unique_ptr<AnalyticsSink> sink)
    : m_sink(std::move(sink))
{
    // Puts the key "type" into userProperties() from the start, with no value.
    setUserProperty(QStringLiteral("type"), QVariant());
}

// Defined here, where AnalyticsSink is a complete type, which unique_ptr needs to delete it.
AnalyticsService::~AnalyticsService() = default;

QString AnalyticsService::defaultSinkPath()
{
    const QString dir = AppValues::appSupportDir().value_or(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
    return QDir(dir).filePath(QStringLiteral("analytics.jsonl"));
}

QCoro::Task<AnalyticsService *> AnalyticsService::create()
{
    // The backend starts only for a bundle id the built-in options table
    // lists, and once started it stays for the process.
    static bool backendStarted = false;
    // While the flag is false each call looks again; once it is true the options table is no
    // longer consulted.
    if (!backendStarted && hasFirebaseOptions())
        backendStarted = true;
    if (!backendStarted)
        co_return new AnalyticsService();
    co_return new AnalyticsService(std::make_unique<AnalyticsFileSink>(defaultSinkPath()));
}

// The catch-all is what makes noexcept hold: an exception leaving this function would end the
// process.
template <class F> void AnalyticsService::guarded(F &&call) noexcept
{
    if (!m_sink)
        return;
    try {
        call(*m_sink);
    } catch (...) {
        // Analytics never disturbs its caller.
    }
}

std::optional<QVariantMap> AnalyticsService::sanitizeParams(QVariantMap &parameters, bool raw)
{
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        QVariant &value = it.value();
        // Masking comes first and skips the other rules; a secret key without a value falls
        // through and becomes "null" unless raw.
        if (isSecretKey(it.key()) && value.isValid() && !value.isNull()) {
            value = QStringLiteral("***");
            continue;
        }
        if (value.typeId() == QMetaType::Bool)
            value = value.toBool() ? 1 : 0;
        else if (!raw && value.typeId() != QMetaType::QString && !isNumber(value))
            value = standardText(value);
        // Runs after the conversion, so JSON made from a list is cut too: 250 characters become
        // 100. Raw texts are cut as well.
        if (value.typeId() == QMetaType::QString && value.toString().size() > kMaxTextLength)
            value = value.toString().left(kMaxTextLength);
    }
    if (raw)
        return std::nullopt;
    return parameters;
}

void AnalyticsService::logEvent(const QString &name, QVariantMap parameters)
{
    if (!m_sink)
        return;
    const QVariantMap cleaned = sanitizeParams(parameters).value_or(QVariantMap());
    guarded([&](AnalyticsSink &sink) { sink.logEvent(name, cleaned); });
}

void AnalyticsService::setDefaultParameters(QVariantMap parameters)
{
    sanitizeParams(parameters, true);
    // Merges by key: {a:1, b:2} given {b:3} becomes {a:1, b:3}, while the sink receives only
    // {b:3}.
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        m_defaultParameters.insert(it.key(), it.value());
    guarded([&](AnalyticsSink &sink) { sink.setDefaultParameters(parameters); });
}

void AnalyticsService::setUserProperty(const QString &name, const QVariant &value)
{
    m_userProperties.insert(name, value);
    guarded([&](AnalyticsSink &sink) { sink.setUserProperty(name, value); });
}

void AnalyticsService::setUserId(const QString &uid)
{
    m_userProperties.insert(QStringLiteral("uid"), uid);
    guarded([&](AnalyticsSink &sink) { sink.setUserId(uid); });
}

void AnalyticsService::logBeginCheckout(
    const std::optional<QString> &coupon, const QVariantList &items, double value)
{
    QVariantMap parameters { { QStringLiteral("value"), value },
        { QStringLiteral("currency"), QStringLiteral("CNY") }, { QStringLiteral("items"), items } };
    if (coupon)
        parameters.insert(QStringLiteral("coupon"), *coupon);
    // The standard e-commerce event keeps its item records as they are.
    guarded([&](AnalyticsSink &sink) { sink.logEvent(QStringLiteral("begin_checkout"), parameters); });
    logAttribution();
}

void AnalyticsService::logScreenView(const QString &routeName)
{
    logEvent(QStringLiteral("screen_view"), { { QStringLiteral("screen_name"), routeName } });
}
