/*
 * Gives QML the texts of the page for an unknown location and its way home. The texts are set once
 * in the constructor and declared constant, so they have no change signals.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class Router;

// The page for a location that no route serves.
class NotFoundPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString body READ body CONSTANT)
    Q_PROPERTY(QString returnHomeLabel READ returnHomeLabel CONSTANT)

public:
    NotFoundPageState(
        Router *router, QString title, QString body, QString returnHomeLabel, QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString body() const { return m_body; }
    QString returnHomeLabel() const { return m_returnHomeLabel; }

    Q_INVOKABLE void returnHome();

private:
    // Not owned; it turns null when the router is destroyed, and returnHome checks for that.
    QPointer<Router> m_router;
    QString m_title;
    QString m_body;
    QString m_returnHomeLabel;
};
