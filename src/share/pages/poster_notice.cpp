/*
 * Packs text, duration and line limit into the properties of a snack bar and opens it under a
 * fixed object name; share failures take the same path.
 */
#include "share/pages/poster_notice.h"

#include "core/locale_model.h"
#include "shell/controls/snack_bar.h"

#include <QQuickItem>

namespace PosterNotice {

void show(QPointer<QQuickItem> context, const QString &text, int maxLines)
{
    if (text.isEmpty())
        return;
    // The duration is handed over as a plain integer, 4000 milliseconds.
    openSnackBar(context,
        { { QStringLiteral("message"), text }, { QStringLiteral("duration"), int(kDuration.count()) },
            { QStringLiteral("maximumLineCount"), maxLines } },
        QLatin1String(kObjectName));
}

void showShareFailure(QPointer<QQuickItem> context, const QString &detail)
{
    show(context,
        LocaleModel::instance().translate(
            QStringLiteral("share_fail_msg"), std::nullopt, { { QStringLiteral("detail"), detail } }),
        kShareFailureLines);
}

} // namespace PosterNotice
