/*
 * Applies a remotely configured change of channel and source to an installation that has reached a
 * given age. The rule is checked first, then the age, and only then does the code wait for the
 * root navigator, so a young installation costs no wait. With an unchanged source or a silent rule
 * the values are written directly; otherwise a dialog asks and its result decides.
 */
#include "shell/network/channel_reset.h"

#include "api/config_consts.h"
#include "core/app_values.h"
#include "core/helpers.h"
#include "core/install_link.h"
#include "core/locale_model.h"
#include "core/prefs_store.h"
#include "platform/clock.h"
#include "platform/guarded_zone.h"
#include "platform/router_navigator_key.h"
#include "platform/service_registry.h"
#include "platform/traced_exception.h"
#include "shell/dialogs/dialog_host.h"
#include "shell/dialogs/popup_dialog_state.h"

ChannelReset::Timing &ChannelReset::timing()
{
    static Timing t;
    return t;
}

qint64 ChannelReset::installationAgeDays(const QDateTime &installedAt, const QDateTime &now)
{
    // The division drops the remainder: 47 hours give 1 day and 48 give 2.
    return installedAt.msecsTo(now) / (24LL * 3600 * 1000);
}

QCoro::Task<> ChannelReset::checkChannelReset()
{
    const std::optional<QJsonValue> decoded
        = tryParseJson(configValue(QStringLiteral("app_reset_channel_and_source"), QStringLiteral("{}")));
    // Broken JSON, a value that is not an object and the default "{}" all mean that there is no
    // rule, which ends the check quietly.
    if (!decoded || !decoded->isObject() || decoded->toObject().isEmpty())
        co_return;
    const QJsonObject rule = decoded->toObject();

    PrefsStore *prefs = ServiceRegistry::instance().find<PrefsStore>();
    const std::optional<QString> installed
        = prefs ? prefs->getString(QStringLiteral("appInstallTime")) : std::nullopt;
    const std::optional<QDateTime> installedAt
        = installed ? parseServerTime(std::optional<QString>(*installed)) : std::nullopt;
    // A rule exists at this point, so a missing store or an absent or unreadable install time is
    // an error and not a quiet skip.
    if (!installedAt)
        throw TracedException(QStringLiteral("no install time to age the installation by"));
    const qint64 age = installationAgeDays(*installedAt, Clock::now());

    const QJsonValue daysValue = rule.value(QStringLiteral("days"));
    // Only an absent "days" gets the default of 7. A JSON null is present but not a number, so it
    // throws.
    if (!daysValue.isUndefined() && !daysValue.isDouble())
        throw TracedException(QStringLiteral("\"days\" of the channel reset is not a number"));
    const double days = daysValue.isUndefined() ? 7 : daysValue.toDouble();
    const bool force = isTruthy(rule.value(QStringLiteral("force")));
    const bool silent = isTruthy(rule.value(QStringLiteral("silent")));
    const QString channel = jsonText(rule.value(QStringLiteral("channel")));
    const QString source = jsonText(rule.value(QStringLiteral("source")));
    // An empty source in the rule does not count as a change.
    const bool sourceChanged = !source.isEmpty() && source != AppValues::installSource();
    // The limit may be a fraction while the age is whole: with 7.5 days an age of 7 stops here and
    // 8 goes on.
    if (age < days)
        co_return;

    const bool mounted = co_await waitForRootMounted(timing().contextPolls, timing().contextPoll);
    if (!mounted)
        co_return;
    // An unchanged source needs no question even when the rule is not silent; an empty string is
    // then passed in its place.
    if (!sourceChanged || silent) {
        setChannelAndSource(channel, sourceChanged ? source : QString());
        co_return;
    }
    const LocaleModel &locale = LocaleModel::instance();
    auto *state = new PopupDialogState;
    state->setHeaderView(QStringLiteral("ChannelResetIcon"));
    state->setTitle(locale.translate(QStringLiteral("reset_channel_source_title")));
    state->setMessage(locale.translate(QStringLiteral("reset_channel_source_msg")));
    state->setParagraphAlignment(Qt::AlignLeft);
    state->setDismissLabel(locale.translate(QStringLiteral("update_button")));
    QString view = QStringLiteral("PopupDialog");
    // "force" only alters how the dialog is shown. Channel and source are still written only on a
    // true result, and a dialog closed without a value reads as false.
    const QVariant result = co_await DialogHost::instance().show(std::move(view), state, !force);
    if (result.toBool())
        setChannelAndSource(channel, source);
}
