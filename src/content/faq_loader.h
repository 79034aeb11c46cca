#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>

class LocaleModel;

inline const QString kFaqKey = QStringLiteral("faq");

// One FAQ item of the server made ready to show: category and title as plain
// text, bodies with their addresses resolved, "field_links" decoded into a
// list (left as sent when it is not valid JSON).
QVariantMap prepareFaqItem(const QJsonObject &item);
// Whether the item's "field_apps" lets this app show it ("" lets every app).
bool faqItemForThisApp(const QJsonObject &item);

// The FAQ of a language as the locale model holds it: one entry per
// category, in the order first met, each {"category", "items"}.
QVariantList faqOf(const LocaleModel &locale, const QString &language = {});

// Loads the FAQ of the model's language when the throttle lets it (always
// with force); one load at a time. A failure keeps what the language held
// and goes to the model's error handler. Never raises.
QCoro::Task<> loadFaq(LocaleModel &locale, bool force = false);
