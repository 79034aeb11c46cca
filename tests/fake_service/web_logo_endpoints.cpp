// "/api/v3/web-logo": a site's icon as base64 PNG data. The requested URL
// picks the case: "slow" answers after 3.5 s, "none" has no logo, "fail" is
// refused, "invalid" sends text that is not base64; any other URL gets a
// small round icon in a colour of its own.
#include "tests/fake_service/fake_types.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImage>
#include <QPainter>

namespace {

QString logoFor(const QString &url)
{
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5);
    const QColor colour = QColor::fromHsv(quint8(digest.at(0)) * 359 / 255, 170, 220);
    QImage image(QSize(48, 48), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(2, 2, 44, 44));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(16, 16, 16, 16));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

FakeReply webLogo(const FakeRequest &request)
{
    const QString url = request.params.value(QStringLiteral("url")).toString();
    if (url.contains(QLatin1String("fail")))
        return FakeReply::fail(QStringLiteral("logo unavailable"));
    if (url.contains(QLatin1String("none")))
        return FakeReply::ok({ { QStringLiteral("base64_logo"), QString() } });
    if (url.contains(QLatin1String("invalid")))
        return FakeReply::ok({ { QStringLiteral("base64_logo"), QStringLiteral("not*base64!") } });
    FakeReply reply = FakeReply::ok({ { QStringLiteral("base64_logo"), logoFor(url) } });
    if (url.contains(QLatin1String("slow")))
        reply.delayMs = 3500;
    return reply;
}

const FakeEndpointRegistration v3WebLogo(QStringLiteral("/api/v3/web-logo"), webLogo);

} // namespace
