import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The page "她还能做的事": the optional capabilities with their state, or
// one capability's detail page. `capabilities` holds every value and
// action; pressing into the settings closes the hosting sheet first.
ColumnLayout {
    id: page
    objectName: "native-optional-capabilities"
    property QtObject capabilities
    // Whether the list's card draws as part of a surface around the page
    // (by default when one of its containers draws it).
    property alias cardContinuous: listCard.continuous
    spacing: BrannockSpace.l
    function tr(key) { return (capabilities.language, capabilities.text(key)) }
    readonly property var detail: capabilities.detail

    // The list.
    Text {
        visible: !page.capabilities.showsDetail
        Layout.fillWidth: true
        text: page.tr("她还能做的事")
        wrapMode: Text.Wrap
        color: BrannockTheme.ink
        font: Qt.font({ family: BrannockType.title.family, pixelSize: 24, weight: Font.Bold })
    }
    BrannockCard {
        id: listCard
        visible: !page.capabilities.showsDetail
        spacing: BrannockSpace.m
        Repeater {
            model: page.capabilities.rows
            ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                spacing: BrannockSpace.m
                RowLayout {
                    Layout.fillWidth: true
                    spacing: BrannockSpace.s
                    Item {
                        objectName: "native-capability-" + modelData.id
                        Layout.fillWidth: true
                        implicitHeight: label.implicitHeight
                        ColumnLayout {
                            id: label
                            width: parent.width
                            spacing: BrannockSpace.xs
                            BrannockText {
                                Layout.fillWidth: true
                                role: "body"
                                text: modelData.title
                                wrapMode: Text.Wrap
                            }
                            BrannockText {
                                Layout.fillWidth: true
                                role: "meta"
                                text: modelData.summary
                                wrapMode: Text.Wrap
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.capabilities.pressRow(modelData.id)
                        }
                    }
                    BrannockText {
                        objectName: "native-capability-state-" + modelData.id
                        role: "meta"
                        text: modelData.state
                    }
                    BrannockQuietButton {
                        objectName: "native-capability-details-" + modelData.id
                        Accessible.name: modelData.title
                        contentItem: Item {
                            implicitWidth: 14
                            implicitHeight: 14
                            BrannockSymbol {
                                anchors.centerIn: parent
                                name: "info.circle"
                                size: 14
                                color: BrannockTheme.secondary
                            }
                        }
                        onClicked: page.capabilities.showDetail(modelData.id)
                    }
                }
                Rectangle {
                    objectName: "native-capability-divider-" + modelData.id
                    visible: modelData.divider
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: BrannockTheme.border
                }
            }
        }
    }

    // The detail page.
    BrannockQuietButton {
        objectName: "native-capability-back"
        visible: page.capabilities.showsDetail
        Layout.leftMargin: -BrannockSpace.s
        contentItem: RowLayout {
            spacing: BrannockSpace.xs
            BrannockSymbol {
                name: "chevron.right"
                rotation: 180
                size: 11
                color: BrannockTheme.ink
            }
            BrannockText {
                role: "body"
                text: page.tr("她还能做的事")
            }
        }
        onClicked: page.capabilities.back()
    }
    Text {
        visible: page.capabilities.showsDetail
        Layout.fillWidth: true
        text: page.detail.title || ""
        wrapMode: Text.Wrap
        color: BrannockTheme.ink
        font: Qt.font({ family: BrannockType.title.family, pixelSize: 24, weight: Font.Bold })
    }
    Item {
        visible: page.capabilities.showsDetail
        Layout.fillWidth: true
        implicitHeight: example.implicitHeight + 28
        Rectangle {
            anchors.fill: parent
            radius: BrannockRadius.floating
            gradient: Gradient {
                GradientStop { position: 0; color: BrannockTheme.bubbleFillTop }
                GradientStop { position: 1; color: BrannockTheme.bubbleFillBottom }
            }
        }
        BrannockText {
            id: example
            x: 14
            y: 14
            width: parent.width - 28
            role: "body"
            color: BrannockTheme.bubbleInk
            text: page.detail.example || ""
            wrapMode: Text.Wrap
        }
    }
    Repeater {
        model: page.capabilities.showsDetail ? [["我会做什么", "does"], ["我看得到什么", "sees"]] : []
        ColumnLayout {
            required property var modelData
            Layout.fillWidth: true
            spacing: BrannockSpace.s
            BrannockText {
                role: "label"
                color: BrannockTheme.ink
                text: page.tr(modelData[0])
            }
            BrannockText {
                Layout.fillWidth: true
                role: "body"
                color: BrannockTheme.secondary
                text: page.detail[modelData[1]] || ""
                wrapMode: Text.Wrap
            }
        }
    }
    BrannockText {
        visible: page.capabilities.showsDetail
        Layout.fillWidth: true
        role: "body"
        color: BrannockTheme.secondary
        text: page.detail.off || ""
        wrapMode: Text.Wrap
    }
    BrannockActionButton {
        objectName: page.capabilities.showsDetail ? "native-capability-enable-" + page.detail.id : ""
        visible: page.capabilities.showsDetail && page.detail.showsEnable === true
        prominent: true
        text: page.tr("到设置里打开")
        onClicked: page.capabilities.pressEnable(page.detail.id)
    }
}
