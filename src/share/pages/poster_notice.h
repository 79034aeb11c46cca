#pragma once

#include <QPointer>
#include <QString>

#include <chrono>

class QQuickItem;

// The snack bars of the poster pages: shown over the window of the context
// while it is on screen; an empty text shows nothing.
namespace PosterNotice {

inline constexpr std::chrono::milliseconds kDuration { 4000 };
inline constexpr int kSaveLines = 2;
inline constexpr int kShareFailureLines = 3;

void show(QPointer<QQuickItem> context, const QString &text, int maxLines);
// The share failure text with its detail.
void showShareFailure(QPointer<QQuickItem> context, const QString &detail);
// The object name of the shown bars.
inline constexpr char kObjectName[] = "posterNotice";

} // namespace PosterNotice
