import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design

// The permission guide's content: heading, description, the microphone's
// numbered steps (scrolling in whatever room is left, from the top), the
// request and open-settings buttons, the check's status and the bottom row.
// `guide` (a context property) holds every value and action; the view only
// lays out. 520 points across; the microphone guide is 650 high, the other
// kinds take their content's height, which the window follows.
Rectangle {
    id: root
    objectName: "native-permission-guide"
    color: BrannockTheme.paper
    implicitWidth: 520
    implicitHeight: guide.microphone ? 650 : column.implicitHeight + 2 * BrannockSpace.page
    function tr(key) { return (guide.language, guide.text(key)) }

    Component.onCompleted: guide.appear()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: BrannockSpace.page
        spacing: 18

        Text {
            objectName: "native-permission-guide-title"
            Layout.fillWidth: true
            text: guide.title
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: BrannockTheme.ink
            font: Qt.font({ family: BrannockType.title.family, pixelSize: 24, weight: Font.DemiBold })
        }
        BrannockText {
            objectName: "native-permission-guide-description"
            Layout.fillWidth: true
            role: "body"
            color: BrannockTheme.secondary
            text: guide.description
            wrapMode: Text.Wrap
        }
        Flickable {
            id: steps
            objectName: "native-permission-guide-steps"
            visible: guide.microphone
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumHeight: 0
            clip: true
            contentWidth: width
            contentHeight: stepColumn.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            C.ScrollBar.vertical: C.ScrollBar {
                policy: steps.contentHeight > steps.height ? C.ScrollBar.AlwaysOn : C.ScrollBar.AlwaysOff
            }
            ColumnLayout {
                id: stepColumn
                width: steps.width - 12
                spacing: 12
                Repeater {
                    model: guide.steps
                    RowLayout {
                        required property int index
                        required property string modelData
                        Layout.fillWidth: true
                        spacing: 10
                        Rectangle {
                            Layout.preferredWidth: 24
                            Layout.preferredHeight: 24
                            Layout.alignment: Qt.AlignVCenter
                            radius: 12
                            color: Qt.rgba(BrannockTheme.teal.r, BrannockTheme.teal.g, BrannockTheme.teal.b, 0.1)
                            Text {
                                anchors.centerIn: parent
                                text: index + 1
                                color: BrannockTheme.teal
                                font: Qt.font({ family: BrannockType.body.family, pixelSize: 12, weight: Font.DemiBold })
                            }
                        }
                        BrannockText {
                            Layout.fillWidth: true
                            role: "body"
                            text: modelData
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: BrannockSpace.m
            BrannockActionButton {
                objectName: "native-permission-guide-request"
                visible: guide.showsRequest
                text: root.tr("请求权限")
                enabled: guide.actionsEnabled
                onClicked: guide.request()
            }
            BrannockActionButton {
                objectName: "native-permission-guide-open-settings"
                prominent: true
                text: root.tr("打开系统设置")
                onClicked: guide.openSettings()
            }
        }
        RowLayout {
            objectName: "native-permission-guide-status"
            // What the status row says, for the UI probe.
            readonly property string text: guide.status
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            BrannockSymbol {
                id: arc
                objectName: "progress"
                visible: guide.checking
                name: "progress"
                size: 14
                color: BrannockTheme.secondary
                RotationAnimation on rotation {
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                    running: arc.visible
                }
            }
            Item {
                visible: !guide.checking
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                Rectangle {
                    anchors.fill: parent
                    visible: guide.verified
                    radius: 7
                    color: BrannockTheme.teal
                    BrannockSymbol {
                        anchors.centerIn: parent
                        name: "checkmark"
                        size: 9
                        color: BrannockTheme.surface
                    }
                }
                Canvas {
                    id: dashed
                    anchors.fill: parent
                    visible: !guide.verified
                    onPaint: {
                        const c = getContext("2d")
                        c.reset()
                        c.strokeStyle = BrannockTheme.secondary
                        c.lineWidth = 1.4
                        c.setLineDash([2, 2])
                        c.beginPath()
                        c.arc(width / 2, height / 2, width / 2 - 1, 0, Math.PI * 2)
                        c.stroke()
                    }
                }
            }
            Text {
                objectName: "native-permission-guide-status-text"
                Layout.fillWidth: true
                text: guide.status
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: BrannockTheme.ink
                font: Qt.font({ family: BrannockType.body.family, pixelSize: 12 })
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: BrannockSpace.m
            BrannockActionButton {
                objectName: "native-permission-guide-recheck"
                text: root.tr("重新检查权限")
                enabled: guide.actionsEnabled
                onClicked: guide.recheck()
            }
            Item { Layout.fillWidth: true }
            BrannockActionButton {
                objectName: "native-permission-guide-close"
                prominent: true
                text: guide.closeLabel
                onClicked: guide.close()
            }
        }
    }
}
