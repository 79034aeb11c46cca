#include "content/pages/update_dialog_body_state.h"

#include "content/link_opener.h"
#include "core/locale_model.h"
#include "platform/guarded_zone.h"
#include "platform/method_channel.h"
#include "platform/update_package_host.h"
#include "shell/dialogs/popup_dialog_state.h"

#include <QCoroNetworkReply>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>

#include <memory>

std::chrono::milliseconds UpdateDialogBodyState::fallbackDelay { 30000 };

namespace {
QString text(const QString &key)
{
    return LocaleModel::instance().translate(key);
}
} // namespace

UpdateDialogBodyState::UpdateDialogBodyState(QString title, QString url, QObject *parent)
    : QObject(parent)
    , m_title(std::move(title))
    , m_url(std::move(url))
{
    m_fallback.setParent(this);
    m_fallback.setSingleShot(true);
    connect(&m_fallback, &QTimer::timeout, this, &UpdateDialogBodyState::changed);
    m_fallback.start(fallbackDelay);
}

QString UpdateDialogBodyState::progressText() const
{
    return QString::number(m_progress, 'f', 0) + QLatin1Char('%');
}

QString UpdateDialogBodyState::errorText() const
{
    return m_errorKey.isEmpty() ? QString() : text(m_errorKey);
}

QString UpdateDialogBodyState::savedText() const
{
    return m_savedPath.isEmpty() ? QString() : QFileInfo(m_savedPath).fileName();
}

QString UpdateDialogBodyState::dismissLabel() const
{
    return text(QStringLiteral("popup_dismiss"));
}

QString UpdateDialogBodyState::webDownloadLabel() const
{
    return text(QStringLiteral("web_download"));
}

void UpdateDialogBodyState::start()
{
    if (m_started)
        return;
    m_started = true;
    spawnGuarded(downloadAndInstallUpdate());
}

void UpdateDialogBodyState::setProgress(double percent)
{
    m_progress = percent;
    Q_EMIT changed();
}

void UpdateDialogBodyState::fail(const QString &key)
{
    m_fallback.stop();
    const bool first = !m_openInBrowser.has_value();
    if (first)
        m_openInBrowser = true;
    m_errorKey = key;
    m_failed = true;
    Q_EMIT changed();
    // The first failure sends the user to the browser once, by itself.
    if (first && *m_openInBrowser) {
        m_openInBrowser = false;
        openInBrowser();
    }
}

void UpdateDialogBodyState::openInBrowser()
{
    Q_EMIT browserOpened(m_url);
    LinkOptions options;
    options.type = QStringLiteral("launch_url_update");
    spawnGuarded(openLink(m_url, std::move(options)));
}

void UpdateDialogBodyState::close()
{
    popDialogState(this, QVariant());
}

QCoro::Task<> UpdateDialogBodyState::downloadAndInstallUpdate()
{
    QPointer<UpdateDialogBodyState> self(this);
    // A folder of this download's own: nobody else can plant or swap the
    // package, and a second download never writes into this one's file. It
    // lives as long as this task, which outlives a closed dialog.
    auto folder = std::make_shared<QTemporaryDir>();
    if (!folder->isValid()) {
        fail(QStringLiteral("update_ota_error"));
        co_return;
    }
    const QString path = folder->filePath(QString::fromLatin1(kPackageName));
    m_packagePath = path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(QStringLiteral("update_ota_error"));
        co_return;
    }
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(m_url))));
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(),
        [&file, raw = reply.get()] { file.write(raw->readAll()); });
    // Only a size the server gave counts; without one the ring stays at 0 %.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
        [self, raw = reply.get()](qint64 received, qint64 total) {
            if (self && total > 0 && raw->header(QNetworkRequest::ContentLengthHeader).isValid())
                self->setProgress(double(received) * 100.0 / double(total));
        });
    co_await qCoro(reply.get()).waitForFinished();
    file.write(reply->readAll());
    file.close();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 400) {
        if (self)
            self->fail(QStringLiteral("update_ota_download_error"));
        co_return;
    }
    try {
        MethodChannel channel(QString::fromLatin1(UpdatePackageHost::kChannelName));
        QCoro::Task<QVariant> handed
            = channel.invoke(QStringLiteral("inAppUpdate"), { { QStringLiteral("installerPath"), path } });
        const QVariant answer = co_await std::move(handed);
        if (self) {
            m_savedPath = answer.toMap().value(QStringLiteral("savedPath")).toString();
            Q_EMIT changed();
        }
    } catch (...) {
        if (self)
            self->fail(QStringLiteral("update_ota_install_error"));
    }
}
