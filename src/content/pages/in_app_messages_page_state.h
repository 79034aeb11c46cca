#pragma once

#include "content/in_app_messages.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class Router;

// The rows of the mailbox page: the snapshot taken when it opened.
class InAppMessageListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by its page")

public:
    enum Role { TitleRole = Qt::UserRole + 1, PreviewRole, DateRole, UnreadRole, IdRole };

    struct Row
    {
        InAppMessage message;
        bool read = false;
        // Filled by setRows: the one-line title and the preview as shown.
        QString shownTitle;
        QString shownPreview;
        QString shownDate;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }
    // The unread set decides the dot; a change of it redraws that row.
    void setUnreadSet(const QSet<QString> *unread) { m_unread = unread; }
    void rowChanged(int row);
    // The user's "init" moment: a later message date shows it instead.
    void setInitTime(std::optional<QDateTime> init) { m_init = std::move(init); }
    QString dateText(const InAppMessage &message) const;

private:
    QList<Row> m_rows;
    const QSet<QString> *m_unread = nullptr;
    std::optional<QDateTime> m_init;
};

// One message opened from the mailbox.
class InAppMessageDetailPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Opened by the mailbox page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool titleIsHtml READ titleIsHtml CONSTANT)
    Q_PROPERTY(QString dateText READ dateText CONSTANT)
    Q_PROPERTY(QString body READ body CONSTANT)
    Q_PROPERTY(bool bodyIsHtml READ bodyIsHtml CONSTANT)
    Q_PROPERTY(bool hasRoute READ hasRoute CONSTANT)

public:
    InAppMessageDetailPageState(
        Router *router, InAppMessage message, QString dateText, QObject *parent = nullptr);

    QString title() const { return m_message.title; }
    bool titleIsHtml() const;
    QString dateText() const { return m_dateText; }
    QString body() const { return m_message.message; }
    bool bodyIsHtml() const;
    bool hasRoute() const { return m_message.route.has_value(); }
    const InAppMessage &message() const { return m_message; }

    // A tap on the content: the message's route, a page, an action or a link.
    Q_INVOKABLE void tap();
    Q_INVOKABLE void openBodyLink(const QString &link);

private:
    QPointer<Router> m_router;
    InAppMessage m_message;
    QString m_dateText;
};

// The mailbox page: the current language's messages as they were when it
// opened, the ids unread then, and the detail of one message over it.
class InAppMessagesPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(InAppMessageListModel *messages READ messages CONSTANT)
    Q_PROPERTY(bool empty READ empty CONSTANT)
    Q_PROPERTY(InAppMessageDetailPageState *detail READ detail NOTIFY detailChanged)

public:
    InAppMessagesPageState(Router *router, UserModel *user, QObject *parent = nullptr);

    InAppMessageListModel *messages() { return &m_model; }
    bool empty() const { return m_model.rows().isEmpty(); }
    InAppMessageDetailPageState *detail() const { return m_detail; }
    const QSet<QString> &unreadSet() const { return m_unread; }
    QVariantMap &readState() { return m_readState; }
    UserModel *user() const { return m_user; }

    Q_INVOKABLE void openMessage(int row);
    // The detail page closes: its message counts as read from now on.
    Q_INVOKABLE void closeDetail();
    QCoro::Task<> closeDetailTask();
    Q_INVOKABLE QString text(const QString &key) const;

Q_SIGNALS:
    void detailChanged();

private:
    QPointer<Router> m_router;
    QPointer<UserModel> m_user;
    InAppMessageListModel m_model;
    QVariantMap m_readState;
    QSet<QString> m_unread;
    InAppMessageDetailPageState *m_detail = nullptr;
    int m_detailRow = -1;
};

// Marks one message read in the page's copy of the read state and stores it.
QCoro::Task<> markInAppMessageRead(InAppMessagesPageState &page, InAppMessage message);
