/*
 * Keeps stored items in a map and answers reads, writes and removals as coroutines, counting a
 * call as soon as it starts. The three operations share one failure budget: with it set to 2, the
 * next two operations to reach the check fail, whichever kind they are. Tests set the budget and
 * delays, then read the counters and the map directly.
 */
#pragma once

#include "platform/keychain_store.h"

#include <QCoroTimer>
#include <QMap>
#include <QTimer>

#include <chrono>
#include <functional>

// A keychain in memory that can fail a given number of calls and delay
// writes, to show retries, ordering and coalescing.
class ScriptedKeychain : public KeychainStore
{
public:
    ScriptedKeychain()
        : KeychainStore(QStringLiteral("test_app_config_service"))
    { }

    QMap<QString, QString> items;
    int failuresLeft = 0;
    int reads = 0;
    int writes = 0;
    int removes = 0;
    // Delay of the n-th write (0-based); none = no delay.
    std::function<std::chrono::milliseconds(int)> writeDelay;
    std::chrono::milliseconds removeDelay { 0 };

    QCoro::Task<KeychainReply> read(QString key) override
    {
        ++reads;
        if (failuresLeft > 0) {
            --failuresLeft;
            co_return KeychainReply::failure(QStringLiteral("locked"));
        }
        if (!items.contains(key))
            co_return KeychainReply::missing();
        co_return KeychainReply::found(items.value(key));
    }

    QCoro::Task<KeychainReply> write(QString key, QString value) override
    {
        // Taken before the wait, so overlapping writes are numbered in call order: the first gets
        // 0 even if it finishes last.
        const int n = writes++;
        if (writeDelay) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(writeDelay(n));
            co_await timer;
        }
        // Tested after the delay, so a slow write uses up a failure when it lands; a failed write
        // leaves the map unchanged.
        if (failuresLeft > 0) {
            --failuresLeft;
            co_return KeychainReply::failure(QStringLiteral("locked"));
        }
        items.insert(key, value);
        co_return KeychainReply::done();
    }

    QCoro::Task<KeychainReply> remove(QString key) override
    {
        ++removes;
        if (removeDelay.count() > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(removeDelay);
            co_await timer;
        }
        if (failuresLeft > 0) {
            --failuresLeft;
            co_return KeychainReply::failure(QStringLiteral("locked"));
        }
        items.remove(key);
        co_return KeychainReply::done();
    }
};
