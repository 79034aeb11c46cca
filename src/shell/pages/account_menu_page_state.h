#pragma once

#include "core/user.h"
#include "shell/pages/menu_rows.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

// The trailing text of an account-menu row by its selector (the item's
// "trailing", else its "route"); none when the row has none.
std::optional<QString> accountMenuTrailingText(
    const QString &selector, const QVariantMap &item, const std::optional<User> &user);

// The account menu: a greeting with the plan badge, then the configured
// groups with live texts for the plan end, the points and the devices.
class AccountMenuPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
    Q_PROPERTY(QString planType READ planType NOTIFY changed)
    Q_PROPERTY(QString badgeKind READ badgeKind NOTIFY changed)
    Q_PROPERTY(qreal fontScale READ fontScale NOTIFY changed)
    Q_PROPERTY(MenuRowsModel *rows READ rows CONSTANT)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY changed)
    // One model per group, holding that group's rows only.
    Q_PROPERTY(QList<QObject *> groups READ groups NOTIFY changed)

public:
    explicit AccountMenuPageState(QObject *parent = nullptr);

    // How old the device list may be before the page asks again.
    static constexpr std::chrono::seconds deviceRefreshInterval { 60 };

    QString title() const;
    QString greeting() const;
    QString userName() const { return m_userName; }
    QString planType() const { return m_planType; }
    // "vip", "regular" or "free".
    QString badgeKind() const;
    qreal fontScale() const { return m_fontScale; }
    bool deletionAllowed() const { return m_deletionAllowed; }
    MenuRowsModel *rows() const { return m_rows; }
    int groupCount() const { return m_groupCount; }
    QList<QObject *> groups() const;
    MenuRowsModel *groupRows(int group) const;

    Q_INVOKABLE void tapRow(int row);
    // A tap on the row-th row of a group.
    Q_INVOKABLE void tapGroupRow(int group, int row);

Q_SIGNALS:
    void changed();

private:
    void rebuild();

    void open(const MenuRow &row) const;

    MenuRowsModel *m_rows = nullptr;
    // Kept across rebuilds (only ever more), so a view never holds a deleted one.
    QList<MenuRowsModel *> m_groupModels;
    QString m_userName;
    QString m_planType = QStringLiteral("free");
    bool m_deletionAllowed = false;
    qreal m_fontScale = 1;
    int m_groupCount = 0;
};
