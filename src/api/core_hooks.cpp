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
QCoro::Task<> refreshConfigAfterSwitch(QPointer<LocaleModel> model)
{
    RemoteConfig::FetchOptions options;
    options.timeout = LocaleModel::switchConfigTimeout();
    QCoro::Task<RemoteConfig::FetchResult> fetch = RemoteConfig::fetchRemoteConfig(options);
    co_await std::move(fetch);
    if (model)
        Q_EMIT model->changed();
}
} // namespace

void connectCoreToApi()
{
    LocaleModel::RemoteSource source;
    source.officialWebDomain = [] { return RemoteConfig::officialWebDomain(); };
    source.applyCachedConfig = [](const QString &code) {
        if (const std::optional<QJsonObject> cached = RemoteConfig::configCache(code)) {
            try {
                RemoteConfig::applyConfigConsts(*cached, code);
            } catch (...) { }
        }
    };
    source.refreshAfterSwitch = [](LocaleModel &model, const QString &code) {
        if (ApiService *api = ServiceRegistry::instance().find<ApiService>()) {
            spawnGuarded(loadRemoteTranslations(model, *api, code));
            spawnGuarded(refreshConfigAfterSwitch(&model));
        }
    };
    LocaleModel::setRemoteSource(std::move(source));

    setHtmlPatternSource([]() -> std::optional<QString> {
        const QString key = QStringLiteral("html_check_regex");
        if (!ConfigConsts::value(key).isValid())
            return std::nullopt;
        return configValue(key);
    });
}
