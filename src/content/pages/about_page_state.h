#pragma once

#include "content/pages/developer_view.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Router;

// The about page: logo, version, the manual update check, and the
// diagnostic views of administrators and testers.
class AboutPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString logoPath READ logoPath CONSTANT)
    Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
    Q_PROPERTY(QString intentText READ intentText NOTIFY changed)
    Q_PROPERTY(QString checkLabel READ checkLabel NOTIFY changed)
    Q_PROPERTY(bool showCheckButton READ showCheckButton NOTIFY changed)
    Q_PROPERTY(bool tablet READ tablet CONSTANT)
    Q_PROPERTY(bool showDeveloper READ showDeveloper NOTIFY changed)
    Q_PROPERTY(bool showDiagnostics READ showDiagnostics NOTIFY changed)
    // The developer view's QML file name.
    Q_PROPERTY(QString developerView READ developerView CONSTANT)

public:
    // Needs a DeveloperView in the service registry (throws without one).
    explicit AboutPageState(Router *router, QObject *parent = nullptr);

    QString logoPath() const;
    QString versionText() const;
    QString intentText() const;
    QString checkLabel() const;
    bool showCheckButton() const;
    bool tablet() const;
    bool showDeveloper() const;
    bool showDiagnostics() const;
    QString developerView() const;

    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE QObject *makeDeveloperState();

Q_SIGNALS:
    void changed();

private:
    QPointer<Router> m_router;
    DeveloperView &m_developer;
};
