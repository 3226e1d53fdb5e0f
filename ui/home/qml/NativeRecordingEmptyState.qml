import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// What the page shows when a load found nothing: the warming-up message
// while automatic recording is on; else why the page is empty and the
// button that turns recording on.
ColumnLayout {
    id: empty
    // symbol, title, detail, showsEnableButton, enableTitle
    property var state: ({})
    signal enable()
    spacing: BrannockSpace.m

    Item {
        Layout.preferredHeight: BrannockSpace.xl - empty.spacing
        visible: BrannockSpace.xl > empty.spacing
    }
    BrannockEmpty {
        objectName: "native-home-empty-message"
        icon: empty.state.symbol || ""
        title: empty.state.title || ""
        detail: empty.state.detail || ""
    }
    BrannockActionButton {
        objectName: "native-home-enable-recording"
        Layout.leftMargin: BrannockSpace.l
        Layout.rightMargin: BrannockSpace.l
        visible: !!empty.state.showsEnableButton
        prominent: true
        size: "regular"
        text: empty.state.enableTitle || ""
        onClicked: empty.enable()
    }
}
