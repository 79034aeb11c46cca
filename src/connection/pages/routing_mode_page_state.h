#pragma once

#include "connection/pages/split_rules_page_state.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

class VpnModel;

// The routing mode page: one tile per selectable mode; a choice changes the
// controller's routing settings, logs its events, applies the mode with a
// reconnect and shows the explanatory popup the first few times.
class RoutingModePageState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString title READ title NOTIFY rebuilt)
    Q_PROPERTY(QString selectLabel READ selectLabel NOTIFY rebuilt)
    Q_PROPERTY(QString modeKey READ modeKey NOTIFY rebuilt)
    Q_PROPERTY(bool modeListShown READ modeListShown NOTIFY rebuilt)
    Q_PROPERTY(bool readMoreShown READ readMoreShown NOTIFY rebuilt)
    Q_PROPERTY(bool splitRulesShown READ splitRulesShown NOTIFY rebuilt)
    Q_PROPERTY(int modePopupCount READ modePopupCount NOTIFY rebuilt)
    Q_PROPERTY(SplitRulesPageState *splitRules READ splitRules CONSTANT)

public:
    enum Role { KeyRole = Qt::UserRole + 1, NameRole, DescriptionRole, SelectedRole };

    explicit RoutingModePageState(VpnModel *vpn = nullptr, QObject *parent = nullptr);

    QString title() const;
    QString selectLabel() const;
    QString modeKey() const;
    bool modeListShown() const { return m_modeListShown; }
    bool readMoreShown() const { return m_readMoreAvailable.value_or(false); }
    bool splitRulesShown() const;
    int modePopupCount() const;
    // The split-rules section, following the current split mode.
    SplitRulesPageState *splitRules() const { return m_splitRules; }
    bool doNotShowAgain() const { return m_doNotShowAgain; }
    // The keys of the tiles shown, in order.
    QStringList tileKeys() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The handler of every mode tile; completes once the popup has closed.
    QCoro::Task<> selectModeTask(QString key);
    Q_INVOKABLE void selectMode(const QString &key);
    Q_INVOKABLE void openReadMore();
    Q_INVOKABLE void toggleModeList();

Q_SIGNALS:
    void rebuilt();

private:
    void rebuild();
    QCoro::Task<> checkReadMore();

    struct Tile
    {
        QString key;
        QString name;
        QString description;
    };
    QPointer<VpnModel> m_vpn;
    SplitRulesPageState *m_splitRules = nullptr;
    QList<Tile> m_tiles;
    bool m_modeListShown = true;
    bool m_doNotShowAgain = false;
    mutable std::optional<int> m_modePopupCount;
    std::optional<bool> m_readMoreAvailable;
};
