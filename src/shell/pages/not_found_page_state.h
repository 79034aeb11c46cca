#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class Router;

// The page for a location that no route serves. Its texts follow the
// language, like every other page's.
class NotFoundPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString body READ body NOTIFY textsChanged)
    Q_PROPERTY(QString returnHomeLabel READ returnHomeLabel NOTIFY textsChanged)

public:
    using Translate = std::function<QString(const QString &key)>;

    // Without a translator the keys are shown as they are.
    NotFoundPageState(Router *router, Translate translate, QObject *parent = nullptr);

    QString title() const { return text(QStringLiteral("error_404")); }
    QString body() const { return text(QStringLiteral("error_404_body")); }
    QString returnHomeLabel() const { return text(QStringLiteral("return_home")); }
    Q_INVOKABLE void returnHome();

Q_SIGNALS:
    void textsChanged();

private:
    QString text(const QString &key) const { return m_translate ? m_translate(key) : key; }

    QPointer<Router> m_router;
    Translate m_translate;
};
