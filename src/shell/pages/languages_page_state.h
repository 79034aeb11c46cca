#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QtQml/qqmlregistration.h>

// The languages page: one row per supported language, each named in itself;
// a tap switches to it and logs the choice.
class LanguagesPageState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the route table")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(int snackDuration READ snackDuration CONSTANT)

public:
    enum Role { CodeRole = Qt::UserRole + 1, NameRole, ColorRole };

    explicit LanguagesPageState(QObject *parent = nullptr);

    QString title() const;
    // How long the notice of a switch stays.
    static constexpr int snackDurationMs = 4000;
    int snackDuration() const { return snackDurationMs; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE void selectLanguage(const QString &code);

Q_SIGNALS:
    void changed();
    // The language changed: the page shows this notice.
    void snack(const QString &message);

private:
    void refresh();
};
