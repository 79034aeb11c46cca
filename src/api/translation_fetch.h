#pragma once

#include <QHash>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class ApiService;

// The remote translations of one language (key -> text), from
// "/api/v3/translations" (legacy "/api/all/translation"). Throws ApiException
// for an error reply.
QCoro::Task<QHash<QString, QString>> fetchTranslations(
    ApiService &api, QString lang, std::optional<std::chrono::milliseconds> timeout = {});

class LocaleModel;

// The remote translations of `lang` (empty: the model's language) laid over
// the model's, unless the "translation" throttle says they are current. One
// load at a time; a failure leaves the built-in texts in use, goes to the
// model's error handler and gives its text.
QCoro::Task<std::optional<QString>> loadRemoteTranslations(LocaleModel &model, ApiService &api,
    QString lang = {}, std::optional<std::chrono::milliseconds> timeout = {});
