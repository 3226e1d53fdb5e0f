import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import Kelwick.Design

// A compact menu button showing the current choice; its menu lists the
// options, and the current value first when no option holds it.
T.AbstractButton {
    id: control
    // What the choice is about: spoken, never drawn.
    property string title
    property var selection
    // [{value, label}, ...]
    property var options: []
    readonly property string selectedTitle: BrannockRules.selectedTitle(selection, options)
    property bool hovering: false
    readonly property alias menu: menu
    // A menu item was chosen; `selection` holds its value already.
    signal picked(var value)

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    leftPadding: BrannockSpace.s
    rightPadding: BrannockSpace.s
    topPadding: 0
    bottomPadding: 0
    implicitWidth: Math.max(44, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(44, implicitContentHeight)

    onHoveredChanged: hovering = hovered
    onVisibleChanged: if (!visible) hovering = false

    Accessible.role: Accessible.ComboBox
    Accessible.name: title
    Accessible.description: selectedTitle

    contentItem: Row {
        spacing: BrannockSpace.s
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.selectedTitle
            font: BrannockType.label
            color: BrannockRules.pickerLabel(control.enabled)
            textFormat: Text.PlainText
        }
        BrannockSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.up.chevron.down"
            size: BrannockType.meta.pixelSize
            color: BrannockTheme.secondary
        }
    }
    background: BrannockShape {
        radius: BrannockRadius.control
        fillColor: BrannockRules.pickerFill(control.enabled, control.hovering)
    }

    // Pickers stand at the trailing end of their rows: the menu opens under
    // the button, flush with its trailing edge, and stays inside the window.
    onClicked: menu.popup(control, control.width - menu.width, control.height)

    // Runs in the picker's own scope: the new selection rebuilds the menu's
    // items, and the chosen one's scope goes with it.
    function choose(value) {
        menu.close()
        selection = value
        picked(value)
    }

    C.Menu {
        id: menu
        objectName: control.objectName + "-menu"
        margins: BrannockSpace.s
        background: BrannockShape {
            implicitWidth: 200
            implicitHeight: 40
            radius: BrannockRadius.control
            fillColor: BrannockTheme.surface
            strokeWidth: 1
            strokeColor: BrannockTheme.border
        }
        Instantiator {
            model: BrannockRules.pickerItems(control.selection, control.options)
            delegate: C.MenuItem {
                required property var modelData
                // Named after the picker and the value, so an entry can be
                // found in the open menu.
                objectName: control.objectName.length > 0 ? control.objectName + "-" + modelData.value : ""
                text: modelData.label
                checkable: true
                checked: modelData.checked
                font: BrannockType.body
                // Only the current value carries a mark.
                indicator: BrannockSymbol {
                    x: BrannockSpace.s
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark"
                    size: 12
                    color: BrannockTheme.ink
                    visible: modelData.checked
                }
                onTriggered: control.choose(modelData.value)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
