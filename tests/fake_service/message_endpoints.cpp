/*
 * Answers in-app message requests out of one static state object. The handler finds the account
 * behind the request's token and picks its mailbox, while the static setters change what later
 * replies carry and reset() puts everything back. A file-scope registration object ties the
 * handler to its path, so no explicit setup call appears here.
 */
#include "tests/fake_service/message_endpoints.h"

#include "tests/fake_service/account_store.h"
#include "tests/fake_service/fake_types.h"

#include <QHash>
#include <QJsonObject>

namespace {

struct Served
{
    QHash<QString, QJsonArray> mailboxes; // uid -> items; "" without a known token
    QString refusal;
    int delayMs = 0;
    int requests = 0;
};

// Built on the first call, so the state is ready whichever function asks first.
Served &served()
{
    static Served s;
    return s;
}

// The id is a QJsonValue so that numbers and texts both reach the reply unchanged. An empty link
// or createdAt leaves its key out instead of sending an empty text.
QJsonObject item(const QJsonValue &id, const QString &createdAt, const QString &header, const QString &body,
    const QString &link = {})
{
    QJsonObject message { { QStringLiteral("header"), header }, { QStringLiteral("body"), body } };
    if (!link.isEmpty())
        message.insert(QStringLiteral("link"), link);
    QJsonObject out { { QStringLiteral("id"), id }, { QStringLiteral("message"), message } };
    if (!createdAt.isEmpty())
        out.insert(QStringLiteral("created_at"), createdAt);
    return out;
}

FakeReply inAppMessages(const FakeRequest &request)
{
    Served &s = served();
    ++s.requests;
    FakeReply reply;
    if (!s.refusal.isEmpty()) {
        reply = FakeReply::fail(s.refusal);
    } else {
        const QString token = request.params.value(QStringLiteral("token")).toString();
        QString uid;
        // An unknown token leaves uid empty, and that empty uid is itself a valid mailbox key.
        if (const std::optional<FakeDeviceToken> known = FakeAccountStore::instance().tokenByText(token))
            uid = known->uid;
        const QString lang = request.params.value(QStringLiteral("lang")).toString();
        QJsonArray items;
        // Testing with contains() lets a mailbox set to an empty array stay empty instead of
        // falling back to the default one. Without a known token and without a stored mailbox the
        // reply is an empty array.
        if (s.mailboxes.contains(uid))
            items = s.mailboxes.value(uid);
        else if (!uid.isEmpty())
            items = FakeInAppMessages::defaultMailbox(lang);
        reply = FakeReply::ok({ { QStringLiteral("in_app_messages"), items } });
    }
    // Set after both branches, so refusals are delayed as well.
    reply.delayMs = s.delayMs;
    return reply;
}

const FakeEndpointRegistration v3InAppMessages(QStringLiteral("/api/v3/in-app-message/get"), inAppMessages);

} // namespace

QJsonArray FakeInAppMessages::defaultMailbox(const QString &lang)
{
    // A prefix test: "zh" and "zh_hans" both select Chinese, and other values, an empty one
    // included, select English.
    const bool zh = lang.startsWith(QLatin1String("zh"));
    const auto t = [zh](const char *en, const char *cn) { return QString::fromUtf8(zh ? cn : en); };
    // The last element bypasses item() because its "message" is a plain text, a shape item() can't
    // produce.
    return {
        item(301, QStringLiteral("2026-12-20 09:30:00"), t("New regions are online", "新地区已上线"),
            t("<p>We added <b>Tokyo</b> and <b>Frankfurt</b>. <a href=\"nodes\">Pick one</a>.</p>",
                "<p>新增 <b>东京</b> 和 <b>法兰克福</b>。<a href=\"nodes\">去选择</a>。</p>"),
            QStringLiteral("nodes")),
        item(QStringLiteral("302"), QStringLiteral("2026-12-18T12:00:00Z"),
            t("Your coupon is waiting", "您有一张优惠券"),
            t("A coupon for 20% off was added to your account.", "一张八折优惠券已发放到您的账户。"),
            QStringLiteral("couponCenter")),
        item(303, QString(), t("Welcome aboard", "欢迎加入"),
            t("Thanks for joining. Read the help pages to get started.",
                "感谢加入，请阅读帮助页面开始使用。")),
        item(304, QStringLiteral("2026-12-10 08:00:00"),
            t("<b>Service</b> notice</b>", "<b>服务</b>通知</b>"),
            t("<p>Maintenance on Sunday night.</p><script>alert(1)</script>",
                "<p>周日晚间进行维护。</p><script>alert(1)</script>"),
            fakeWebLink(QStringLiteral("/status"))),
        QJsonObject {
            { QStringLiteral("id"), 305 }, { QStringLiteral("message"), QStringLiteral("broken") } },
    };
}

void FakeInAppMessages::setMailbox(const QString &uid, const QJsonArray &items)
{
    served().mailboxes.insert(uid, items);
}

void FakeInAppMessages::setRefusal(const QString &reason)
{
    served().refusal = reason;
}

void FakeInAppMessages::setDelay(int ms)
{
    served().delayMs = ms;
}

int FakeInAppMessages::requestCount()
{
    return served().requests;
}

void FakeInAppMessages::reset()
{
    // Replaces the whole state, so the request count restarts at 0 along with the mailboxes,
    // refusal and delay.
    served() = Served {};
}
