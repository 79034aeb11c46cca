/*
 * Supplies the texts and the link for getting the app on another device. They are looked up on
 * each read, so a language change only has to emit changed.
 */
#include "share/pages/refer_app_page_state.h"

#include "api/config_consts.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "shell/controls/clipboard_notice.h"

ReferAppPageState::ReferAppPageState(QObject *parent)
    : QObject(parent)
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &ReferAppPageState::changed);
}

QString ReferAppPageState::title() const
{
    return LocaleModel::instance().translateFirst(
        { QStringLiteral("refer_app_title"), QStringLiteral("computer_refer_mobile") });
}

QString ReferAppPageState::message() const
{
    return LocaleModel::instance().translateFirst(
        { QStringLiteral("refer_app_msg"), QStringLiteral("refer_computer_body") });
}

// The first key present in the config wins, even if its value is empty; later keys are then not
// tried. With none present the link is empty, and copy() does nothing.
QString ReferAppPageState::link()
{
    for (const char *key : { "refer_app_link", "computer_refer_mobile", "official_web_domain" }) {
        if (ConfigConsts::contains(QLatin1String(key)))
            return configValue(QLatin1String(key));
    }
    return {};
}

QString ReferAppPageState::copyLabel() const
{
    return LocaleModel::instance().translate(QStringLiteral("copy_to_clipboard"));
}

void ReferAppPageState::copy(QQuickItem *context)
{
    const QString text = link();
    if (!text.isEmpty())
        spawnGuarded(copyToClipboard(QPointer<QQuickItem>(context), text));
}
