#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The web search field: typed text opens as an address or a search.
class WebSearchBarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)

public:
    using QObject::QObject;

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString hint() const;

    // The keyboard's action passes the submitted text; the open button the
    // field's. The text stays in the field.
    Q_INVOKABLE void submit(const QString &text);
    Q_INVOKABLE void openCurrent();

Q_SIGNALS:
    void changed();

private:
    QString m_text;
};
