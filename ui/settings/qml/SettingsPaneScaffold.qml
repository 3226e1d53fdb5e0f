import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The frame of every pane: the title (a button when there is a title
// action) with an optional status line, over the pane's form, which is the
// part that scrolls. The whole is at most 600 wide at the leading edge of
// the pane area, over the paper.
Rectangle {
    id: scaffold
    property string title
    property string status
    property color statusColor: BrannockTheme.teal
    property var titleAction: null
    default property alias content: column.data
    readonly property alias form: form

    color: BrannockTheme.paper

    // Brings the row with this id to the centre of the form: animated
    // (ease-in-out, 0.18 s) unless motion is reduced. A row the pane does
    // not carry scrolls nowhere.
    function scrollTo(rowId, animated) {
        const item = find(column, "native-settings-row-" + rowId)
        if (item) form.centre(item, animated && !NativeMotion.reduceMotion)
    }
    function find(item, name) {
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = find(item.children[i], name)
            if (found) return found
        }
        return null
    }

    ColumnLayout {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: Math.min(600, parent.width)
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: BrannockSpace.page
            Layout.rightMargin: BrannockSpace.page
            Layout.topMargin: BrannockSpace.toolbarTop
            Layout.bottomMargin: BrannockSpace.s
            spacing: BrannockSpace.s
            Text {
                objectName: "native-settings-pane-title"
                visible: scaffold.titleAction === null
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                verticalAlignment: Text.AlignVCenter
                text: scaffold.title
                font: BrannockType.title
                color: BrannockTheme.ink
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            BrannockQuietButton {
                objectName: "native-about-title"
                visible: scaffold.titleAction !== null
                Layout.preferredHeight: 44
                leftPadding: 0
                text: scaffold.title
                font: BrannockType.title
                onClicked: if (scaffold.titleAction) scaffold.titleAction()
            }
            RowLayout {
                visible: scaffold.status !== ""
                spacing: BrannockSpace.s
                Rectangle {
                    width: 6
                    height: 6
                    radius: 3
                    color: scaffold.statusColor
                }
                BrannockText {
                    objectName: "native-settings-pane-status"
                    Layout.fillWidth: true
                    role: "body"
                    color: BrannockTheme.secondary
                    text: scaffold.status
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }

        Flickable {
            id: form
            objectName: "native-settings-form"
            readonly property bool isSettingsForm: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: column.implicitHeight + BrannockSpace.page
            boundsBehavior: Flickable.StopAtBounds

            function centre(item, animated) {
                const middle = item.mapToItem(column, 0, 0).y + item.height / 2
                const target = Math.max(0, Math.min(middle - height / 2, contentHeight - height))
                scroll.stop()
                if (animated) {
                    scroll.to = target
                    scroll.start()
                } else {
                    contentY = target
                }
            }
            NumberAnimation {
                id: scroll
                target: form
                property: "contentY"
                duration: 180
                easing.type: Easing.InOutQuad
            }

            ColumnLayout {
                id: column
                x: BrannockSpace.page
                width: form.width - 2 * BrannockSpace.page
                spacing: BrannockSpace.xl
            }
        }
    }
}
