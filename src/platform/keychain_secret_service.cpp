#include "platform/keychain_secret_service.h"

#include <QCoroSignal>
#include <QPointer>
#include <qt6keychain/keychain.h>

namespace {
KeychainReply replyOf(QKeychain::Job *job, const QString &value = {})
{
    switch (job->error()) {
    case QKeychain::NoError:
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
    if (reply.status == KeychainReply::Status::NotFound)
        reply = KeychainReply::done();
    co_return reply;
}

QCoro::Task<bool> KeychainSecretService::answers(std::chrono::milliseconds timeout)
{
    QPointer<QKeychain::ReadPasswordJob> job
        = new QKeychain::ReadPasswordJob(QStringLiteral("korvinet_probe"));
    job->setAutoDelete(true);
    job->setKey(QStringLiteral("probe"));
    job->start();
    const auto finished = co_await qCoro(job.data(), &QKeychain::Job::finished, timeout);
    if (!finished || !job)
        co_return false;
    const auto error = (*finished)->error();
    co_return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
}
