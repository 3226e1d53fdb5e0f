import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The character expression lab: the settings window's "lab" sheet, and
// the first part of the developer window's character workspace.
ColumnLayout {
    id: lab
    objectName: "native-character-lab"
    property bool pageHeader: true
    readonly property var view: developerTools.characterLab(lab)
    readonly property var shown: view.state
    spacing: BrannockSpace.xl
    Layout.fillWidth: true
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    Component.onCompleted: view.appear()
    // No preview outlives the lab.
    Component.onDestruction: view.disappear()

    BrannockPageHeader {
        visible: lab.pageHeader
        Layout.fillWidth: true
        title: lab.tr("角色表情实验")
    }
    BrannockCard {
        Layout.fillWidth: true
        spacing: BrannockSpace.m
        RowLayout {
            Layout.fillWidth: true
            BrannockText { role: "meta"; text: lab.tr("真实静息情绪") }
            Item { Layout.fillWidth: true }
            BrannockText {
                objectName: "native-character-lab-resting"
                role: "meta"
                color: BrannockTheme.ink
                text: lab.shown.restingMood
            }
        }
        BrannockText {
            Layout.fillWidth: true
            role: "meta"
            wrapMode: Text.Wrap
            text: lab.tr("仅预览表情，结束后恢复。")
        }
        BrannockActionButton {
            objectName: "native-character-lab-end"
            text: lab.tr("结束预览，恢复真实状态")
            onClicked: lab.view.endPreview()
        }
    }
    BrannockSection {
        title: lab.tr("18 种情绪 × 4 档强度")
        GridLayout {
            id: grid
            Layout.fillWidth: true
            columns: 5
            rowSpacing: BrannockSpace.xs
            columnSpacing: BrannockSpace.xs
            BrannockText {
                Layout.row: 0
                Layout.column: 0
                Layout.preferredWidth: 72
                role: "meta"
                text: lab.tr("情绪")
            }
            Repeater {
                model: lab.shown.intensities
                delegate: BrannockText {
                    required property var modelData
                    required property int index
                    Layout.row: 0
                    Layout.column: index + 1
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    horizontalAlignment: Text.AlignHCenter
                    role: "meta"
                    text: modelData.label
                }
            }
            Repeater {
                // The mood labels: the first cell of each row.
                model: lab.view.grid.filter((cell) => cell.column === 0)
                delegate: BrannockText {
                    required property var modelData
                    Layout.row: modelData.row + 1
                    Layout.column: 0
                    Layout.preferredWidth: 72
                    role: "meta"
                    color: BrannockTheme.ink
                    text: modelData.moodLabel
                }
            }
            Repeater {
                model: lab.view.grid
                delegate: BrannockQuietButton {
                    id: cell
                    required property var modelData
                    objectName: "native-character-lab-cell-" + modelData.mood + "-" + modelData.intensity
                    Layout.row: modelData.row + 1
                    Layout.column: modelData.column + 1
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Accessible.name: modelData.accessibleName
                    onClicked: lab.view.preview(modelData.mood, modelData.intensity)
                    background: BrannockShape {
                        radius: BrannockRadius.control
                        fillColor: cell.modelData.selected ? BrannockTheme.selected : BrannockTheme.surface
                    }
                    contentItem: Item {
                        implicitHeight: 24
                        BrannockSymbol {
                            anchors.centerIn: parent
                            name: cell.modelData.selected ? "checkmark" : "play.fill"
                            size: BrannockType.meta.pixelSize
                            color: BrannockTheme.teal
                        }
                    }
                }
            }
        }
    }
    BrannockSettingsGroup {
        title: lab.tr("相处方式坐标")
        ColumnLayout {
            Layout.fillWidth: true
            spacing: BrannockSpace.m
            BrannockText {
                objectName: "native-character-lab-persona"
                role: "meta"
                text: lab.shown.persona
            }
            BrannockText {
                role: "meta"
                color: BrannockTheme.ink
                text: lab.shown.xText
            }
            BrannockSlider {
                objectName: "native-character-lab-x"
                Layout.fillWidth: true
                from: -50
                to: 50
                step: 1
                value: lab.shown.styleX
                Accessible.name: lab.tr("相处方式横坐标")
                onEdited: (v) => lab.view.setStyleX(v)
                onEditingChanged: (editing) => {
                    lab.view.editingChanged(editing)
                    if (!editing) value = Qt.binding(() => lab.shown.styleX)
                }
            }
            RowLayout {
                BrannockText { role: "meta"; text: lab.tr("慢热") }
                Item { Layout.fillWidth: true }
                BrannockText { role: "meta"; text: lab.tr("主动") }
            }
            BrannockText {
                role: "meta"
                color: BrannockTheme.ink
                text: lab.shown.yText
            }
            BrannockSlider {
                objectName: "native-character-lab-y"
                Layout.fillWidth: true
                from: -50
                to: 50
                step: 1
                value: lab.shown.styleY
                Accessible.name: lab.tr("相处方式纵坐标")
                onEdited: (v) => lab.view.setStyleY(v)
                onEditingChanged: (editing) => {
                    lab.view.editingChanged(editing)
                    if (!editing) value = Qt.binding(() => lab.shown.styleY)
                }
            }
            RowLayout {
                BrannockText { role: "meta"; text: lab.tr("直球") }
                Item { Layout.fillWidth: true }
                BrannockText { role: "meta"; text: lab.tr("嘴硬") }
            }
            BrannockText {
                Layout.fillWidth: true
                role: "meta"
                wrapMode: Text.Wrap
                text: lab.tr("修改后会影响 Brannock 的表达方式。")
            }
        }
    }
}
