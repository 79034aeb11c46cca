#pragma once

#include "core/locale_model.h"

#include <QVariantMap>

#include <initializer_list>

// The translations of a page's fixed keys, by key: read by its view as one
// property that notifies when the language or the translations change.
inline QVariantMap translationsOf(std::initializer_list<const char *> keys)
{
    QVariantMap out;
    for (const char *key : keys)
        out.insert(QLatin1String(key), LocaleModel::instance().translate(QLatin1String(key)));
    return out;
}
