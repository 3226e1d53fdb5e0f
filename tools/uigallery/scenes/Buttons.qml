import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// Action buttons in both variants and sizes, destructive ones, quiet
// buttons and the copy button, each at rest, hovered, pressed, focused by
// the keyboard and disabled.
Item {
    width: 860
    height: 620
    function t(zh, en, ja) {
        return NativeLanguage.language === "en-US" ? en : NativeLanguage.language === "ja-JP" ? ja : zh
    }
    readonly property var cellStates: ["rest", "hover", "pressed", "focus", "disabled"]
    readonly property var stateTitles: [t("静止", "Rest", "通常"), t("悬停", "Hover", "ホバー"),
        t("按下", "Pressed", "押下"), t("键盘焦点", "Focus", "フォーカス"), t("停用", "Disabled", "無効")]
    readonly property var variants: [
        { kind: "action", prominent: true, size: "regular", destructive: false, title: t("保存", "Save", "保存") },
        { kind: "action", prominent: false, size: "regular", destructive: false, title: t("取消", "Cancel", "キャンセル") },
        { kind: "action", prominent: true, size: "small", destructive: false, title: t("发送", "Send", "送信") },
        { kind: "action", prominent: false, size: "small", destructive: false, title: "OK" },
        { kind: "action", prominent: true, size: "regular", destructive: true, title: t("删除", "Delete", "削除") },
        { kind: "action", prominent: false, size: "regular", destructive: true, title: t("移除", "Remove", "削除") },
        { kind: "quiet", destructive: false, title: t("详情", "Details", "詳細") },
        { kind: "quiet", destructive: true, title: t("清除", "Clear", "消去") }
    ]

    GridLayout {
        x: 24
        y: 24
        columns: 6
        columnSpacing: BrannockSpace.l
        rowSpacing: BrannockSpace.s
        Item { implicitWidth: 120; implicitHeight: 20 }
        Repeater {
            model: stateTitles
            delegate: BrannockText { required property string modelData; role: "label"; text: modelData }
        }
        Repeater {
            model: variants.length * 6
            delegate: Loader {
                required property int index
                readonly property var variant: variants[Math.floor(index / 6)]
                readonly property int column: index % 6
                readonly property string cellState: column > 0 ? cellStates[column - 1] : ""
                readonly property string cellName: "v" + Math.floor(index / 6) + "-" + cellState
                sourceComponent: column === 0 ? caption : variant.kind === "action" ? actionCell : quietCell
                Component {
                    id: caption
                    BrannockText {
                        role: "meta"
                        text: variant.kind === "quiet" ? (variant.destructive ? "quiet destructive" : "quiet")
                            : (variant.prominent ? "prominent" : "outlined") + " " + variant.size
                              + (variant.destructive ? " destructive" : "")
                    }
                }
                Component {
                    id: actionCell
                    BrannockActionButton {
                        objectName: cellState === "rest" || cellState === "disabled" ? cellName : cellName + "@" + cellState
                        text: variant.title
                        prominent: variant.prominent
                        size: variant.size
                        destructive: variant.destructive
                        enabled: cellState !== "disabled"
                        Item {
                            objectName: variant.prominent && !variant.destructive && cellState === "rest" ? "probe=action" : ""
                            x: 4
                            y: parent.height / 2
                            width: 1
                            height: 1
                        }
                    }
                }
                Component {
                    id: quietCell
                    BrannockQuietButton {
                        objectName: cellState === "rest" || cellState === "disabled" ? cellName : cellName + "@" + cellState
                        text: variant.title
                        destructive: variant.destructive
                        enabled: cellState !== "disabled"
                    }
                }
            }
        }
        BrannockText { role: "meta"; text: "copy" }
        BrannockCopyButton {
            title: t("复制", "Copy", "コピー")
            copyText: "kelwick"
        }
        BrannockCopyButton {
            objectName: "copy@click"
            title: t("复制", "Copy", "コピー")
            copyText: "kelwick"
        }
        Item { implicitWidth: 1; implicitHeight: 1 }
        Item { implicitWidth: 1; implicitHeight: 1 }
        Item { implicitWidth: 1; implicitHeight: 1 }
        BrannockText { role: "meta"; text: "long label" }
        BrannockActionButton {
            Layout.columnSpan: 2
            text: t("导入旧版资料并继续", "Import the earlier profile and continue", "以前のプロファイルを読み込んで続ける")
            prominent: true
        }
        BrannockActionButton {
            Layout.columnSpan: 2
            size: "small"
            text: t("仅这一次", "Just this once", "今回だけ")
        }
    }
}
