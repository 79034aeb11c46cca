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
