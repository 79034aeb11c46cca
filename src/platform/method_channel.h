#pragma once

#include "platform/traced_exception.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// A failure reported by the other side of a channel, or no other side at all.
class PlatformError : public TracedException
{
public:
    PlatformError(QString code, QString message, QVariant details = {},
        std::source_location where = std::source_location::current());

    const QString &code() const { return m_code; }
    const QVariant &details() const { return m_details; }

    // Code of a call on a channel that has no native side plugged in.
    static QString missingNativeSide() { return QStringLiteral("missing_native_side"); }
    // Code of a call the receiving side does not handle.
    static QString notImplemented() { return QStringLiteral("not_implemented"); }

private:
    QString m_code;
    QVariant m_details;
};

// A named two-way message channel between the client and the native host.
// Client → native: invoke(method, args) yields the reply or throws a
// PlatformError. Native → client: the host calls callClient(), which reaches
// the handler set with setMethodCallHandler(). Channel objects are light
// handles: every object with the same name talks to the same two sides.
class MethodChannel
{
public:
    using Handler = std::function<QCoro::Task<QVariant>(const QString &method, const QVariantMap &args)>;

    explicit MethodChannel(QString name);
    const QString &name() const { return m_name; }

    QCoro::Task<QVariant> invoke(const QString &method, const QVariantMap &args = {}) const;

    // The client's handler of calls from the native side (empty: none).
    void setMethodCallHandler(Handler handler) const;

    // The native side of a channel: a stand-in host plugs itself in here.
    static void setNativeSide(const QString &name, Handler handler);
    static void clearNativeSide(const QString &name);
    static bool hasNativeSide(const QString &name);
    // A call from the native side to the client's handler.
    static QCoro::Task<QVariant> callClient(
        const QString &name, const QString &method, const QVariantMap &args = {});

private:
    QString m_name;
};
