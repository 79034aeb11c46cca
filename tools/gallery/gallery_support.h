#pragma once

#include "api/api_host_state.h"
#include "api/core_hooks.h"
#include "app/feature_wiring.h"
#include "app/root_view_models.h"
#include "core/app_values.h"
#include "core/locale_model.h"
#include "core/pages/init_page_state.h"
#include "shell/theme/brand_theme.h"

#include <QDir>
#include <QQuickStyle>
#include <QString>

// What every gallery program sets up: the Material style, the output folder
// (the first argument, else the build's gallery folder) and a settled network,
// so no connection-trouble buttons show in the pictures.
inline QString prepareGallery(int argc, char **argv)
{
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KORV_GALLERY_OUT);
    QDir().mkpath(out);
    setHostInList(true);
    setAppContextReady(true);
    connectCoreToApi();
    // The app's collaborators of the feature pages (ads, tours, forms).
    registerFeatureCollaborators();
    // Where the pages find the models each gallery mounts.
    registerRootViewModels();
    // Pictures only: the start-up page does not start its work here.
    InitPageState::setAutoStart(false);
    return out;
}

// Runs draw(brand, lang, prefix) under each brand and language, with
// prefix = "<out>/<brand>_<lang>_"; true when every call was.
template <class Draw> bool forEachBrandAndLanguage(const QString &out, Draw draw)
{
    bool ok = true;
    for (const QString &brand : { QStringLiteral("korvinet"), QStringLiteral("tesmo") }) {
        for (const QString &lang : { QStringLiteral("en"), QStringLiteral("zh_hans") }) {
            AppValues::setAppId(brand);
            AppValues::setInstallSource(brand);
            AppValues::setCurrentLanguage(lang);
            LocaleModel::instance().setLanguage(lang);
            resetBrandTheme();
            ok &= draw(
                brand, lang, out + QLatin1Char('/') + brand + QLatin1Char('_') + lang + QLatin1Char('_'));
        }
    }
    return ok;
}
