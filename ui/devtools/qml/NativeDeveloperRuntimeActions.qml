import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The agent run controls: one switch per switch row, one slider per value
// row, each showing what the settings hold.
BrannockSection {
    id: section
    readonly property var view: developerTools.runtimeActions(section)
    readonly property var shown: view.state
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }
    title: tr("Agent 运行控制")

    Repeater {
        model: section.shown.switches
        delegate: BrannockSwitchToggle {
            id: toggle
            required property var modelData
            objectName: "native-runtime-switch-" + modelData.key
            Accessible.name: modelData.title
            checked: modelData.on
            onToggled: {
                section.view.setSwitch(modelData.key, checked)
                // The switch shows the settings, which change once patched.
                checked = Qt.binding(() => toggle.modelData.on)
            }
            BrannockText {
                role: "meta"
                color: BrannockTheme.ink
                text: toggle.modelData.title
            }
        }
    }
    Repeater {
        model: section.shown.values
        delegate: ColumnLayout {
            id: block
            required property var modelData
            Layout.fillWidth: true
            spacing: BrannockSpace.s
            RowLayout {
                BrannockText { role: "meta"; color: BrannockTheme.ink; text: block.modelData.title }
                Item { Layout.fillWidth: true }
                BrannockNumericText { role: "meta"; text: block.modelData.text }
            }
            BrannockSlider {
                objectName: "native-runtime-value-" + block.modelData.key
                Layout.fillWidth: true
                from: block.modelData.lower
                to: block.modelData.upper
                value: block.modelData.value
                Accessible.name: block.modelData.title
                onEdited: (v) => section.view.setValue(block.modelData.key, v)
                onEditingChanged: (editing) => {
                    if (!editing) value = Qt.binding(() => block.modelData.value)
                }
            }
        }
    }
}
