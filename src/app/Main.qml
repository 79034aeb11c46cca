import QtQuick
import QtQuick.Controls
import Korvinet

// The app's one window. Start-up mounts the root view (or the crash screen)
// into it from C++, which shows the window with that view.
ApplicationWindow {
    id: window
    width: 420
    height: 720
    minimumWidth: 420
    maximumWidth: 420
    minimumHeight: 720
    maximumHeight: 720
    visible: false
    title: Qt.application.name
    // Controls inherit the window's font; the crash screen as well.
    font.family: AppTheme.fontFamily
}
