#pragma once

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The e-mail field's suggestions: the options for its text, the highlighted
// one, and what Enter does with them.
class EmailAutocompleteState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QStringList options READ options NOTIFY changed)
    Q_PROPERTY(int highlighted READ highlighted WRITE setHighlighted NOTIFY changed)

public:
    explicit EmailAutocompleteState(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QStringList options() const { return m_options; }
    int highlighted() const { return m_highlighted; }
    void setHighlighted(int index);
    Q_INVOKABLE void moveHighlight(int step);

    // The field's text with the option in place of what follows the "@".
    Q_INVOKABLE QString withOption(const QString &option) const;
    // Enter: accepts the highlighted option (true; the field keeps the
    // focus) or, with none, leaves the text for the page's submit (false).
    Q_INVOKABLE bool acceptHighlighted();

Q_SIGNALS:
    void changed();

private:
    QStringList m_domains;
    QString m_text;
    QStringList m_options;
    int m_highlighted = -1;
};
