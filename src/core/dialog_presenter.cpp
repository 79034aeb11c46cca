/*
 * Keeps one process-wide presenter pointer, null until install sets it and replaced by a later
 * install.
 */
#include "core/dialog_presenter.h"

namespace {
DialogPresenter *&installed()
{
    static DialogPresenter *presenter = nullptr;
    return presenter;
}
} // namespace

DialogPresenter *DialogPresenter::current()
{
    return installed();
}

void DialogPresenter::install(DialogPresenter *presenter)
{
    installed() = presenter;
}
