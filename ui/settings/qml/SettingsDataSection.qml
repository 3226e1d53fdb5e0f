import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// Data: exporting the whole profile into a folder the user picks, opening
// the data folder where the build allows it, and the last export's outcome
// in the footer (paths shown as plain text).
BrannockSettingsGroup {
    id: section
    property var values: ({})
    signal exportData()
    signal openDataFolder()
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    objectName: "native-settings-data"
    title: tr("数据")

    Repeater {
        model: section.values.dataRows || []
        delegate: SettingsFocusRow {
            id: data
            required property var modelData
            rowId: modelData.row
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                Layout.minimumHeight: 24
                title: data.modelData.title
                BrannockActionButton {
                    objectName: data.modelData.row === "data.export" ? "native-settings-data-export"
                                                                     : "native-settings-data-folder"
                    size: "small"
                    text: data.modelData.button
                    onClicked: data.modelData.row === "data.export" ? section.exportData() : section.openDataFolder()
                }
            }
        }
    }
    // The last export's outcome: an optional line above the paragraph.
    SettingsFooter {
        readonly property var lines: section.values.dataFooter || []
        objectName: "native-settings-data-footer"
        visible: section.values.dataFooterShown === true
        leadingText: lines.length > 1 ? lines[0] : ""
        text: lines.length > 0 ? lines[lines.length - 1] : ""
    }
}
