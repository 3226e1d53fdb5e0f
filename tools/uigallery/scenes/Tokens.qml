import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The token sheet: every colour, the type scale, spacings, radii and the
// floating shadow.
Item {
    width: 760
    height: 560
    readonly property var colours: ["paper", "surface", "ink", "secondary", "teal", "action", "controlBorder",
        "disabledControl", "border", "warning", "destructive", "inset", "hover", "pressed", "selected", "tint",
        "highlight", "focusRing", "attention", "bubbleFillTop", "bubbleFillBottom", "bubbleBorder", "bubbleInk",
        "bubbleAside", "bubbleAccent"]

    ColumnLayout {
        x: 24
        y: 24
        width: parent.width - 48
        spacing: BrannockSpace.l
        GridLayout {
            columns: 5
            columnSpacing: BrannockSpace.s
            rowSpacing: BrannockSpace.s
            Repeater {
                model: colours
                delegate: RowLayout {
                    required property string modelData
                    spacing: BrannockSpace.s
                    Layout.preferredWidth: 136
                    BrannockShape {
                        objectName: "probe=" + modelData
                        implicitWidth: 32
                        implicitHeight: 32
                        radius: BrannockRadius.control
                        fillColor: BrannockTheme.color(modelData)
                        strokeWidth: modelData === "paper" || modelData === "surface" ? 1 : 0
                        strokeColor: BrannockTheme.border
                    }
                    Text {
                        Layout.fillWidth: true
                        text: modelData
                        font: BrannockType.meta
                        color: BrannockTheme.ink
                        elide: Text.ElideRight
                    }
                }
            }
        }
        RowLayout {
            spacing: BrannockSpace.xl
            ColumnLayout {
                spacing: BrannockSpace.xs
                Text { text: "title 标题 タイトル"; font: BrannockType.title; color: BrannockTheme.ink }
                Text { text: "figure 0123456789"; font: BrannockType.figure; color: BrannockTheme.ink }
                Text { text: "figure 1111111111"; font: BrannockType.figure; color: BrannockTheme.ink }
                Text { text: "heading 标题 見出し"; font: BrannockType.heading; color: BrannockTheme.ink }
                Text { text: "body 正文 本文"; font: BrannockType.body; color: BrannockTheme.ink }
                Text { text: "label 标签 ラベル"; font: BrannockType.label; color: BrannockTheme.secondary }
                Text { text: "meta 说明 補足"; font: BrannockType.meta; color: BrannockTheme.secondary }
                Text { text: "brannockName Brannock"; font: BrannockType.brannockName; color: BrannockTheme.ink }
            }
            ColumnLayout {
                spacing: BrannockSpace.xs
                Repeater {
                    model: [["xs", BrannockSpace.xs], ["s", BrannockSpace.s], ["m", BrannockSpace.m],
                        ["l", BrannockSpace.l], ["xl", BrannockSpace.xl], ["page", BrannockSpace.page],
                        ["toolbarTop", BrannockSpace.toolbarTop]]
                    delegate: RowLayout {
                        required property var modelData
                        Text {
                            Layout.preferredWidth: 72
                            text: modelData[0] + " " + modelData[1]
                            font: BrannockType.meta
                            color: BrannockTheme.secondary
                        }
                        BrannockShape {
                            implicitWidth: modelData[1]
                            implicitHeight: 8
                            fillColor: BrannockTheme.teal
                        }
                    }
                }
            }
            ColumnLayout {
                spacing: BrannockSpace.m
                Repeater {
                    model: [["control", BrannockRadius.control], ["container", BrannockRadius.container],
                        ["floating", BrannockRadius.floating]]
                    delegate: RowLayout {
                        required property var modelData
                        spacing: BrannockSpace.s
                        BrannockShape {
                            implicitWidth: 64
                            implicitHeight: 40
                            radius: modelData[1]
                            fillColor: BrannockTheme.surface
                            strokeWidth: 1
                            strokeColor: BrannockTheme.controlBorder
                        }
                        Text {
                            text: modelData[0] + " " + modelData[1]
                            font: BrannockType.meta
                            color: BrannockTheme.secondary
                        }
                    }
                }
                Item {
                    implicitWidth: 120
                    implicitHeight: 56
                    BrannockShape {
                        x: 4
                        y: 4 + BrannockShadow.y
                        width: 96
                        height: 40
                        radius: BrannockRadius.floating
                        fillColor: BrannockShadow.color
                    }
                    BrannockShape {
                        x: 4
                        y: 4
                        width: 96
                        height: 40
                        radius: BrannockRadius.floating
                        fillColor: BrannockTheme.surface
                    }
                    Text {
                        x: 12
                        y: 16
                        text: "shadow"
                        font: BrannockType.meta
                        color: BrannockTheme.secondary
                    }
                }
            }
        }
    }
}
