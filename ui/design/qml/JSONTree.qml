import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The generic viewer of a JSON value: one level of rows, each group built
// only when it is opened. `node` is a JSONTreeNode.
ColumnLayout {
    id: tree
    property var node: null
    spacing: BrannockSpace.s
    // Read again when the interface language changes (yes and no).
    readonly property var rows: tree.node ? (NativeLanguage.language, tree.node.rows()) : []

    Repeater {
        model: tree.rows
        delegate: Loader {
            required property var modelData
            required property int index
            Layout.fillWidth: true
            sourceComponent: modelData.kind === "group" ? groupRow
                           : modelData.kind === "leaf" ? leafRow : lineRow
            readonly property var row: modelData
            readonly property int rowIndex: index
        }
    }

    Component {
        id: leafRow
        RowLayout {
            spacing: BrannockSpace.m
            BrannockText {
                Layout.alignment: Qt.AlignTop
                role: "meta"
                text: parent.parent.row.title
            }
            Item { Layout.fillWidth: true }
            TextEdit {
                Layout.alignment: Qt.AlignTop
                Layout.maximumWidth: tree.width * 0.7
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                horizontalAlignment: TextEdit.AlignRight
                textFormat: TextEdit.PlainText
                font: BrannockType.meta
                color: BrannockTheme.ink
                text: parent.parent.row.text
            }
        }
    }
    Component {
        id: lineRow
        TextEdit {
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font: BrannockType.meta
            color: BrannockTheme.ink
            text: parent.row.text
        }
    }
    Component {
        id: groupRow
        JSONTreeGroup {
            id: group
            readonly property int rowIndex: parent.rowIndex
            title: parent.row.title
            content: Component {
                Item {
                    implicitHeight: nested.item ? nested.item.implicitHeight : 0
                    // The nested tree is this same file, loaded only now,
                    // indented on the leading side.
                    Loader {
                        id: nested
                        x: BrannockSpace.m
                        width: parent.width - BrannockSpace.m
                        source: Qt.resolvedUrl("JSONTree.qml")
                        onLoaded: item.node = tree.node.child(group.rowIndex)
                    }
                }
            }
        }
    }
}
