import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The problems only the user can resolve, each with the way to the place
// that resolves it; one line when there is nothing to do.
SettingsPaneScaffold {
    id: pane
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    title: tr("需要处理")

    BrannockCard {
        Repeater {
            model: settings.values.attentionRows
            delegate: SettingsFocusRow {
                required property var modelData
                rowId: modelData.row
                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: BrannockSpace.s
                    Layout.rightMargin: BrannockSpace.s
                    Text {
                        Layout.fillWidth: true
                        text: modelData.text
                        font: BrannockType.body
                        color: BrannockTheme.ink
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    BrannockActionButton {
                        objectName: "native-settings-resolve-" + modelData.row
                        size: "small"
                        text: pane.tr("去处理")
                        onClicked: settings.resolveAttention(modelData.row)
                    }
                }
            }
        }
        Text {
            objectName: "native-settings-all-clear"
            visible: settings.values.attentionRows.length === 0
            Layout.fillWidth: true
            Layout.leftMargin: BrannockSpace.s
            Layout.minimumHeight: 24
            verticalAlignment: Text.AlignVCenter
            text: pane.tr("都处理好了")
            font: BrannockType.body
            color: BrannockTheme.ink
        }
    }
}
