#pragma once

#include "api/api_service.h"

#include <QPointer>
#include <QString>

#include <utility>

// An in-flight mark of the API client, held by the load that set it and
// cleared when that load ends however it ends, its model gone included.
class InFlightMark final
{
public:
    InFlightMark(ApiService *api, QString key)
        : m_api(api)
        , m_key(std::move(key))
    {
        if (m_api)
            m_api->setInFlight(m_key, true);
    }
    ~InFlightMark() { clear(); }
    Q_DISABLE_COPY_MOVE(InFlightMark)

    void clear()
    {
        if (m_api)
            m_api->setInFlight(m_key, false);
        m_api = nullptr;
    }

private:
    QPointer<ApiService> m_api;
    QString m_key;
};
