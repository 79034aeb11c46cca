#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

// The payment-method picker: the methods the remote configuration offers,
// in its order, with the recommended ones marked. Closes with the chosen
// method, or with nothing from its close icon.
class PaymentMethodPickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showPaymentMethodPicker")
    Q_PROPERTY(QStringList methods READ methods CONSTANT)
    Q_PROPERTY(QStringList recommendedMethods READ recommendedMethods CONSTANT)
    Q_PROPERTY(QString selectedMethod READ selectedMethod NOTIFY selectedMethodChanged)
    Q_PROPERTY(bool numberedDescription READ numberedDescription CONSTANT)
    Q_PROPERTY(QVariantMap labels READ labels CONSTANT)

public:
    explicit PaymentMethodPickerState(QObject *parent = nullptr);

    const QStringList &methods() const { return m_methods; }
    const QStringList &recommendedMethods() const { return m_recommended; }
    QString selectedMethod() const { return m_selected; }
    bool numberedDescription() const;
    QVariantMap labels() const;

    Q_INVOKABLE void select(const QString &method);
    // The pay button (the selected method) and the close icon (nothing).
    Q_INVOKABLE void pay();
    Q_INVOKABLE void close();
    Q_INVOKABLE bool isRecommended(const QString &method) const { return m_recommended.contains(method); }
    // The card's picture; "creditcard" shows the card picture.
    Q_INVOKABLE static QString imageFor(const QString &method);
    // The picture as a resource URL; "" when the program has none (the card
    // shows its fallback icon).
    Q_INVOKABLE static QString imageUrl(const QString &method);
    Q_INVOKABLE static QString labelFor(const QString &method);

    // "a | B" -> ["a", "b"]; none gives none.
    static QStringList methodList(const QString &text);

Q_SIGNALS:
    void selectedMethodChanged();
    // Asked to close outside a router (tests).
    void popRequested(const QVariant &result);

private:
    QStringList m_methods;
    QStringList m_recommended;
    QString m_selected;
};

// Shows the picker on the root navigator; the chosen method or none.
QCoro::Task<std::optional<QString>> showPaymentMethodPicker();
