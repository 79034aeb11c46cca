import QtQuick
import QtQuick.Controls
import Korvinet

// Holds the place of the redeem and withdraw forms until they are connected.
Item {
    objectName: "rewardsFormPlaceholder"
    property QtObject formState
    width: parent ? parent.width : 300
    implicitHeight: 48
}
