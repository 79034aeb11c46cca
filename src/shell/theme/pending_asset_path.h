#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QUrl>

// A themed asset path on its way, for views: pending until the template's
// fallback chain has answered, then found (with a path) or not.
class PendingAssetPath : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString pathTemplate READ pathTemplate WRITE setPathTemplate NOTIFY inputsChanged)
    Q_PROPERTY(QString source MEMBER m_source WRITE setSource NOTIFY inputsChanged)
    Q_PROPERTY(QString lang MEMBER m_lang WRITE setLang NOTIFY inputsChanged)
    Q_PROPERTY(QString theme MEMBER m_theme WRITE setTheme NOTIFY inputsChanged)
    // With it, a template that finds nothing gives the default icon.
    Q_PROPERTY(bool fallbackToIcon MEMBER m_fallbackToIcon WRITE setFallbackToIcon NOTIFY inputsChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY resultChanged)
    Q_PROPERTY(bool found READ found NOTIFY resultChanged)
    Q_PROPERTY(QString path READ path NOTIFY resultChanged)
    Q_PROPERTY(QUrl url READ url NOTIFY resultChanged)

public:
    explicit PendingAssetPath(QObject *parent = nullptr);

    QString pathTemplate() const { return m_template; }
    void setPathTemplate(const QString &value);
    void setSource(const QString &value);
    void setLang(const QString &value);
    void setTheme(const QString &value);
    void setFallbackToIcon(bool value);
    bool pending() const { return m_pending; }
    bool found() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QUrl url() const;

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void inputsChanged();
    void resultChanged();

private:
    void restart();
    void resolve();

    QString m_template;
    QString m_source;
    QString m_lang;
    QString m_theme;
    bool m_fallbackToIcon = true;
    bool m_complete = false;
    bool m_pending = true;
    bool m_scheduled = false;
    QString m_path;
};
