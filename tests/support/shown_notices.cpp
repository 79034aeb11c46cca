/*
 * Watches the main thread's events through a filter on the application and notes each poster
 * notice when it becomes some object's child. It consumes nothing, so delivery goes on as usual.
 */
#include "tests/support/shown_notices.h"

#include "share/pages/poster_notice.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QVariant>

ShownNotices::ShownNotices()
{
    QCoreApplication::instance()->installEventFilter(this);
}

ShownNotices::~ShownNotices()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

QStringList ShownNotices::texts() const
{
    QStringList out;
    for (const auto &notice : shown)
        out << notice.first;
    return out;
}

bool ShownNotices::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        // Name, text and line limit are read at this moment, so a notice must have them before it
        // gets its parent.
        if (child && child->objectName() == QLatin1String(PosterNotice::kObjectName))
            shown.append(
                { child->property("message").toString(), child->property("maximumLineCount").toInt() });
    }
    return false;
}
