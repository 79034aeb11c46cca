// From the reply of 2,000 in-app messages to the sorted list, the unread
// count and the list page's rows, against parsing the reply alone.
#include "content/in_app_messages.h"
#include "content/pages/in_app_messages_page_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QVariantMap>

#include <benchmark/benchmark.h>

namespace {

constexpr int kMessages = 2000;

// The body is built on the first call and kept, so both benchmarks parse the same bytes.
const QByteArray &replyBody()
{
    static const QByteArray body = [] {
        QJsonArray items;
        const QDateTime base(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC);
        for (int i = 0; i < kMessages; ++i) {
            QJsonObject message {
                { "header", i % 3 ? QString("Notice %1").arg(i) : QString("<b>Notice</b> %1").arg(i) },
                { "body",
                    QString("<p>Maintenance window %1 on <i>Sunday</i>; connections may drop.</p>").arg(i) },
                { "link", i % 2 ? "couponCenter" : "https://127.0.0.1:9451/news" }
            };
            // Odd ids are sent as JSON numbers and even ones as strings, so both forms pass
            // through the parsing.
            QJsonObject item { { "id", i % 2 ? QJsonValue(i) : QJsonValue(QString::number(i)) },
                { "message", message } };
            // Every tenth message has no date. The others step by 7,919 seconds and wrap at
            // 3,000,000: message 378 lies 2,993,382 seconds after the base and message 379 only
            // 1,301, so the list does not arrive in date order.
            if (i % 10)
                item.insert(
                    "created_at", base.addSecs(qint64(i) * 7919 % 3'000'000).toString("yyyy-MM-dd HH:mm:ss"));
            items.append(item);
        }
        const QJsonObject reply { { "data",
            QJsonObject { { "status", "ok" }, { "in_app_messages", items } } } };
        return QJsonDocument(reply).toJson(QJsonDocument::Compact);
    }();
    return body;
}

// A missing key at any level gives an empty array, not an error.
QJsonArray parseItems()
{
    return QJsonDocument::fromJson(replyBody())
        .object()
        .value("data")
        .toObject()
        .value("in_app_messages")
        .toArray();
}

void BM_ParseReplyAlone(benchmark::State &state)
{
    for (auto _ : state) {
        QJsonArray items = parseItems();
        benchmark::DoNotOptimize(items.size());
    }
}
BENCHMARK(BM_ParseReplyAlone)->Unit(benchmark::kMillisecond);

void BM_ReplyToSortedListCountAndRows(benchmark::State &state)
{
    // Every fourth id is marked read, 500 of the 2,000. Only the keys matter, as the loop below
    // asks just whether an id is present.
    QVariantMap read;
    for (int i = 0; i < kMessages; i += 4)
        read.insert(QString::number(i), QVariantMap());
    for (auto _ : state) {
        const QJsonArray items = parseItems();
        QList<InAppMessage> messages;
        messages.reserve(items.size());
        // An item that gives no message is dropped, so there can be fewer rows than items.
        for (const QJsonValue &item : items)
            if (std::optional<InAppMessage> m = InAppMessage::fromServerItem(item))
                messages << *m;
        sortInAppMessages(messages);
        int unread = 0;
        QSet<QString> unreadIds;
        QList<InAppMessageListModel::Row> rows;
        rows.reserve(messages.size());
        // One pass after the sort fills the count, the id set and the rows, so the rows keep the
        // sorted order.
        for (const InAppMessage &m : messages) {
            const bool isRead = read.contains(m.idText());
            if (!isRead) {
                ++unread;
                unreadIds.insert(m.idText());
            }
            rows << InAppMessageListModel::Row { m, isRead };
        }
        InAppMessageListModel model;
        // The model receives a pointer to the set, which is declared before the model and
        // therefore destroyed after it.
        model.setUnreadSet(&unreadIds);
        model.setRows(std::move(rows));
        qsizetype chars = 0;
        // All three texts of every row are read, so work the model leaves until data() is called
        // is timed as well. Summing the lengths gives the texts a use.
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex at = model.index(r);
            chars += model.data(at, InAppMessageListModel::TitleRole).toString().size();
            chars += model.data(at, InAppMessageListModel::PreviewRole).toString().size();
            chars += model.data(at, InAppMessageListModel::DateRole).toString().size();
        }
        benchmark::DoNotOptimize(unread);
        benchmark::DoNotOptimize(chars);
    }
}
BENCHMARK(BM_ReplyToSortedListCountAndRows)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
