#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QVariantList>

class LocaleModel;
class PrefsStore;

// The user's bookmarks at the top of the top-sites panel: a row of up to
// five tiles, an add tile, and an edit mode that deletes. The list lives in
// the setting "bookmarks"; until it exists the remote "bookmark_default"
// gives the first set.
class BookmarksPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool editMode READ editMode NOTIFY changed)
    // Five cells {kind: "bookmark" | "add" | "empty", index, label, logo (an image address or ""), loading}.
    Q_PROPERTY(QVariantList cells READ cells NOTIFY changed)
    Q_PROPERTY(QString titleText READ titleText NOTIFY changed)
    Q_PROPERTY(QString editText READ editText NOTIFY changed)

public:
    static constexpr int kShownCells = 5;

    // The settings store and language model of the registry.
    explicit BookmarksPageState(QObject *parent = nullptr);
    BookmarksPageState(PrefsStore *prefs, LocaleModel *locale, QObject *parent = nullptr);

    bool editMode() const { return m_editMode; }
    QVariantList cells() const;
    QString titleText() const;
    QString editText() const;
    const QList<QJsonObject> &bookmarks() const { return m_bookmarks; }
    QSet<int> loading() const { return m_loading; }

    // The setting, else the remote default; then the missing logos.
    void loadBookmarks();
    QCoro::Task<> saveBookmarks();
    void fetchMissingLogos();
    QCoro::Task<> fetchBookmarkLogo(int index, QString link);

    Q_INVOKABLE void toggleEdit();
    Q_INVOKABLE void deleteBookmark(int index);
    Q_INVOKABLE void showAddDialog();
    // A tile's tap: nothing in edit mode; else the bookmark opens.
    Q_INVOKABLE void tap(int index);
    QCoro::Task<> showAddDialogTask();
    // What a confirmed add dialog does.
    void addBookmark(const QString &name, const QString &url);

    // An image address for a logo text; "" when it is no base64 image.
    static QString logoSource(const QString &logo);
    // The remote default list; empty on any fault.
    static QList<QJsonObject> defaultBookmarks(const QString &text);

Q_SIGNALS:
    void changed();

private:
    QPointer<PrefsStore> m_prefs;
    QPointer<LocaleModel> m_locale;
    QList<QJsonObject> m_bookmarks;
    QSet<int> m_loading;
    bool m_editMode = false;
};
