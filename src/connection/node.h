#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

// One server node. Groups, the selection and a running test all point at the
// same object, and a test writes its results into it: nodes are shared.
class Node final
{
public:
    std::optional<QString> type;
    std::optional<QString> id;
    std::optional<QString> name;
    std::optional<QString> host;
    std::optional<QString> ip;
    std::optional<QString> statusIp;
    std::optional<QString> port;
    std::optional<QString> region;
    std::optional<QString> provider;
    qint64 maxOnline = 0;
    std::optional<QString> tlsMode;
    std::optional<QString> version;
    std::optional<QMap<QString, QString>> coreVersions;
    std::optional<QString> dnsProtocol;
    std::optional<QString> linkupLimit;
    std::optional<QString> linkdownLimit;
    bool ipv6Enable = false;
    bool disabled = false;
    std::optional<QString> status;
    std::optional<QStringList> isp;

    // Written by node tests only; never in JSON.
    std::optional<qint64> testId;
    std::optional<qint64> totalMs;
    std::optional<qint64> delayMs;
    std::optional<qint64> mismatchMs;
    std::optional<QString> lastTestError;

    // Best effort: a value of an unexpected kind leaves its field at the
    // default and never raises.
    static Node fromJson(const QJsonObject &json);
    static std::shared_ptr<Node> sharedFromJson(const QJsonObject &json);
    // The 20 keys in their fixed order; toJson holds the same entries.
    QList<QPair<QString, QJsonValue>> jsonEntries() const;
    QJsonObject toJson() const;
    QVariantMap toVariantMap() const { return toJson().toVariantMap(); }
    // "Node {type: ..., id: ..., ...}" in the order of jsonEntries.
    QString toString() const;
    // Same id, host, ip and port.
    bool sameAs(const Node &other) const;
};

using NodePtr = std::shared_ptr<Node>;
