#pragma once

#include <QObject>

// Tells C++ state objects that the brand changed, as AppTheme tells QML, so
// a look they compute follows a run-time brand switch.
class BrandThemeChanges final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrandThemeChanges)

public:
    static BrandThemeChanges &instance();

Q_SIGNALS:
    void changed();

private:
    BrandThemeChanges() = default;
};
