import QtQuick
import Korvinet

// The brand's error illustration: its tinted picture with the badge as the
// stand-in, or the badge alone when the brand has no picture.
Item {
    readonly property bool picture: AppTheme.errorImagePath !== ""
    implicitWidth: picture ? AppTheme.errorImageSize : badge.implicitWidth
    implicitHeight: picture ? AppTheme.errorImageSize : badge.implicitHeight
    ErrorBadgeIcon {
        id: badge
        anchors.centerIn: parent
        visible: !parent.picture
    }
    FutureAssetImage {
        anchors.fill: parent
        visible: parent.picture
        active: parent.picture
        pathTemplate: AppTheme.errorImagePath
        fallbackToIcon: false
        tint: AppTheme.errorImageTint
        placeholder: Component { ErrorBadgeIcon {} }
    }
}
