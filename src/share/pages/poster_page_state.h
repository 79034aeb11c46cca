#pragma once

#include "share/pages/poster_card_state.h"
#include "share/pages/poster_panels_state.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

class PrefsStore;
class UserModel;

// What both poster pages share: the poster, the two panels, the item an
// export grabs, and saving and sharing the image.
class PosterPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A base of the poster pages")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(PosterCardState *poster READ poster CONSTANT)
    Q_PROPERTY(PersonalizePanelState *personalize READ personalize CONSTANT)
    Q_PROPERTY(PosterActionsPanelState *actions READ actions CONSTANT)
    Q_PROPERTY(QQuickItem *captureItem READ captureItem WRITE setCaptureItem NOTIFY captureItemChanged)
    Q_PROPERTY(QQuickItem *pageItem READ pageItem WRITE setPageItem NOTIFY captureItemChanged)

public:
    PosterPageState(UserModel *user, PrefsStore *prefs, QObject *parent = nullptr);

    virtual QString title() const = 0;
    virtual QString fileName() const = 0;
    PosterCardState *poster() const { return m_poster; }
    PersonalizePanelState *personalize() const { return m_personalize; }
    PosterActionsPanelState *actions() const { return m_actions; }
    QQuickItem *captureItem() const { return m_capture; }
    void setCaptureItem(QQuickItem *item);
    QQuickItem *pageItem() const { return m_page; }
    void setPageItem(QQuickItem *item);

    // The running image work (tests await it).
    QCoro::Task<bool> saveImageNow();
    QCoro::Task<> shareImageNow();

    Q_INVOKABLE virtual void saveImage();
    Q_INVOKABLE virtual void shareImage();

Q_SIGNALS:
    void changed();
    void captureItemChanged();

protected:
    void makePanels(const QString &kind, PersonalizePanelState::Callbacks personalize,
        PosterActionsPanelState::Inputs actions);
    std::optional<QString> setting(const QString &key) const;
    void writeSetting(const QString &key, const QString &value);
    void removeSetting(const QString &key);
    QString userId() const;
    // Runs `rebuild` when the signed-in user becomes another one (the links
    // carry the user's id); other notices of the user model leave it be.
    void followUser(std::function<void()> rebuild);

    QPointer<UserModel> m_user;
    PrefsStore *m_prefs = nullptr;
    PosterCardState *m_poster = nullptr;
    PersonalizePanelState *m_personalize = nullptr;
    PosterActionsPanelState *m_actions = nullptr;
    QPointer<QQuickItem> m_capture;
    QPointer<QQuickItem> m_page;
    QString m_shownUserId;
};
