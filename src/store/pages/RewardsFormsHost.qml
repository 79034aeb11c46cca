import QtQuick
import QtQuick.Controls
import Korvinet

// A small host of the two rewards forms, as the referral page holds them.
Flickable {
    id: host
    property RewardsFormState pageState
    contentWidth: width
    contentHeight: column.implicitHeight + 32
    clip: true
    BrandBackground { width: host.width; height: Math.max(host.height, host.contentHeight) }
    Column {
        id: column
        x: 16
        y: 16
        width: host.width - 32
        spacing: 24
        RedeemPointsForm { objectName: "redeemPointsForm"; width: parent.width; formState: host.pageState }
        WithdrawForm { objectName: "withdrawForm"; width: parent.width; formState: host.pageState }
    }
}
