import QtQuick
import Korvinet

// The my-plans column with its own state on the root view's models: what
// the account page places in its body under the main brand.
MyPlansColumn {
    plansState: ownState
    MyPlansPageState { id: ownState }
}
