import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Settings

// The about pane: the product name, the version and update section, and
// the developer sections that five taps on the version (or, while the
// version is unknown, on the title) unlock.
SettingsPaneScaffold {
    id: pane
    readonly property var values: state.view
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    title: values.title || tr("Kelwick")
    titleAction: values.titleTappable === true ? (() => state.tap()) : null

    NativeAboutPaneState {
        id: state
        host: settings
    }

    SettingsSoftwareUpdateSection {
        values: pane.values
        onVersionTapped: state.tap()
        onCheck: state.checkForUpdates()
        onInstall: state.installUpdate()
    }

    SettingsFocusRow {
        rowId: "developer"
        visible: pane.values.developer === true
        BrannockSettingsGroup {
            objectName: "native-settings-developer"
            title: pane.tr("开发者")
            BrannockQuietButton {
                objectName: "native-settings-developer-lab"
                Layout.fillWidth: true
                Accessible.name: pane.tr("角色表情实验")
                onClicked: state.openSheet("lab")
                contentItem: BrannockSettingsRow {
                    title: pane.tr("角色表情实验")
                    detail: pane.tr("18 种情绪 × 4 档强度与相处方式坐标")
                    BrannockSymbol {
                        name: "chevron.right"
                        color: BrannockTheme.secondary
                    }
                }
            }
            BrannockQuietButton {
                objectName: "native-settings-developer-tools"
                Layout.fillWidth: true
                Accessible.name: pane.tr("开发工具")
                onClicked: state.openSheet("diagnostics")
                contentItem: BrannockSettingsRow {
                    title: pane.tr("开发工具")
                    BrannockSymbol {
                        name: "chevron.right"
                        color: BrannockTheme.secondary
                    }
                }
            }
        }
    }
    BrannockCard {
        visible: pane.values.developer === true
        RowLayout {
            Layout.fillWidth: true
            BrannockActionButton {
                objectName: "native-developer-lock"
                text: pane.tr("关闭开发工具")
                onClicked: state.lock()
            }
            Item { Layout.fillWidth: true }
        }
    }
}
