import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The place of a named settings row: "native-settings-row-" and the row id
// name it, it is at least 24 high, and while the settings navigation
// highlights it, it draws the highlight and centres itself once more after
// the next layout (its pane may have been built after the focus pass
// scrolled). Without a row id it is a plain row.
Item {
    id: row
    property string rowId
    default property alias content: holder.data
    readonly property bool highlighted: rowId !== "" && settings.highlightedRow === rowId

    objectName: rowId !== "" ? "native-settings-row-" + rowId : ""
    Layout.fillWidth: true
    implicitWidth: holder.implicitWidth
    implicitHeight: Math.max(24, holder.implicitHeight)

    BrannockShape {
        objectName: row.highlighted ? "native-settings-highlight" : ""
        anchors.fill: parent
        anchors.leftMargin: -BrannockSpace.xs
        anchors.rightMargin: -BrannockSpace.xs
        radius: BrannockRadius.control
        fillColor: row.highlighted ? BrannockTheme.highlight : "transparent"
    }
    ColumnLayout {
        id: holder
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
    }

    function form() {
        for (let item = row.parent; item; item = item.parent) {
            if (item.isSettingsForm === true) return item
        }
        return null
    }
    onHighlightedChanged: {
        if (!highlighted) return
        Qt.callLater(() => {
            const f = row.form()
            if (f) f.centre(row, false)
        })
    }
    // A pane whose rows arrive with its commands' answers grows after the
    // focus pass scrolled: while highlighted, the row follows.
    Connections {
        target: row.highlighted ? row.form() : null
        function onContentHeightChanged() {
            Qt.callLater(() => {
                const f = row.form()
                if (f && row.highlighted) f.centre(row, false)
            })
        }
    }
}
