import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.Workbench

// The top bar under the window manager's frame: the two tabs centred, the
// recap button and the settings gear at the right edge, and under them a
// band that moves the window like a title bar.
Item {
    id: bar
    function tr(key) { return workbenchModel.language, workbenchModel.text(key) }
    implicitHeight: 40

    WorkbenchDragBand {
        objectName: "native-workbench-top-band"
        anchors.fill: parent
        Accessible.ignored: true
    }

    Row {
        id: tabs
        objectName: "native-workbench-tabs"
        anchors.centerIn: parent
        spacing: 14
        enabled: workbenchModel.tabsEnabled
        Accessible.role: Accessible.PageTabList
        Repeater {
            model: workbenchModel.tabs
            delegate: T.AbstractButton {
                id: tab
                required property var modelData
                objectName: modelData.identifier
                text: modelData.title
                hoverEnabled: true
                focusPolicy: Qt.TabFocus
                implicitWidth: reserve.implicitWidth + 2 * BrannockSpace.xs
                implicitHeight: Math.max(32, reserve.implicitHeight + 2 * BrannockSpace.xs)
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.checked: modelData.selected
                onClicked: workbenchModel.select(modelData.tab)
                PerformanceControlAnchor { name: "tab-" + tab.modelData.tab }
                contentItem: Item {
                    // The wider, semibold title reserves the room, so the
                    // row does not shift when the selection moves.
                    Text {
                        id: reserve
                        anchors.centerIn: parent
                        text: tab.modelData.title
                        font: BrannockType.label
                        opacity: 0
                        textFormat: Text.PlainText
                    }
                    Text {
                        anchors.centerIn: parent
                        text: tab.modelData.title
                        font: tab.modelData.selected ? BrannockType.bodySemibold : BrannockType.body
                        color: tab.modelData.selected ? BrannockTheme.ink : BrannockTheme.secondary
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }

    RowLayout {
        anchors.right: parent.right
        anchors.rightMargin: BrannockSpace.s
        anchors.verticalCenter: parent.verticalCenter
        spacing: BrannockSpace.xs

        T.AbstractButton {
            id: recap
            objectName: "native-open-review"
            text: bar.tr("回顾")
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            padding: BrannockSpace.xs
            implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
            implicitHeight: Math.max(32, contentItem.implicitHeight + topPadding + bottomPadding)
            Accessible.name: text
            onClicked: workbenchModel.openReview()
            contentItem: Row {
                spacing: BrannockSpace.xs
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: recap.text
                    font: BrannockType.body
                    color: recap.hovered ? BrannockTheme.ink : BrannockTheme.secondary
                    textFormat: Text.PlainText
                }
                WorkbenchSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "arrow.up.right"
                    size: BrannockType.meta.pixelSize
                    color: recap.hovered ? BrannockTheme.ink : BrannockTheme.secondary
                }
            }
        }

        T.AbstractButton {
            id: gear
            objectName: "native-settings-gear"
            hoverEnabled: true
            focusPolicy: Qt.TabFocus
            padding: BrannockSpace.xs
            implicitWidth: 32
            implicitHeight: 32
            Accessible.name: bar.tr("设置")
            Accessible.description: workbenchModel.gearAccessibilityValue
            onClicked: workbenchModel.openSettings()
            PerformanceControlAnchor { name: "settings-gear" }
            contentItem: Item {
                WorkbenchSymbol {
                    anchors.centerIn: parent
                    name: "gearshape"
                    size: 15
                    color: gear.hovered ? BrannockTheme.ink : BrannockTheme.secondary
                }
            }
            Rectangle {
                objectName: "native-settings-badge"
                visible: workbenchModel.badge !== ""
                // In the gear's top trailing corner, standing out of it no
                // further than the bar's edge: the bar is the window's top
                // edge, and the window would cut what stands beyond.
                x: Math.min(gear.width - width * 0.55, gear.width + BrannockSpace.s - width - 1)
                y: Math.max(-height * 0.2, -(bar.height - gear.height) / 2 + 1)
                width: Math.max(height, count.implicitWidth + 2 * BrannockSpace.xs)
                height: count.implicitHeight + BrannockSpace.xs
                radius: height / 2
                color: BrannockTheme.action
                Accessible.name: bar.tr("需要处理")
                property string text: workbenchModel.badge
                Text {
                    id: count
                    anchors.centerIn: parent
                    text: workbenchModel.badge
                    font: BrannockType.meta
                    color: "white"
                    textFormat: Text.PlainText
                }
            }
        }
    }
}
