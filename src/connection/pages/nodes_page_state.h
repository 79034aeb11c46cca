#pragma once

#include "connection/pages/node_list_rules.h"

#include <QAbstractListModel>
#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class NodeModel;
class Router;

// The flag image of a region or country for a view; "" when there is none
// (a country without a flag is remembered as failed).
QString flagImageUrl(NodeModel &nodes, const QString &region);

// The nodes page: tabs, the country button, the notice bar, the
// regular-versus-VIP popup count and the reload on a new chosen country.
class NodesPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int initialTab READ initialTab CONSTANT)
    Q_PROPERTY(QStringList tabTypes READ tabTypes NOTIFY changed)
    Q_PROPERTY(QStringList tabLabels READ tabLabels NOTIFY changed)
    Q_PROPERTY(bool countryButtonShown READ countryButtonShown NOTIFY changed)
    Q_PROPERTY(QString noticeText READ noticeText NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(int popupCount READ popupCount NOTIFY changed)

public:
    static std::chrono::milliseconds configRefreshInterval;

    explicit NodesPageState(Router *router = nullptr, std::optional<QString> type = std::nullopt,
        int initialTab = 0, QObject *parent = nullptr);

    QString title() const;
    int initialTab() const { return m_initialTab; }
    std::optional<QString> type() const { return m_type; }
    QList<NodesTab> tabs() const;
    QStringList tabTypes() const;
    QStringList tabLabels() const;
    bool countryButtonShown() const;
    QString noticeText() const;
    bool loading() const;
    int popupCount() const { return m_popupCount; }
    bool notShowAgain() const { return m_notShowAgain; }

    // Refreshes the configuration, then the nodes, then the page tour.
    QCoro::Task<> startTask();
    Q_INVOKABLE void start();
    // A tap on a tab (not a swipe): the third one may show the popup.
    QCoro::Task<> onTabTapped(int index);
    Q_INVOKABLE void tapTab(int index);
    Q_INVOKABLE void openNotice();
    Q_INVOKABLE void openCountryDialog();
    // The country dialog; a confirmation opens the country page.
    QCoro::Task<> countryDialogTask();
    // The country dialog's message as rich text.
    Q_INVOKABLE QString countryMessage() const;
    // Runs on every notice of a shared model and once before the first
    // build: a chosen country changed since the last look reloads nodes.
    void checkChosenCountry();

Q_SIGNALS:
    void changed();

private:
    QPointer<Router> m_router;
    std::optional<QString> m_type;
    int m_initialTab = 0;
    int m_popupCount = 0;
    bool m_notShowAgain = false;
    std::optional<QString> m_lastChosenCountry;
};

// One row of a tab's list, flattened: country rows hold their children
// right after them.
struct NodeListRow
{
    QString kind; // "region", "country", "divider", "adminCountry", "adminRegion", "node"
    int depth = 0;
    int parent = -1; // the row this one folds under
    QString title;
    QString flag;
    QString region;
    QString nodeId;
    bool selected = false;
    bool expanded = false;
    QString colour;
    QStringList subtitle;
    QList<NodePtr> nodes; // what a tap hands to the region choice
};

// The content of one tab: the regions of a node type grouped by country,
// then for administrators every node.
class NodeSelectListState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY rowsRebuilt)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        DepthRole,
        TitleRole,
        FlagRole,
        RegionRole,
        SelectedRole,
        ExpandedRole,
        ShownRole,
        ColourRole,
        SubtitleRole,
    };

    explicit NodeSelectListState(QObject *parent = nullptr);

    QString type() const { return m_type; }
    void setType(const QString &type);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const QList<NodeListRow> &rows() const { return m_rows; }

    // Builds from the shared models (or the given one).
    void rebuild(NodeModel *nodes = nullptr);
    Q_INVOKABLE void tap(int row);
    Q_INVOKABLE void toggle(int row);
    // The region display name of the current language.
    static QString regionDisplayName(const NodeModel &nodes, const QString &region, const QString &language);

Q_SIGNALS:
    void typeChanged();
    void rowsRebuilt();

private:
    bool shown(int row) const;

    QString m_type;
    QList<NodeListRow> m_rows;
    QMetaObject::Connection m_nodesConnection;
    QMetaObject::Connection m_localeConnection;
};
