#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The state of the start-up page. The start-up work itself is not here yet;
// the page only holds the router at "/init".
class InitPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(int progressSteps READ progressSteps NOTIFY progressStepsChanged)
    Q_PROPERTY(QString appName READ appName NOTIFY appNameChanged)

public:
    explicit InitPageState(QObject *parent = nullptr);
    int progressSteps() const { return m_progressSteps; }
    // The app's name in the current language.
    QString appName() const;

Q_SIGNALS:
    void progressStepsChanged();
    void appNameChanged();

private:
    int m_progressSteps = 0;
};
