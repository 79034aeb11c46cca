// Posters and points: the poster e-mail, the gift card text update, the
// points history, and the pictures a poster configuration names.
#include "core/helpers.h"
#include "tests/fake_service/account_store.h"
#include "tests/fake_service/config_endpoints.h"
#include "tests/fake_service/fake_service.h"
#include "tests/fake_service/fake_types.h"

#include "tests/fake_service/share_store.h"

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>

namespace {
// Answers poster and points requests from whatever FakeShareStore holds at that moment, so a test
// changes the store and the next reply follows it. The poster update and the history first look
// the token up in FakeAccountStore, while the two gradient pictures are drawn anew for each
// request. Registration objects at file scope tie the handlers to their paths, and a setup hook
// points the remote configuration at picture paths served here. The store is one shared object, so
// a script left by one test stays in force until reset restores the defaults and the sample
// history.
QString param(const FakeRequest &request, const char *key)
{
    return request.params.value(QLatin1String(key)).toVariant().toString();
}

// Puts the given map under "data", where the history reply also keeps its status, so the caller
// decides whether a reason goes with the status.
FakeReply failed(const QJsonObject &data)
{
    return FakeReply::json(QJsonObject { { QStringLiteral("data"), data } });
}

FakeReply invalidToken()
{
    return failed(QJsonObject { { QStringLiteral("status"), QStringLiteral("fail") },
        { QStringLiteral("reason"), QStringLiteral("invalid token") } });
}

// A missing token reads as an empty text and is looked up like any other. Tokens added by the
// sign-in handler are found here because both use the same account store.
bool knownToken(const FakeRequest &request)
{
    return FakeAccountStore::instance().tokenByText(param(request, "token")).has_value();
}

FakeReply emailPoster(const FakeRequest &request)
{
    const FakeShareStore &store = FakeShareStore::instance();
    // The scripted outcome is settled before the address is looked at, so the failing and slow
    // modes answer the same way even when "to" is empty.
    switch (store.mail) {
    case FakeShareStore::Mail::FailedWithoutReason:
        // Sends a status and no "reason" key at all, which differs from a reason that is present
        // but empty.
        return failed(QJsonObject { { QStringLiteral("status"), QStringLiteral("failed") } });
    case FakeShareStore::Mail::Reason:
        return FakeReply::fail(store.mailReason);
    case FakeShareStore::Mail::Slow: {
        FakeReply reply = FakeReply::ok();
        // The reply is still a success; only its delay changes, 3000 ms unless a test sets another
        // value.
        reply.delayMs = store.slowMailDelayMs;
        return reply;
    }
    case FakeShareStore::Mail::Ok:
        // Only this mode goes on to the address check below.
        break;
    }
    if (param(request, "to").isEmpty())
        return FakeReply::fail(QStringLiteral("no address"));
    return FakeReply::ok();
}

FakeReply posterUpdate(const FakeRequest &request)
{
    if (!knownToken(request))
        return invalidToken();
    // The token check comes first, so an unknown token gets "invalid token" even while updates are
    // scripted to be refused.
    if (FakeShareStore::instance().posterUpdateRefused)
        return FakeReply::fail(QStringLiteral("card not editable"));
    return FakeReply::ok();
}

FakeReply pointsHistory(const FakeRequest &request)
{
    if (!knownToken(request))
        return invalidToken();
    const FakeShareStore &store = FakeShareStore::instance();
    FakeReply reply = FakeReply::json(QJsonObject { { QStringLiteral("data"),
        QJsonObject { { QStringLiteral("status"), QStringLiteral("ok") },
            { QStringLiteral("points_histories"), store.history } } } });
    // Only the successful reply is delayed; the refusal of an unknown token has already returned
    // without this delay.
    reply.delayMs = store.historyDelayMs;
    return reply;
}

// Paints a gradient from the top left corner to the bottom right one and returns it encoded as PNG
// bytes. The fill covers the whole rectangle, which matters because a new QImage of a given size
// starts with undefined pixels.
QByteArray pictureOf(const QSize &size, const QColor &from, const QColor &to)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    // Painting has to be finished before the image is read for encoding.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save writes to an open device, and the buffer appends straight into bytes, so no
    // copy back is needed.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const FakeEndpointRegistration v3EmailPoster(QStringLiteral("/api/v3/email/poster"), emailPoster);
const FakeEndpointRegistration v3PosterUpdate(
    QStringLiteral("/api/v3/store_credit/poster/update"), posterUpdate);
const FakeEndpointRegistration v3History(QStringLiteral("/api/v3/user/points_history"), pointsHistory);
// The legacy path shares the handler, so a scripted history or delay shows on both paths.
const FakeEndpointRegistration legacyHistory(QStringLiteral("/api/app/user/points_history"), pointsHistory);
// The handler ignores its request and the sign check is switched off for this path, so the picture
// depends on nothing the caller sends.
const FakeEndpointRegistration posterBackground(
    QStringLiteral("/poster/background.png"),
    [](const FakeRequest &) {
        return FakeReply::text(pictureOf({ 400, 640 }, QColor(0x1B3A5C), QColor(0x6A1B9A)), 200, "image/png");
    },
    FakeEndpointOptions { .checkSign = false });
const FakeEndpointRegistration posterLogo(
    QStringLiteral("/poster/logo.png"),
    [](const FakeRequest &) {
        return FakeReply::text(pictureOf({ 180, 60 }, QColor(0xF8B500), QColor(0x0EBA6C)), 200, "image/png");
    },
    FakeEndpointOptions { .checkSign = false });
// Says it is a picture and is not one.
const FakeEndpointRegistration posterBroken(
    QStringLiteral("/poster/broken.png"),
    [](const FakeRequest &) { return FakeReply::text("not a picture", 200, "image/png"); },
    FakeEndpointOptions { .checkSign = false });

// The executable's poster settings and sharing texts.
const FakeServiceSetupRegistration kShareSettings([](FakeService &service) {
    // Without a host there is no base address to build the links from, so the configuration is
    // left as it was.
    if (service.hosts().isEmpty())
        return;
    const QString base = service.hosts().first()->httpBase();
    FakeRemoteConfig::setValue(QStringLiteral("store_credit_link"), base + QStringLiteral("/gift"));
    FakeRemoteConfig::setValue(QStringLiteral("referral_link"), base + QStringLiteral("/r"));
    FakeRemoteConfig::setValue(QStringLiteral("refer_app_link"), base + QStringLiteral("/get-the-app"));
    FakeRemoteConfig::setValue(QStringLiteral("share_poster_link"), base + QStringLiteral("/invite"));
    FakeRemoteConfig::setValue(QStringLiteral("store_credit_poster_link"), base + QStringLiteral("/gift"));
    FakeRemoteConfig::setValue(
        QStringLiteral("poster_bg_url"), base + QStringLiteral("/poster/background.png"));
    FakeRemoteConfig::setValue(QStringLiteral("poster_logo_url"), base + QStringLiteral("/poster/logo.png"));
    // The sharing poster is given the broken picture as its background, while poster_bg_url above
    // names a real one, so both outcomes can be met with the default settings.
    FakeRemoteConfig::setValue(
        QStringLiteral("share_poster_bg_url"), base + QStringLiteral("/poster/broken.png"));
    FakeRemoteConfig::setValue(QStringLiteral("poster_text_color"), QStringLiteral("0xFFFFF8E1"));
});
} // namespace

// The history cannot come from a member initialiser, as the member starts empty, so it is filled
// on the first call. The flag, rather than a test for an empty list, decides this: a test that
// sets an empty history keeps it on later calls.
FakeShareStore &FakeShareStore::instance()
{
    static FakeShareStore store;
    static bool filled = false;
    if (!filled) {
        filled = true;
        store.history = sampleHistory();
    }
    return store;
}

void FakeShareStore::reset()
{
    FakeShareStore &store = instance();
    // Assigns over the existing object instead of replacing it, so references handed out by
    // instance() stay valid. The assignment also empties the history, which is why the samples are
    // put back afterwards.
    store = FakeShareStore();
    store.history = sampleHistory();
}

QJsonArray FakeShareStore::sampleHistory()
{
    // Builds one entry from key and value pairs. A key given twice would keep its last value, as
    // insert overwrites.
    auto entry = [](std::initializer_list<QPair<QString, QJsonValue>> fields) {
        QJsonObject object;
        for (const auto &[key, value] : fields)
            object.insert(key, value);
        return QJsonValue(object);
    };
    // This description is itself JSON carried as text, with the name given per language, so a
    // reader has to parse it a second time.
    const QString nameDesc
        = encodeJson(QJsonObject { { QStringLiteral("name"),
                                       QJsonObject { { QStringLiteral("en"), QStringLiteral("Spring draw") },
                                           { QStringLiteral("cn"), QStringLiteral("春季抽奖") } } },
            { QStringLiteral("activity"), QStringLiteral("history_lucky_spin_reward") } });
    // The entries differ on purpose in form as well as kind: one date is written with "T" and "Z",
    // one points value is the text "-1000", one description is "{broken", which does not parse,
    // and the last entry has no "created" at all.
    return QJsonArray {
        entry({ { QStringLiteral("created"), QStringLiteral("2026-11-02 09:00:00") },
            { QStringLiteral("type"), QStringLiteral("referral") }, { QStringLiteral("points"), 100 },
            { QStringLiteral("status"), QStringLiteral("done") } }),
        entry({ { QStringLiteral("created"), QStringLiteral("2026-11-05 10:30:00") },
            { QStringLiteral("type"), QStringLiteral("referee_buy") }, { QStringLiteral("points"), 300 },
            { QStringLiteral("amount"), QStringLiteral("29.9") },
            { QStringLiteral("currency"), QStringLiteral("usd") } }),
        entry({ { QStringLiteral("created"), QStringLiteral("2026-11-08T12:00:00Z") },
            { QStringLiteral("type"), QStringLiteral("redeem_sc") }, { QStringLiteral("points"), -500 },
            { QStringLiteral("cardno"), QStringLiteral("GIFT-8842") },
            { QStringLiteral("status"), QStringLiteral("enable") } }),
        entry({ { QStringLiteral("created"), QStringLiteral("2026-11-10 18:00:00") },
            { QStringLiteral("type"), QStringLiteral("redeem_usdt") },
            { QStringLiteral("points"), QStringLiteral("-1000") }, { QStringLiteral("rmb"), 70 },
            { QStringLiteral("status"), QStringLiteral("pending") } }),
        entry({ { QStringLiteral("created"), QStringLiteral("2026-11-12 08:00:00") },
            { QStringLiteral("type"), QStringLiteral("redeem") }, { QStringLiteral("points"), -200 } }),
        entry({ { QStringLiteral("created"), QStringLiteral("2026-11-13 08:00:00") },
            { QStringLiteral("type"), QStringLiteral("adjustment") }, { QStringLiteral("points"), 50 },
            { QStringLiteral("desc"), QStringLiteral("Goodwill credit") } }),
        entry({ { QStringLiteral("created"), QStringLiteral("2026-11-14 08:00:00") },
            { QStringLiteral("type"), QStringLiteral("redeem_lucky_spin") },
            { QStringLiteral("points"), -20 } }),
        entry({ { QStringLiteral("created"), QStringLiteral("2026-11-15 08:00:00") },
            { QStringLiteral("type"), QStringLiteral("reward_lucky_spin") }, { QStringLiteral("points"), 40 },
            { QStringLiteral("desc"), nameDesc },
            { QStringLiteral("reward_type"), QStringLiteral("points") } }),
        entry({ { QStringLiteral("created"), QStringLiteral("2026-11-16 08:00:00") },
            { QStringLiteral("type"), QStringLiteral("bonus_week") }, { QStringLiteral("points"), 10 },
            { QStringLiteral("desc"), QStringLiteral("{broken") } }),
        entry({ { QStringLiteral("type"), QStringLiteral("referral") }, { QStringLiteral("points"), 100 } }),
    };
}

// The result depends on count alone, so the same count gives the same list each time. A count of
// zero or less skips the loop and returns an empty list, and the modulo by count is then never
// reached.
QJsonArray FakeShareStore::generatedHistory(int count)
{
    static const char *const types[] = { "referral", "referee_buy", "redeem", "redeem_sc", "redeem_usdt",
        "adjustment", "redeem_lucky_spin", "reward_lucky_spin" };
    const QDateTime start(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC);
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        // The kind repeats every eight entries. The sign comes from the index and not from the
        // kind, and the size runs from 10 to 99: index 3 gives -13, index 89 gives -99 and index
        // 90 gives 10.
        QJsonObject object { { QStringLiteral("type"), QLatin1String(types[i % 8]) },
            { QStringLiteral("points"), (i % 2 ? -1 : 1) * (10 + i % 90) },
            { QStringLiteral("status"), QStringLiteral("done") } };
        // Every fiftieth entry, such as index 49 or 99, goes without a date. For the others the
        // multiplication scatters the hours, so the list is not in date order: with count 100,
        // index 1 gives 7919 % 100 = 19 hours back, which is 2026-11-30 05:00:00. As 7919 is
        // prime, no hour repeats unless count is a multiple of it.
        if (i % 50 != 49)
            object.insert(QStringLiteral("created"),
                start.addSecs(-3600LL * ((i * 7919) % count))
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        if (i % 5 == 0)
            object.insert(QStringLiteral("desc"),
                encodeJson(QJsonObject { { QStringLiteral("name"),
                    QJsonObject { { QStringLiteral("en"), QStringLiteral("Event %1").arg(i) } } } }));
        // Remainder 3 is the place of "redeem_sc" in types, so only that kind carries a card
        // number, such as GC3 or GC11. Reordering types means changing this number too.
        if (i % 8 == 3)
            object.insert(QStringLiteral("cardno"), QStringLiteral("GC%1").arg(i));
        list.append(object);
    }
    return list;
}
