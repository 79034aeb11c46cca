/*
 * Exercises MethodChannel in both directions: a client calling the native side, and native code
 * calling the client's handler. Both are found by channel name, so each test takes off what it
 * registered before it ends. A failure travels through the awaited task as a PlatformError and is
 * caught where the test waits for it.
 */
#include "platform/method_channel.h"
#include "tests/support/task_wait.h"

#include <QCoroTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

TEST(MethodChannel, CallsReachTheNativeSideAndItsErrorsComeBack)
{
    const QString name = QStringLiteral("test/echo");
    const MethodChannel channel(name);
    try {
        waitOrThrow(channel.invoke(QStringLiteral("ping")));
        ADD_FAILURE() << "a channel without a native side must fail";
    } catch (const PlatformError &e) {
        EXPECT_EQ(e.code(), PlatformError::missingNativeSide());
    }

    MethodChannel::setNativeSide(
        name, [](const QString &method, const QVariantMap &args) -> QCoro::Task<QVariant> {
            // Suspending first means that the result and the error both come back through a
            // resumed task, not straight from the call.
            co_await QCoro::sleepFor(1ms);
            if (method == QLatin1String("fail"))
                throw PlatformError(QStringLiteral("2007"), QStringLiteral("still down"), args);
            co_return method + QLatin1Char(':') + args.value(QStringLiteral("x")).toString();
        });
    EXPECT_EQ(waitOrThrow(channel.invoke(QStringLiteral("on"), { { "x", "1" } })).toString(),
        QStringLiteral("on:1"));
    try {
        waitOrThrow(channel.invoke(QStringLiteral("fail"), { { "x", "2" } }));
        ADD_FAILURE() << "the native error must reach the caller";
    } catch (const PlatformError &e) {
        EXPECT_EQ(e.code(), QStringLiteral("2007"));
        EXPECT_EQ(e.message(), QStringLiteral("still down"));
        EXPECT_EQ(e.details().toMap().value(QStringLiteral("x")).toString(), QStringLiteral("2"));
    }
    MethodChannel::clearNativeSide(name);
    EXPECT_FALSE(MethodChannel::hasNativeSide(name));
}

TEST(MethodChannel, NativeCallsReachTheClientHandlerOfThatChannelOnly)
{
    const MethodChannel vpn(QStringLiteral("test/vpn"));
    QStringList calls;
    vpn.setMethodCallHandler([&](const QString &method, const QVariantMap &) -> QCoro::Task<QVariant> {
        calls << method;
        co_return true;
    });
    EXPECT_TRUE(waitOrThrow(MethodChannel::callClient(QStringLiteral("test/vpn"), QStringLiteral("status")))
                    .toBool());
    // No handler was set under this name, so the call throws, and calls still holds just the one
    // status from test/vpn.
    EXPECT_THROW(
        waitOrThrow(MethodChannel::callClient(QStringLiteral("test/other"), QStringLiteral("status"))),
        PlatformError);
    EXPECT_EQ(calls, QStringList { "status" });
    // The handler refers to the local calls, so it is taken off before the test returns.
    vpn.setMethodCallHandler({});
}
