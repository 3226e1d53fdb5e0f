import QtQuick
import QtQuick.Templates as T
import Kelwick.Design

// The text button that starts an action: filled (prominent) or outlined,
// regular or small. A small button draws a 28-point shape centred in a
// 44-point band, and the whole band takes the clicks.
T.Button {
    id: control
    property bool prominent: false
    // "regular" or "small"
    property string size: "regular"
    property bool destructive: false
    property bool hovering: false
    readonly property real shapeHeight: Math.max(BrannockRules.actionDrawnHeight(size), implicitContentHeight)

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    leftPadding: BrannockRules.actionSideMargin(size)
    rightPadding: leftPadding
    topPadding: 0
    bottomPadding: 0
    implicitWidth: Math.max(44, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(44, shapeHeight)
    font: size === "small" ? BrannockType.label : BrannockType.bodySemibold

    // An assistive technology's press is a click (Qt Quick leaves it to
    // the control).
    Accessible.onPressAction: if (enabled) clicked()
    onHoveredChanged: hovering = BrannockRules.hovered(hovered, enabled)
    onEnabledChanged: hovering = BrannockRules.hovered(hovered, enabled)

    contentItem: Text {
        text: control.text
        font: control.font
        color: BrannockRules.actionLabel(control.enabled, control.destructive, control.prominent)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
    background: Item {
        BrannockShape {
            objectName: "face"
            width: parent.width
            height: control.shapeHeight
            anchors.verticalCenter: parent.verticalCenter
            radius: BrannockRadius.control
            fillColor: BrannockRules.actionFill(control.enabled, control.prominent)
            BrannockShape {
                anchors.fill: parent
                radius: BrannockRadius.control
                fillColor: BrannockRules.actionFeedback(control.enabled, control.down, control.hovering)
                strokeWidth: 1
                strokeColor: BrannockRules.actionBorder(control.enabled, control.prominent)
            }
            BrannockShape {
                objectName: "focusRing"
                anchors.fill: parent
                radius: BrannockRadius.control
                strokeWidth: 2
                strokeColor: BrannockRules.actionRing(control.enabled, control.visualFocus)
            }
        }
    }
}
