#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

// What the HtmlText view asks of C++: the prepared document and the link
// opener. Also decides whether a server text is shown as HTML at all.
class HtmlTextSupport : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // No default argument: QML must make it through create().
    explicit HtmlTextSupport(QObject *parent)
        : QObject(parent)
    { }
    static HtmlTextSupport *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // `bodyStyle` is laid over the "body" entry of the overrides.
    Q_INVOKABLE QString prepare(
        const QString &html, const QVariantMap &overrides = {}, const QVariantMap &bodyStyle = {}) const;
    Q_INVOKABLE bool looksLikeHtml(const QString &text) const;
    // Opens http, https and mailto links through the link opener; ignores
    // every other scheme. True when the link was handed on.
    Q_INVOKABLE bool openLink(const QString &link) const;
};
