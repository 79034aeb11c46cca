import QtQuick
import Korvinet

// The busy overlay: the message dialog with a ring for a header on a
// see-through surface.
PopupDialog {
}
