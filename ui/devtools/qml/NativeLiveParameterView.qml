import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The live parameter lab of the developer window's live workspace.
BrannockSection {
    id: section
    readonly property var view: developerTools.liveParameters(section)
    readonly property var shown: view.state
    readonly property var panel: shown.panel
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }
    title: tr("模型参数与实验")

    Component.onCompleted: view.appear()
    Component.onDestruction: view.disappear()

    RowLayout {
        BrannockQuietButton {
            objectName: "native-live-refresh"
            font: BrannockType.meta
            text: section.tr("刷新参数")
            onClicked: section.view.refreshParameters()
        }
        BrannockQuietButton {
            objectName: "native-live-reset"
            font: BrannockType.meta
            text: section.tr("重置全部参数")
            onClicked: section.view.resetAll()
        }
    }
    BrannockSettingsRow {
        Layout.fillWidth: true
        title: section.tr("参数")
        BrannockValuePicker {
            objectName: "native-live-parameter"
            title: section.tr("参数")
            selection: section.shown.selected
            options: section.shown.options
            onPicked: (value) => section.view.select(value)
        }
    }
    ColumnLayout {
        objectName: section.panel ? "native-live-panel" : ""
        Layout.fillWidth: true
        visible: !!section.panel
        spacing: BrannockSpace.s
        RowLayout {
            Text {
                font.family: "monospace"
                font.pixelSize: BrannockType.meta.pixelSize
                color: BrannockTheme.ink
                text: section.panel ? section.panel.id : ""
            }
            Item { Layout.fillWidth: true }
            BrannockNumericText { role: "meta"; text: section.panel ? section.panel.valueText : "" }
        }
        BrannockSlider {
            objectName: "native-live-value"
            Layout.fillWidth: true
            from: section.panel ? section.panel.lower : 0
            to: section.panel ? section.panel.upper : 1
            value: section.panel ? section.panel.value : 0
            onEdited: (v) => section.view.setValue(v)
            onEditingChanged: (editing) => {
                if (!editing) value = Qt.binding(() => section.panel ? section.panel.value : 0)
            }
        }
        BrannockSwitchToggle {
            objectName: "native-live-hold"
            checked: section.panel ? section.panel.held : false
            Accessible.name: section.tr("锁定参数")
            onToggled: {
                section.view.setHold(checked)
                checked = Qt.binding(() => section.panel ? section.panel.held : false)
            }
            BrannockText { role: "meta"; color: BrannockTheme.ink; text: section.tr("锁定参数") }
        }
        BrannockSettingsRow {
            Layout.fillWidth: true
            title: section.tr("效果评价")
            BrannockValuePicker {
                title: section.tr("效果评价")
                selection: section.panel ? section.panel.assessment : "unknown"
                options: section.shown.assessments
                onPicked: (value) => section.view.setAssessment(value)
            }
        }
        BrannockInputField {
            objectName: "native-live-note"
            Layout.fillWidth: true
            placeholderText: section.tr("参数备注")
            Accessible.name: section.tr("参数备注")
            text: section.panel ? section.panel.draft : ""
            onTextEdited: section.view.setDraft(text)
        }
        BrannockActionButton {
            objectName: "native-live-save"
            text: section.tr("保存备注")
            onClicked: section.view.saveNote()
        }
    }
    RowLayout {
        Repeater {
            model: section.shown.tests
            delegate: BrannockQuietButton {
                required property var modelData
                objectName: "native-live-test-" + modelData.value
                font: BrannockType.meta
                text: modelData.label
                onClicked: section.view.runTest(modelData.value)
            }
        }
    }
}
