/*
 * Gives the share button its translated label, announces a new one whenever the locale model
 * changes, and opens the "share" route on a tap.
 */
#include "shell/pages/share_home_button_state.h"

#include "core/locale_model.h"
#include "shell/routes/open_route.h"

ShareHomeButtonState::ShareHomeButtonState(QObject *parent)
    : QObject(parent)
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &ShareHomeButtonState::changed);
}

QString ShareHomeButtonState::label() const
{
    return LocaleModel::instance().translate(QStringLiteral("share_home"));
}

void ShareHomeButtonState::open()
{
    openRoute(QStringLiteral("share"), rootRouteContext());
}
