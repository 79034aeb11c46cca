import QtQuick
import QtQuick.Controls
import Korvinet

// "Check Ports": probes the local ports and shows what listens there.
AppButton {
    id: button
    property PortCheckButtonState buttonState: PortCheckButtonState {}

    text: "Check Ports"
    kind: "primary"
    leftPadding: 52
    onClicked: button.buttonState.check()

    Glyph {
        objectName: "portCheckIcon"
        name: "settings_ethernet"
        size: 22
        x: 20
        anchors.verticalCenter: parent.verticalCenter
        color: button.contentItem.color
    }
}
