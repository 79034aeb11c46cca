#include "core/pages/init_page_state.h"

#include "core/locale_model.h"

InitPageState::InitPageState(QObject *parent)
    : QObject(parent)
{
    connect(&LocaleModel::instance(), &LocaleModel::changed, this, &InitPageState::appNameChanged);
}

QString InitPageState::appName() const
{
    return LocaleModel::instance().appName();
}
