#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QVariant>

// How services below the shared UI show a dialog: the shell implements it
// and the app installs it at start-up. Without an installed presenter
// nothing is shown.
class DialogPresenter
{
public:
    // A message dialog with the standard dismiss button.
    struct Message
    {
        // The header view: "" none, "error" the brand's error picture,
        // "success" the check-circle icon.
        QString header;
        QString title;
        QColor titleColor; // invalid: the theme's colour
        QString message;
        QString dismissLabel; // "" the dialog's own
        bool closeIcon = false; // a close icon besides the dismiss button
    };

    virtual ~DialogPresenter() = default;

    // Completes when the dialog closes, in any way, with its answer (true
    // for the dismiss button, none otherwise).
    virtual QCoro::Task<QVariant> showMessage(Message message) = 0;
    // Whether a dialog can be shown now (a root view is on screen).
    virtual bool canPresent() const = 0;

    static DialogPresenter *current();
    // Not owned; nullptr removes it.
    static void install(DialogPresenter *presenter);
};
