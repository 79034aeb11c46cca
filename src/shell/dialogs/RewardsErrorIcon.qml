import QtQuick
import Korvinet

// The header of the rewards screens' error dialogs: the brand's error
// picture (tinted red, with the badge while it loads) or its own icon.
ErrorImage {}
