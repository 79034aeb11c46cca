/*
 * Routes calls by channel name through one process-wide table holding a native and a client
 * handler per name. invoke() calls the native one and callClient() the client's. Both look the
 * handler up at call time, so a channel object may be made before either side is plugged in.
 */
#include "platform/method_channel.h"

#include <QHash>

namespace {
struct Sides
{
    MethodChannel::Handler native;
    MethodChannel::Handler client;
};

// Built on first use, so static initialisation order does not matter.
QHash<QString, Sides> &channels()
{
    static QHash<QString, Sides> all;
    return all;
}

// Runs a handler on its own copy, so replacing the handler mid-call is safe.
QCoro::Task<QVariant> dispatch(MethodChannel::Handler handler, QString method, QVariantMap args)
{
    // The by-value parameters live in this coroutine's frame, so the references the handler
    // receives stay valid until it replies.
    co_return co_await handler(method, args);
}
} // namespace

// An empty message falls back to the code.
PlatformError::PlatformError(QString code, QString message, QVariant details, std::source_location where)
    : TracedException(message.isEmpty() ? code : message, where)
    , m_code(std::move(code))
    , m_details(std::move(details))
{ }

MethodChannel::MethodChannel(QString name)
    : m_name(std::move(name))
{ }

QCoro::Task<QVariant> MethodChannel::invoke(const QString &method, const QVariantMap &args) const
{
    // value() inserts nothing; an unknown name yields the same empty handler as a cleared one.
    const Handler handler = channels().value(m_name).native;
    if (!handler)
        throw PlatformError(PlatformError::missingNativeSide(),
            QStringLiteral("no native side on channel %1 for %2").arg(m_name, method));
    co_return co_await dispatch(handler, method, args);
}

void MethodChannel::setMethodCallHandler(Handler handler) const
{
    channels()[m_name].client = std::move(handler);
}

void MethodChannel::setNativeSide(const QString &name, Handler handler)
{
    channels()[name].native = std::move(handler);
}

void MethodChannel::clearNativeSide(const QString &name)
{
    // The client's handler on this channel stays.
    channels()[name].native = nullptr;
}

bool MethodChannel::hasNativeSide(const QString &name)
{
    return bool(channels().value(name).native);
}

QCoro::Task<QVariant> MethodChannel::callClient(
    const QString &name, const QString &method, const QVariantMap &args)
{
    const Handler handler = channels().value(name).client;
    if (!handler)
        throw PlatformError(PlatformError::notImplemented(),
            QStringLiteral("no client handler on channel %1 for %2").arg(name, method));
    co_return co_await dispatch(handler, method, args);
}
