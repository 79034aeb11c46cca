#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class RouterNavigator;

// The state of the view that hosts the shell navigator's stack.
class RouterShellState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(RouterNavigator *navigator READ navigator CONSTANT)

public:
    explicit RouterShellState(RouterNavigator *navigator, QObject *parent = nullptr);
    RouterNavigator *navigator() const { return m_navigator; }

private:
    QPointer<RouterNavigator> m_navigator;
};
