/*
 * Adapts the remote configuration and the API client to two interfaces that are looked up through
 * the service registry. connectCoreToApi registers one adapter for each. The locale adapter
 * applies a language's cached configuration and, as a separate call, starts the translation load
 * and a configuration fetch as guarded tasks.
 */
#include "api/core_hooks.h"

#include "api/api_service.h"
#include "api/config_consts.h"
#include "api/remote_config.h"
#include "api/translation_fetch.h"
#include "core/helpers.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/service_registry.h"

#include <QPointer>

namespace {
// The QPointer lets the model be destroyed while the fetch is suspended; a plain pointer would
// dangle at the emit.
QCoro::Task<> refreshConfigAfterSwitch(QPointer<LocaleModel> model)
{
    RemoteConfig::FetchOptions options;
    options.timeout = LocaleModel::switchConfigTimeout();
    QCoro::Task<RemoteConfig::FetchResult> fetch = RemoteConfig::fetchRemoteConfig(options);
    co_await std::move(fetch);
    // The fetch result is not looked at, so changed() is emitted after any outcome that does not
    // throw.
    if (model)
        Q_EMIT model->changed();
}

class ConfigLocaleRemote final : public LocaleRemote
{
public:
    QString officialWebDomain() const override { return RemoteConfig::officialWebDomain(); }
    void applyCachedConfig(const QString &code) override
    {
        if (const std::optional<QJsonObject> cached = RemoteConfig::configCache(code)) {
            // An exception from the cached configuration ends here, so it does not reach the
            // caller.
            try {
                RemoteConfig::applyConfigConsts(*cached, code);
            } catch (...) { }
        }
    }
    void refreshAfterSwitch(LocaleModel &model, const QString &code) override
    {
        // Only once start-up has registered the API client.
        if (ApiService *api = ServiceRegistry::instance().find<ApiService>()) {
            spawnGuarded(loadRemoteTranslations(model, *api, code));
            spawnGuarded(refreshConfigAfterSwitch(&model));
        }
    }
};

class ConfigHtmlPattern final : public HtmlPatternSource
{
public:
    std::optional<QString> htmlPattern() const override
    {
        const QString key = QStringLiteral("html_check_regex");
        // Without a valid value the answer is nullopt, which differs from a configured text.
        if (!ConfigConsts::value(key).isValid())
            return std::nullopt;
        return configValue(key);
    }
};
} // namespace

void connectCoreToApi()
{
    ServiceRegistry &registry = ServiceRegistry::instance();
    registry.registerInstance<LocaleRemote>(new ConfigLocaleRemote);
    registry.registerInstance<HtmlPatternSource>(new ConfigHtmlPattern);
}
