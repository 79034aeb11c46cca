#pragma once

#include <QJsonArray>
#include <QString>

// The in-app mailboxes the fake hosts serve ("/api/v3/in-app-message/get"):
// one per account (found by the request's token), and the mailbox for a
// request without a known token.
class FakeInAppMessages
{
public:
    // HTML and plain messages, route names and web links, one undated, ids
    // as numbers and as texts.
    static QJsonArray defaultMailbox(const QString &lang);
    // What an account (by uid) or a request without a known token ("") gets;
    // tests restore with reset().
    static void setMailbox(const QString &uid, const QJsonArray &items);
    // Every request is refused with this reason ("" answers again).
    static void setRefusal(const QString &reason);
    // Replies go out this much later.
    static void setDelay(int ms);
    static int requestCount();
    static void reset();
};
