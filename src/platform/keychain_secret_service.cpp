/*
 * Wraps QtKeychain jobs as coroutines: each operation creates a job for the service, starts it,
 * waits for its finished signal and maps the error code to a reply. The jobs delete themselves
 * after finishing, so nothing here frees them. A separate static probe runs one read under a
 * time-out to learn whether a secret service responds at all.
 */
#include "platform/keychain_secret_service.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QFuture>
#include <QPromise>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {
KeychainReply replyOf(QKeychain::Job *job, const QString &value = {})
{
    switch (job->error()) {
    case QKeychain::NoError:
        // Writes and removals pass no value, which gives the same reply as done().
        return KeychainReply::found(value);
    case QKeychain::EntryNotFound:
        return KeychainReply::missing();
    default:
        return KeychainReply::failure(job->errorString());
    }
}
} // namespace

KeychainSecretService::KeychainSecretService(QString serviceName)
    : KeychainStore(std::move(serviceName))
{ }

QCoro::Task<KeychainReply> KeychainSecretService::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(serviceName());
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    // The job is read right after resuming, with no further wait in between, because it deletes
    // itself once finished.
    co_return replyOf(job, job->textData());
}

QCoro::Task<KeychainReply> KeychainSecretService::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return replyOf(job);
}

QCoro::Task<KeychainReply> KeychainSecretService::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(serviceName());
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    KeychainReply reply = replyOf(job);
    // An absent entry is turned into success here, so removing twice gives the same reply as
    // removing once.
    if (reply.status == KeychainReply::Status::NotFound)
        reply = KeychainReply::done();
    co_return reply;
}

QCoro::Task<bool> KeychainSecretService::answers(std::chrono::milliseconds timeout)
{
    auto *job = new QKeychain::ReadPasswordJob(QStringLiteral("korvinet_probe"));
    job->setAutoDelete(true);
    job->setKey(QStringLiteral("probe"));
    // The answer lives apart from this frame: the job may still finish (or
    // go) after the wait has given up, and then finds nobody waiting.
    auto answer = std::make_shared<QPromise<bool>>();
    answer->start();
    // The job finishing, its destruction and the time-out can each settle the answer. The first
    // one wins; later ones find the future finished and leave it alone.
    const auto settle = [answer](bool answered) {
        if (answer->future().isFinished())
            return;
        answer->addResult(answered);
        answer->finish();
    };
    QObject::connect(job, &QKeychain::Job::finished, job, [settle](QKeychain::Job *done) {
        const auto error = done->error();
        // A missing entry still proves that a service answered, so the probe item need not exist.
        settle(error == QKeychain::NoError || error == QKeychain::EntryNotFound);
    });
    // The timer below is tied to the job and goes with it, so this handler ends the wait if the
    // job is destroyed first.
    QObject::connect(job, &QObject::destroyed, [settle] { settle(false); });
    QTimer::singleShot(timeout, job, [settle] { settle(false); });
    job->start();
    const QFuture<bool> answered = answer->future();
    co_await qCoro(answered).waitForFinished();
    // The count is checked first because result() needs a stored result to return.
    co_return answered.resultCount() > 0 && answered.result();
}
