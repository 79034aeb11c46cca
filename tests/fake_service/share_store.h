#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

// What the fake serves for posters and the points history; tests script it
// and reset it.
class FakeShareStore
{
public:
    enum class Mail { Ok, FailedWithoutReason, Reason, Slow };
    static FakeShareStore &instance();
    static void reset();

    Mail mail = Mail::Ok;
    QString mailReason = QStringLiteral("mailbox unavailable");
    bool posterUpdateRefused = false;
    int historyDelayMs = 0;
    int slowMailDelayMs = 3000;
    // Served to every token; the sample set until a test replaces it.
    QJsonArray history;

    // Every kind of entry the client knows, and a few it must survive.
    static QJsonArray sampleHistory();
    // count entries of rotating kinds, one per hour back from a fixed date.
    static QJsonArray generatedHistory(int count);
};
