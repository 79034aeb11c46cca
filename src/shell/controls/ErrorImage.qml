import QtQuick
import Korvinet

// The brand's error illustration: the red picture under the main brand, the
// badge alone under the sibling brand.
Item {
    implicitWidth: AppTheme.isSibling ? badge.implicitWidth : 120
    implicitHeight: AppTheme.isSibling ? badge.implicitHeight : 120
    ErrorBadgeIcon {
        id: badge
        anchors.centerIn: parent
        visible: AppTheme.isSibling
    }
    FutureAssetImage {
        anchors.fill: parent
        visible: !AppTheme.isSibling
        active: !AppTheme.isSibling
        pathTemplate: "assets/images/themes/korvinet/error.png"
        fallbackToIcon: false
        tint: "#F44336"
        placeholder: Component { ErrorBadgeIcon {} }
    }
}
