#pragma once

#include "shell/routes/route_args.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class LocaleModel;
class Router;

// The FAQ page: the load of the current language, the entries opened by the
// route's question, the "more" button when its link can be opened.
class FaqPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showMore READ showMore NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // [{category, items: [{title, content, links: [{title, uri}], expanded}]}]
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)

public:
    FaqPageState(Router *router, FaqArgs args, LocaleModel *locale = nullptr, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool showMore() const { return m_showMore; }
    bool empty() const;
    QVariantList sections() const;

    // The start-up pass: load, then open what the question names.
    QCoro::Task<> start();
    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshTask();
    Q_INVOKABLE void setExpanded(int section, int entry, bool expanded);
    Q_INVOKABLE void openMore();
    Q_INVOKABLE void openEntryLink(const QString &uri);
    Q_INVOKABLE void openBodyLink(const QString &link);
    Q_INVOKABLE QString text(const QString &key) const;

Q_SIGNALS:
    void changed();

private:
    LocaleModel &locale() const;
    void applyQuestion();

    QPointer<Router> m_router;
    FaqArgs m_args;
    QPointer<LocaleModel> m_locale;
    bool m_loading = true;
    bool m_showMore = false;
};

// The contact tiles and the help groups, from the menus of the remote
// configuration; both follow the user and the language.
class SupportMenuPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    // Contact: [{title, glyph, color, fontSize, enabled, route}]
    Q_PROPERTY(QVariantList contactItems READ contactItems NOTIFY changed)
    // Help: one list of such items per non-empty group.
    Q_PROPERTY(QVariantList helpGroups READ helpGroups NOTIFY changed)
    Q_PROPERTY(qreal tileWidth READ tileWidth NOTIFY changed)
    Q_PROPERTY(qreal rowSpacing READ rowSpacing NOTIFY changed)
    Q_PROPERTY(qreal fontScale READ fontScale NOTIFY changed)

public:
    explicit SupportMenuPageState(Router *router, QObject *parent = nullptr);

    QVariantList contactItems() const;
    QVariantList helpGroups() const;
    qreal tileWidth() const;
    qreal rowSpacing() const;
    qreal fontScale() const;
    // An item as the views show it.
    static QVariantMap shownItem(const QVariantMap &item);

    Q_INVOKABLE void tap(const QVariantMap &item);
    // The contact page asks for its guided tour when it opens.
    Q_INVOKABLE void startContactPage();
    Q_INVOKABLE QString text(const QString &key) const;

Q_SIGNALS:
    void changed();

private:
    QPointer<Router> m_router;
};
