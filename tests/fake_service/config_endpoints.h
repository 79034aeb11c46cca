#pragma once

#include <QJsonObject>
#include <QString>

class FakeHost;

// The remote configuration the fake hosts serve ("/api/v3/configurations"
// and the legacy "/light/dispatch/v2?cmd=const", which nests the map and the
// update block under "const").
class FakeRemoteConfig
{
public:
    // A believable configuration map: text values, several of them JSON.
    static QJsonObject defaultValues();
    static QJsonObject defaultUpdate();

    // What the shared handlers serve from now on (tests restore with reset()).
    static void setValues(const QJsonObject &values);
    static QJsonObject values();
    static void setValue(const QString &key, const QJsonValue &value);
    static void setUpdate(const QJsonObject &update);
    // "last_modified"."config" in milliseconds since the epoch.
    static void setLastModified(qint64 ms);
    static void reset();

    // The reply data for a request in `lang` (v3 form, or the legacy one).
    static QJsonObject reply(const QString &lang, bool legacy);
};
