import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Chat

// The relationship sheet: a modal popup centred in the window over a
// dimmed page, 780 wide and as tall as its content (less in a smaller
// window). The stage and bond with the bar, the persona beside the paged
// changes, the loading and failure rows, and the bond curve. Escape or the
// round button closes it; each presentation reads from the first page.
C.Popup {
    id: sheet
    property alias relationship: relationship
    signal dismissed()

    anchors.centerIn: parent
    modal: true
    dim: true
    focus: true
    closePolicy: C.Popup.CloseOnEscape
    width: Math.min(780, parent ? parent.width - 48 : 780)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
    padding: BrannockSpace.page
    onOpened: relationship.appear()
    onClosed: {
        relationship.close()
        sheet.dismissed()
    }

    C.Overlay.modal: Rectangle { color: "#33000000" }
    background: BrannockShape {
        radius: BrannockRadius.floating
        fillColor: BrannockTheme.paper
        strokeWidth: 1
        strokeColor: BrannockTheme.border
    }

    NativeRelationshipSheetState {
        id: relationship
        host: chatHost
    }

    contentItem: ColumnLayout {
        objectName: "native-relationship-sheet"
        spacing: BrannockSpace.xl

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: BrannockSpace.s
                BrannockText {
                    role: "meta"
                    text: (NativeLanguage.language, NativeLanguage.text("关系"))
                }
                BrannockText {
                    objectName: "native-relationship-title"
                    Layout.fillWidth: true
                    role: "title"
                    text: relationship.title
                    elide: Text.ElideRight
                }
            }
            C.AbstractButton {
                id: close
                objectName: "native-relationship-close"
                Layout.alignment: Qt.AlignVCenter
                implicitWidth: 28
                implicitHeight: 28
                focusPolicy: Qt.TabFocus
                Accessible.name: (NativeLanguage.language, NativeLanguage.text("关闭"))
                onClicked: sheet.close()
                background: BrannockShape {
                    capsule: true
                    fillColor: BrannockTheme.inset
                }
                contentItem: Item {
                    // An "x" of two crossed strokes.
                    Repeater {
                        model: [45, -45]
                        Rectangle {
                            required property var modelData
                            anchors.centerIn: parent
                            width: 10
                            height: 1.5
                            radius: 0.75
                            rotation: modelData
                            color: BrannockTheme.ink
                        }
                    }
                }
            }
        }

        NativeBondBar {
            objectName: "native-relationship-bond-bar"
            Layout.fillWidth: true
            Layout.preferredHeight: 5
            fill: relationship.bondFill
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: BrannockSpace.xl
            NativeRelationshipPersona {
                // At its own width; the changes take the rest.
                Layout.fillWidth: false
                Layout.alignment: Qt.AlignTop
                sheet: relationship
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: BrannockSpace.m
                BrannockText {
                    role: "heading"
                    text: (NativeLanguage.language, NativeLanguage.text("最近的变化"))
                }
                ListView {
                    id: changes
                    objectName: "native-relationship-changes"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 230
                    clip: true
                    spacing: BrannockSpace.m
                    boundsBehavior: Flickable.StopAtBounds
                    model: relationship.changes
                    C.ScrollBar.vertical: C.ScrollBar {}
                    // The period, and the chips below it, wrapping within the
                    // column however narrow the sheet is.
                    delegate: Column {
                        id: row
                        required property string changeID
                        required property string period
                        required property var chips
                        required property string label
                        objectName: "native-relationship-row"
                        width: ListView.view.width
                        spacing: BrannockSpace.xs
                        Accessible.role: Accessible.StaticText
                        Accessible.name: label
                        BrannockText {
                            width: row.width
                            role: "meta"
                            text: row.period
                            Accessible.ignored: true
                        }
                        Flow {
                            width: row.width
                            spacing: BrannockSpace.s
                            Repeater {
                                model: row.chips
                                Item {
                                    required property string modelData
                                    implicitWidth: chip.implicitWidth + 2 * BrannockSpace.s
                                    implicitHeight: chip.implicitHeight + 2 * BrannockSpace.xs
                                    width: implicitWidth
                                    height: implicitHeight
                                    Accessible.ignored: true
                                    BrannockShape {
                                        anchors.fill: parent
                                        capsule: true
                                        fillColor: BrannockTheme.tint
                                    }
                                    BrannockText {
                                        id: chip
                                        anchors.centerIn: parent
                                        role: "meta"
                                        color: BrannockTheme.ink
                                        text: modelData
                                    }
                                }
                            }
                        }
                    }
                    // What follows the rows, one list spacing below the last.
                    footer: Item {
                        width: ListView.view ? ListView.view.width : 0
                        height: after.implicitHeight + (changes.count > 0 && after.implicitHeight > 0 ? BrannockSpace.m : 0)
                        ColumnLayout {
                            id: after
                            width: parent.width
                            anchors.bottom: parent.bottom
                            spacing: BrannockSpace.m
                            BrannockText {
                                objectName: "native-relationship-empty"
                                visible: relationship.showsEmpty
                                role: "meta"
                                text: (NativeLanguage.language, NativeLanguage.text("还没有变化"))
                            }
                            BrannockQuietButton {
                                objectName: "native-relationship-earlier"
                                visible: relationship.showsEarlier
                                enabled: !relationship.loading
                                text: (NativeLanguage.language, NativeLanguage.text("更早"))
                                onClicked: relationship.earlier()
                            }
                        }
                    }
                }
            }
        }

        BrannockLoading {
            objectName: "native-relationship-loading"
            visible: relationship.loading
            text: (NativeLanguage.language, NativeLanguage.text("正在加载…"))
        }
        RowLayout {
            objectName: "native-relationship-failed"
            Layout.fillWidth: true
            visible: relationship.failed
            BrannockText {
                Layout.fillWidth: true
                role: "meta"
                text: (NativeLanguage.language, NativeLanguage.text("读取失败，请重试。"))
                wrapMode: Text.Wrap
            }
            BrannockQuietButton {
                objectName: "native-relationship-retry"
                text: (NativeLanguage.language, NativeLanguage.text("重试"))
                onClicked: relationship.retry()
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: BrannockSpace.m
            BrannockText {
                role: "heading"
                text: (NativeLanguage.language, NativeLanguage.text("这几周"))
            }
            NativeRelationshipCurve {
                objectName: "native-relationship-curve"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                sheet: relationship
                color: BrannockTheme.teal
                Accessible.role: Accessible.Chart
                Accessible.name: (NativeLanguage.language, NativeLanguage.text("这几周"))
                Accessible.description: relationship.curveValue
            }
            BrannockText {
                objectName: "native-relationship-bond"
                role: "meta"
                text: relationship.bondText
            }
        }
    }
}
