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
std::chrono::milliseconds UpdateDialogBodyState::stallTimeout { 60000 };
// Far above any installer package of this client, far below a full disk.
qint64 UpdateDialogBodyState::maxPackageBytes = qint64(512) * 1024 * 1024;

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
    return m_errorKey.isEmpty() ? QString() : translated(m_errorKey);
}

QString UpdateDialogBodyState::savedText() const
{
    return m_savedPath.isEmpty() ? QString() : QFileInfo(m_savedPath).fileName();
}

QString UpdateDialogBodyState::dismissLabel() const
{
    return translated(QStringLiteral("popup_dismiss"));
}

QString UpdateDialogBodyState::webDownloadLabel() const
{
    return translated(QStringLiteral("web_download"));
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
    // The address comes from the server: only a web download is one.
    const QUrl address(m_url, QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        fail(QStringLiteral("update_ota_download_error"));
        co_return;
    }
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
    // Both go later: the reply's end may resume this task inside its own
    // signal, and neither may be deleted under it; nothing it still sends
    // reaches this task's locals.
    struct Later
    {
        void operator()(QObject *object) const
        {
            object->disconnect();
            object->deleteLater();
        }
    };
    std::unique_ptr<QNetworkAccessManager, Later> network(new QNetworkAccessManager);
    QNetworkRequest request(address);
    request.setTransferTimeout(int(stallTimeout.count()));
    std::unique_ptr<QNetworkReply, Later> reply(network->get(request));
    const qint64 cap = maxPackageBytes;
    bool tooLarge = false;
    bool writeFailed = false;
    qint64 written = 0;
    const auto take = [&file, &written, &tooLarge, &writeFailed, cap](QNetworkReply *raw) {
        if (tooLarge || writeFailed)
            return;
        const QByteArray bytes = raw->readAll();
        written += bytes.size();
        if (written > cap) {
            tooLarge = true;
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
            return;
        }
        // A full disk takes part of a write, or none: the package is then incomplete.
        if (file.write(bytes) != bytes.size()) {
            writeFailed = true;
            QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
        }
    };
    // A size the server declares above the cap ends the transfer before
    // anything arrives; one that declares none is counted.
    QObject::connect(
        reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&tooLarge, cap, raw = reply.get()] {
            const QVariant declared = raw->header(QNetworkRequest::ContentLengthHeader);
            if (declared.isValid() && declared.toLongLong() > cap) {
                tooLarge = true;
                QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        });
    QObject::connect(
        reply.get(), &QNetworkReply::readyRead, reply.get(), [&take, raw = reply.get()] { take(raw); });
    // Only a size the server gave counts; without one the ring stays at 0 %.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
        [self, raw = reply.get()](qint64 received, qint64 total) {
            if (self && total > 0 && raw->header(QNetworkRequest::ContentLengthHeader).isValid())
                self->setProgress(double(received) * 100.0 / double(total));
        });
    if (!reply->isFinished())
        co_await qCoro(reply.get()).waitForFinished();
    take(reply.get());
    if (!file.flush() || file.error() != QFileDevice::NoError)
        writeFailed = true;
    file.close();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A declared length counts the bytes as sent; a coded body is counted once decoded.
    const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray coding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const bool shortOfLength = declared.isValid() && (coding.isEmpty() || coding == "identity")
        && written != declared.toLongLong();
    if (tooLarge || writeFailed || shortOfLength || reply->error() != QNetworkReply::NoError
        || status >= 400) {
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
            // Handed over: the browser is no longer the way to the package.
            m_handedOver = true;
            m_fallback.stop();
            Q_EMIT changed();
        }
    } catch (...) {
        if (self)
            self->fail(QStringLiteral("update_ota_install_error"));
    }
}
