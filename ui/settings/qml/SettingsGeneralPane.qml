import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Settings

// The general pane: the interface language, startup, the system
// permissions, data, the advanced section (builds without the maker's
// integration, or developer tools unlocked), the move-in row, and last the
// place of the coding-agent and webhook integrations.
SettingsPaneScaffold {
    id: pane
    readonly property var values: state.view
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    title: tr("通用")

    NativeGeneralPaneState {
        id: state
        host: settings
    }

    BrannockCard {
        SettingsFocusRow {
            rowId: "uiLanguage"
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                title: pane.tr("语言")
                BrannockValuePicker {
                    objectName: "native-settings-language"
                    title: pane.tr("语言")
                    options: pane.values.languageChoices || []
                    selection: pane.values.language || "system"
                    onPicked: (value) => {
                        selection = Qt.binding(() => pane.values.language || "system")
                        state.setLanguage(value)
                    }
                }
            }
        }
    }

    BrannockSettingsGroup {
        title: pane.tr("启动")
        SettingsToggleRow {
            rowId: "launchAtLogin"
            title: pane.tr("登录时启动")
            checked: pane.values.launchAtLogin === true
            onToggled: (value) => state.setLaunchAtLogin(value)
        }
        SettingsToggleRow {
            rowId: "openWorkspaceOnLaunch"
            title: pane.tr("启动时打开工作台")
            checked: pane.values.openWorkspaceOnLaunch === true
            onToggled: (value) => settings.setToggle(rowId, value)
        }
        SettingsFooter {
            objectName: "native-settings-login-approval"
            visible: pane.values.approvalFooter === true
            Layout.minimumHeight: 24
            text: pane.tr("请在系统设置中允许此登录项。")
            actionText: pane.tr("打开登录项设置")
            actionObjectName: "native-settings-login-items"
            onAction: state.openLoginItems()
        }
    }

    SettingsPermissionsSection {
        values: pane.values
        onOpenGuide: (kind) => settings.openPermissionGuide(kind)
    }

    SettingsDataSection {
        values: pane.values
        onExportData: state.exportData()
        onOpenDataFolder: state.openDataFolder()
    }

    BrannockSettingsGroup {
        objectName: "native-settings-advanced"
        visible: pane.values.advanced === true
        title: pane.tr("高级")
        SettingsFocusRow {
            rowId: "logs"
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                title: pane.tr("日志与诊断")
                BrannockActionButton {
                    objectName: "native-settings-logs-open"
                    size: "small"
                    text: pane.tr("打开")
                    onClicked: state.openLogs()
                }
            }
        }
        SettingsCaptureSection {
            values: pane.values
            onRetry: state.retryCapture()
        }
    }

    BrannockCard {
        SettingsFocusRow {
            rowId: "onboarding"
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                title: pane.tr("重新查看入住引导")
                BrannockActionButton {
                    objectName: "native-settings-onboarding-open"
                    size: "small"
                    text: pane.tr("打开")
                    onClicked: state.reviewOnboarding()
                }
            }
        }
    }

    // Last, the coding-agent and webhook integrations.
    IntegrationSettings {}
}
