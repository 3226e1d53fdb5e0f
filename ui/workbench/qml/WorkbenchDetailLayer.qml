import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home
import Kelwick.Workbench

// One layer of the detail stack: the header with Back (closes the whole
// stack) and, from the second layer on, back one level; a divider; and the
// page of its entry, a matter or a record.
Rectangle {
    id: stackLayer
    required property string layerID
    required property int depth
    required property string kind
    required property string cardID
    required property var matter
    required property bool isTop
    required property bool interactive
    required property real layerOpacity
    required property real offset
    required property bool exiting
    required property bool entering
    property QtObject stackState
    property bool showsBackOneLevel: false
    property bool headerEnabled: true
    readonly property alias backButton: back
    readonly property alias page: page
    objectName: "native-detail-layer-" + layerID

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    z: depth
    color: BrannockTheme.surface
    // A layer pushed onto a shown stack starts off the right edge and
    // slides to its place once it is made.
    property bool placed: !entering
    readonly property real duration: NativeMotion.duration(NativeMotion.Navigation)
    x: !placed || exiting ? width : offset * width
    opacity: layerOpacity
    enabled: interactive && !exiting
    Accessible.ignored: !isTop || exiting
    Component.onCompleted: placed = true
    Behavior on x {
        enabled: !NativeMotion.reduceMotion
        BrannockMotionAnimation { kind: NativeMotion.Navigation }
    }
    Behavior on opacity {
        enabled: !NativeMotion.reduceMotion
        BrannockMotionAnimation { kind: NativeMotion.Navigation }
    }
    // A popped layer leaves the tree once its slide has ended.
    Timer {
        running: stackLayer.exiting
        interval: stackLayer.duration + 20
        onTriggered: stackLayer.stackState.removeExited(stackLayer.layerID)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        // Back at the leading edge, back one level at the trailing one.
        Item {
            objectName: "native-detail-header"
            Layout.fillWidth: true
            Layout.leftMargin: BrannockSpace.page
            Layout.rightMargin: BrannockSpace.page
            Layout.topMargin: BrannockSpace.toolbarTop
            implicitHeight: Math.max(back.implicitHeight, backOne.implicitHeight)
            enabled: stackLayer.headerEnabled
            BrannockQuietButton {
                id: back
                objectName: "native-detail-close"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                // At most the width that leaves room for the other button.
                width: Math.min(implicitWidth, parent.width - backOne.width - BrannockSpace.xs)
                leftPadding: BrannockSpace.xs
                text: (NativeLanguage.language, NativeLanguage.text("返回"))
                Accessible.name: text
                onClicked: stackLayer.stackState.close()
                contentItem: Row {
                    spacing: BrannockSpace.xs
                    WorkbenchSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.left"
                        size: 14
                        color: back.foreground
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: back.text
                        font: back.font
                        color: back.foreground
                        textFormat: Text.PlainText
                    }
                }
            }
            BrannockQuietButton {
                id: backOne
                objectName: "native-detail-back"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: stackLayer.showsBackOneLevel
                width: 44
                height: 44
                Accessible.name: (NativeLanguage.language, NativeLanguage.text("返回上一层"))
                onClicked: stackLayer.stackState.backOneLevel()
                contentItem: Item {
                    WorkbenchSymbol {
                        anchors.centerIn: parent
                        name: "arrow.uturn.backward"
                        size: 16
                        color: backOne.foreground
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.leftMargin: BrannockSpace.page
            Layout.rightMargin: BrannockSpace.page
            implicitHeight: 1
            color: BrannockTheme.border
        }
        Loader {
            id: page
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Not before the layer has its entry: a page reads its entry
            // once, when it is made.
            active: stackLayer.layerID !== ""
            sourceComponent: stackLayer.kind === "matter" ? matterPage : recordPage
        }
    }
    Component {
        id: matterPage
        NativeMatterEditingDetail {
            line: stackLayer.matter
        }
    }
    Component {
        id: recordPage
        NativeWorkbenchRecordView {
            cardID: stackLayer.cardID
            depth: stackLayer.depth
        }
    }
}
