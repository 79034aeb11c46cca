#pragma once

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStringList>
#include <QVariant>

#include <functional>

// The confirm-or-cancel dialog: a title, content and two text buttons. Its
// answer is true for an allowed confirm and none for every other way out.
class AppDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title MEMBER m_title NOTIFY changed)
    // Content: plain paragraphs given from C++, and/or a component from QML.
    Q_PROPERTY(QStringList contentTexts MEMBER m_contentTexts NOTIFY changed)
    Q_PROPERTY(QQmlComponent *content MEMBER m_content NOTIFY changed)
    // One paragraph of styled text (bold parts), after the plain ones.
    Q_PROPERTY(QString contentRichText MEMBER m_contentRichText NOTIFY changed)
    Q_PROPERTY(bool hasContent READ hasContent NOTIFY changed)
    // The plain paragraphs centred and bold (a short confirmation line).
    Q_PROPERTY(bool contentEmphasis MEMBER m_contentEmphasis NOTIFY changed)
    Q_PROPERTY(QJSValue confirmCheck READ confirmCheckJs WRITE setConfirmCheckJs NOTIFY changed)
    Q_PROPERTY(QString confirmLabel READ confirmLabel WRITE setConfirmLabel NOTIFY changed)
    // Transparent while not given (the view then takes the brand colour).
    Q_PROPERTY(QColor confirmColor READ confirmColor WRITE setConfirmColor NOTIFY changed)
    Q_PROPERTY(QString cancelLabel READ cancelLabel WRITE setCancelLabel NOTIFY changed)
    Q_PROPERTY(bool showCancel MEMBER m_showCancel NOTIFY changed)

public:
    explicit AppDialogState(QObject *parent = nullptr);

    void setTitle(const QString &title)
    {
        m_title = title;
        Q_EMIT changed();
    }
    void setContentTexts(const QStringList &texts)
    {
        m_contentTexts = texts;
        Q_EMIT changed();
    }
    QString contentRichText() const { return m_contentRichText; }
    void setContentRichText(const QString &text)
    {
        m_contentRichText = text;
        Q_EMIT changed();
    }
    void setContentEmphasis(bool on)
    {
        m_contentEmphasis = on;
        Q_EMIT changed();
    }
    void setConfirmCheck(std::function<bool()> check) { m_confirmCheck = std::move(check); }
    QColor confirmColor() const
    {
        return m_confirmColor.isValid() ? m_confirmColor : QColor(Qt::transparent);
    }
    void setConfirmColor(const QColor &color)
    {
        m_confirmColor = color;
        Q_EMIT changed();
    }
    void setShowCancel(bool on)
    {
        m_showCancel = on;
        Q_EMIT changed();
    }
    bool hasContent() const;
    QJSValue confirmCheckJs() const { return m_confirmCheckJs; }
    void setConfirmCheckJs(const QJSValue &check)
    {
        m_confirmCheckJs = check;
        Q_EMIT changed();
    }
    QString confirmLabel() const;
    void setConfirmLabel(const QString &label)
    {
        m_confirmLabel = label;
        Q_EMIT changed();
    }
    QString cancelLabel() const;
    void setCancelLabel(const QString &label)
    {
        m_cancelLabel = label;
        Q_EMIT changed();
    }

    // Closes with true unless the check says otherwise.
    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();
    void popRequested(const QVariant &result);

private:
    QString m_title;
    QStringList m_contentTexts;
    QString m_contentRichText;
    bool m_contentEmphasis = false;
    QQmlComponent *m_content = nullptr;
    QJSValue m_confirmCheckJs;
    std::function<bool()> m_confirmCheck;
    QString m_confirmLabel;
    QColor m_confirmColor;
    QString m_cancelLabel;
    bool m_showCancel = true;
};
