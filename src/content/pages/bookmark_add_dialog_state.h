#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

// The dialog that adds a bookmark: a name and a required URL, both trimmed.
// Its answer is {"title", "link"} on confirm, none on cancel.
class BookmarkAddDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY changed)
    Q_PROPERTY(bool urlEmpty READ urlEmpty NOTIFY changed)

public:
    using QObject::QObject;

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString url() const { return m_url; }
    void setUrl(const QString &url);
    bool urlEmpty() const { return m_url.isEmpty(); }

    // Closes with the bookmark only while the URL is not empty.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();
    Q_INVOKABLE QString text(const QString &key) const;

Q_SIGNALS:
    void changed();

private:
    QString m_name;
    QString m_url;
};
