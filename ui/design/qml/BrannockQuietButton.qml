import QtQuick
import QtQuick.Templates as T
import Kelwick.Design

// The borderless button of secondary actions: only its label at rest, a
// faint fill on hover, a stronger one while pressed, a ring with keyboard
// focus, and at least 44 by 44 to hit.
T.AbstractButton {
    id: control
    property bool destructive: false
    // Hover as this style keeps it: only an enabled button becomes hovered,
    // and it stops being hovered when its window stops being active.
    property bool hovering: false
    readonly property color foreground: BrannockRules.quietForeground(enabled, destructive)
    readonly property bool windowActive: BrannockWindow.active

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    leftPadding: BrannockSpace.s
    rightPadding: BrannockSpace.s
    topPadding: 0
    bottomPadding: 0
    implicitWidth: Math.max(44, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(44, implicitContentHeight)
    font: BrannockType.body
    opacity: BrannockRules.quietOpacity(enabled)

    onHoveredChanged: hovering = BrannockRules.hovered(hovered, enabled)
    onEnabledChanged: hovering = BrannockRules.hovered(hovered, enabled)
    onWindowActiveChanged: if (!windowActive) hovering = false
    onVisibleChanged: if (!visible) hovering = false

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
    background: BrannockShape {
        radius: BrannockRadius.control
        fillColor: BrannockRules.quietFill(control.enabled, control.down, control.hovering)
    }
    BrannockShape {
        objectName: "focusRing"
        parent: control
        anchors.fill: parent
        z: 10
        radius: BrannockRadius.control
        strokeWidth: 2
        strokeColor: BrannockRules.quietRing(control.enabled, control.visualFocus)
    }
}
