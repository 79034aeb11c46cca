#pragma once

#include "core/locale_model.h"

#include <QJsonObject>
#include <QString>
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

// translatedFirst for a view, which cannot pass "none": a null fallback stands for none.
inline QString translatedFirstForView(const QStringList &keys, const QString &fallback)
{
    return translatedFirst(keys, fallback.isNull() ? std::nullopt : std::optional(fallback));
}

// The placeholders of a code-sent message: the reply's contact and its kind's
// name ("email", "phone number", ...).
QVariantMap codeSentExtras(const QJsonObject &reply, const QString &method);
// The title of the dialog of a code that could not be sent.
QString codeSendFailedTitle(const QString &type, const QString &method);
// Shows an error dialog (red title), when a dialog can be shown.
void showFailureDialog(const QString &title, const QString &message);
// Shows the error dialog of a code that could not be sent.
void showCodeSendFailure(const QString &type, const QString &method, const QString &message);
// The placeholder of the email field of a code or register page of that type
// ("register", "pass_set"); empty when no key is translated.
QString emailFieldHint(const QString &type);
