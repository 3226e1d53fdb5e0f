import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The character pane: the optional capabilities, then how Brannock sits on
// the desktop. Every control reads the settings and writes its change at
// once.
SettingsPaneScaffold {
    id: pane
    readonly property var values: settings.values
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    title: tr("Brannock")

    BrannockCard {
        BrannockQuietButton {
            objectName: "native-settings-optional-capabilities"
            Layout.fillWidth: true
            Accessible.name: pane.tr("她还能做的事")
            onClicked: settings.openSheet("capabilities")
            contentItem: BrannockSettingsRow {
                title: pane.tr("她还能做的事")
                BrannockSymbol {
                    name: "chevron.right"
                    color: BrannockTheme.secondary
                }
            }
        }
    }

    BrannockSettingsGroup {
        title: pane.tr("外观")
        SettingsToggleRow {
            rowId: "brannockVisible"
            title: pane.tr("显示 Brannock")
            checked: pane.values.brannockVisible
            onToggled: (value) => settings.setToggle(rowId, value)
        }
        SettingsFocusRow {
            rowId: "scale"
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                title: pane.tr("Brannock 大小")
                SettingsSlider {
                    objectName: "native-settings-scale-slider"
                    Layout.maximumWidth: 160
                    Layout.preferredWidth: 160
                    from: 0.25
                    to: 1.0
                    step: 0.05
                    stored: pane.values.scale
                    Accessible.name: pane.tr("Brannock 大小")
                    Accessible.description: pane.values.scaleText
                    onWritten: (v) => settings.setNumber("scale", v)
                }
                Text {
                    objectName: "native-settings-scale-text"
                    Layout.preferredWidth: 38
                    horizontalAlignment: Text.AlignRight
                    text: pane.values.scaleText
                    font: BrannockType.body
                    color: BrannockTheme.ink
                }
            }
        }
        SettingsToggleRow {
            rowId: "alwaysOnTop"
            title: pane.tr("保持在最前面")
            checked: pane.values.alwaysOnTop
            onToggled: (value) => settings.setToggle(rowId, value)
        }
        SettingsToggleRow {
            rowId: "followMouse"
            title: pane.tr("视线跟随鼠标")
            checked: pane.values.followMouse
            onToggled: (value) => settings.setToggle(rowId, value)
        }
        SettingsToggleRow {
            rowId: "motionSystemEnabled"
            title: pane.tr("角色动作")
            checked: pane.values.motionSystemEnabled
            onToggled: (value) => settings.setToggle(rowId, value)
        }
    }
}
