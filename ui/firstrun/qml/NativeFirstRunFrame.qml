import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.FirstRun

// The frame every first-run page sits in: the toolbar (the language choice
// on the greeting, the progress dots), the character's speech bubble, the
// error line, the character's sprite, the page's card and its actions, in
// one column that scrolls when it is taller than the page. The page gives
// the pose, the lines, the error and its retry; what the frame shows for
// them is decided by NativeFirstRunFrameState.
Rectangle {
    id: frame
    objectName: "native-first-run-frame"
    property QtObject host: firstRunHost
    property string pose: "meeting"
    property var speech: []
    property bool hasCard: false
    // The error line shows whenever this is a string, the empty one too.
    property var error: undefined
    property bool busy: false
    // The card under the character, and the actions at the bottom.
    default property alias content: cardSlot.data
    property alias actions: actionsSlot.data
    readonly property bool reduceMotion: NativeMotion.reduceMotion
    readonly property alias scroller: scroller
    signal retry()

    function tr(key) { return host ? (host.language, host.text(key)) : key }
    function font(size, bold) { return host.language, host.font(size, bold === true) }

    color: BrannockTheme.paper

    NativeFirstRunFrameState {
        id: frameState
        host: frame.host
        pose: frame.pose
        pageWidth: frame.width
    }

    Flickable {
        id: scroller
        objectName: "native-first-run-scroll"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.height + 14
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: T.ScrollBar {
            id: bar
            objectName: "native-first-run-scrollbar"
            parent: scroller
            x: scroller.width - width
            height: scroller.height
            padding: 2
            policy: T.ScrollBar.AsNeeded
            visible: scroller.contentHeight > scroller.height
            implicitWidth: 10
            contentItem: Rectangle {
                implicitWidth: 6
                radius: 3
                color: BrannockTheme.secondary
                opacity: bar.pressed ? 0.7 : 0.45
            }
        }

        ColumnLayout {
            id: column
            x: (scroller.width - width) / 2
            width: Math.max(0, Math.min(440, scroller.width - 48))
            height: Math.max(scroller.height - 14, implicitHeight)
            spacing: 0

            // Toolbar.
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.topMargin: 40
                Layout.preferredHeight: 36
                spacing: 16
                Row {
                    objectName: "native-first-run-languages"
                    visible: frameState.languageChoice
                    spacing: 5
                    Repeater {
                        model: frameState.languages
                        Row {
                            spacing: 5
                            Text {
                                visible: index > 0
                                anchors.verticalCenter: parent.verticalCenter
                                text: "·"
                                font: frame.font(11)
                                color: BrannockTheme.secondary
                                Accessible.ignored: true
                            }
                            T.AbstractButton {
                                objectName: "native-first-run-language-" + modelData.identifier
                                topPadding: 6
                                bottomPadding: 6
                                implicitWidth: implicitContentWidth
                                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                                text: modelData.label
                                Accessible.name: modelData.label
                                Accessible.selected: modelData.selected
                                contentItem: Text {
                                    text: modelData.label
                                    font: frame.font(11, modelData.selected)
                                    color: modelData.selected ? BrannockTheme.ink : BrannockTheme.secondary
                                    textFormat: Text.PlainText
                                }
                                onClicked: frameState.selectLanguage(modelData.identifier)
                            }
                        }
                    }
                }
                Row {
                    objectName: "native-first-run-progress"
                    spacing: 6
                    Accessible.ignored: true
                    Repeater {
                        model: frameState.dots
                        BrannockShape {
                            width: 6
                            height: 6
                            capsule: true
                            fillColor: modelData === "done" ? BrannockTheme.teal
                                     : modelData === "current" ? BrannockTheme.action : "transparent"
                            strokeWidth: modelData === "empty" ? 1 : 0
                            strokeColor: Qt.alpha(BrannockTheme.secondary, 0.5)
                        }
                    }
                }
            }

            Item {
                visible: !frame.hasCard
                Layout.fillHeight: true
                Layout.minimumHeight: 16
            }

            // The character block.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: frame.hasCard ? 16 : 0
                spacing: 12

                // The speech bubble, its tail pointing at the character's head.
                Item {
                    id: bubble
                    objectName: "native-first-run-bubble"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: Math.min(380, column.width)
                    implicitHeight: lines.implicitHeight + 24
                    BrannockShape {
                        anchors.fill: parent
                        radius: 16
                        gradientTop: BrannockTheme.bubbleFillTop
                        gradientBottom: BrannockTheme.bubbleFillBottom
                        strokeWidth: 1
                        strokeColor: BrannockTheme.bubbleBorder
                    }
                    NativeFirstRunBubbleTail {
                        objectName: "native-first-run-bubble-tail"
                        // The stroke is centred on the path: half of it
                        // lies outside, in the bleed.
                        bleed: 1
                        width: 14 + 2 * bleed
                        height: 8 + 2 * bleed
                        x: (bubble.width - width) / 2
                        // Its bottom on the bubble's bottom edge, then moved
                        // 7 down: its top edge lies 1 inside the bubble and
                        // hides the border where they meet.
                        y: bubble.height - 8 + 7 - bleed
                        fillColor: BrannockTheme.bubbleFillBottom
                        strokeWidth: 1
                        strokeColor: BrannockTheme.bubbleBorder
                        Accessible.ignored: true
                    }
                    ColumnLayout {
                        id: lines
                        x: 18
                        y: 12
                        width: bubble.width - 36 - frameState.trailingPadding
                        spacing: 8
                        Row {
                            objectName: "native-first-run-typing"
                            visible: frameState.waiting
                            Layout.alignment: Qt.AlignHCenter
                            spacing: 5
                            Accessible.ignored: true
                            property real time: 0
                            NumberAnimation on time {
                                running: frameState.waiting && !frame.reduceMotion
                                from: 0
                                to: 1.3
                                duration: 1300
                                loops: Animation.Infinite
                            }
                            Repeater {
                                model: 3
                                BrannockShape {
                                    width: 5
                                    height: 5
                                    capsule: true
                                    fillColor: BrannockTheme.bubbleInk
                                    transform: Translate {
                                        y: -frameState.typingDotLift(index, parent.time, frame.reduceMotion)
                                    }
                                }
                            }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Repeater {
                                model: frame.speech
                                Text {
                                    objectName: "native-first-run-line"
                                    Layout.fillWidth: true
                                    text: modelData
                                    font: frame.font(frameState.lineFontSize)
                                    color: BrannockTheme.bubbleInk
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                    textFormat: Text.PlainText
                                    Accessible.name: modelData
                                }
                            }
                        }
                    }
                    T.AbstractButton {
                        objectName: "native-first-run-voice"
                        visible: frameState.languageChoice
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.margins: 4
                        width: 28
                        height: 28
                        Accessible.name: frame.tr("听听我的声音")
                        // The speaker with two waves, 13 high.
                        contentItem: Canvas {
                            onPaint: {
                                const c = getContext("2d")
                                const s = 13, x0 = (width - 16) / 2, y0 = (height - s) / 2
                                c.reset()
                                c.fillStyle = BrannockTheme.bubbleInk
                                c.strokeStyle = BrannockTheme.bubbleInk
                                c.lineWidth = 1.4
                                c.lineCap = "round"
                                c.beginPath()
                                c.moveTo(x0, y0 + 4.5); c.lineTo(x0 + 3, y0 + 4.5); c.lineTo(x0 + 7, y0 + 1)
                                c.lineTo(x0 + 7, y0 + 12); c.lineTo(x0 + 3, y0 + 8.5); c.lineTo(x0, y0 + 8.5)
                                c.closePath()
                                c.fill()
                                c.beginPath()
                                c.arc(x0 + 7, y0 + 6.5, 4, -Math.PI / 4, Math.PI / 4)
                                c.stroke()
                                c.beginPath()
                                c.arc(x0 + 7, y0 + 6.5, 7.5, -Math.PI / 4, Math.PI / 4)
                                c.stroke()
                            }
                        }
                        onClicked: frameState.playVoice()
                    }
                }

                // The error line and its retry.
                RowLayout {
                    objectName: "native-onboarding-error"
                    visible: typeof frame.error === "string"
                    // As wide as its text and button, centred.
                    Layout.fillWidth: false
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: column.width
                    spacing: 4
                    Text {
                        objectName: "native-onboarding-error-text"
                        Layout.maximumWidth: column.width - retryButton.implicitWidth - 4
                        text: typeof frame.error === "string" ? frame.error : ""
                        font: frame.font(12)
                        color: BrannockTheme.warning
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                    T.AbstractButton {
                        id: retryButton
                        objectName: "native-onboarding-retry"
                        enabled: !frame.busy
                        text: frame.tr("重试")
                        topPadding: 4
                        bottomPadding: 4
                        implicitWidth: implicitContentWidth
                        implicitHeight: implicitContentHeight + topPadding + bottomPadding
                        contentItem: Text {
                            text: retryButton.text
                            font: frame.font(12)
                            color: BrannockTheme.warning
                            opacity: retryButton.enabled ? 1 : 0.5
                            textFormat: Text.PlainText
                        }
                        onClicked: frame.retry()
                    }
                }

                NativeFirstRunCharacter {
                    Layout.fillWidth: true
                    frameState: frameState
                }

                ColumnLayout {
                    id: cardSlot
                    objectName: "native-first-run-card"
                    Layout.fillWidth: true
                    visible: frame.hasCard
                    spacing: 0
                }
            }

            Item {
                Layout.fillHeight: true
                Layout.minimumHeight: 12
            }

            // At least 110 high, its rows at its top.
            Item {
                Layout.fillWidth: true
                implicitHeight: Math.max(110, actionsSlot.implicitHeight)
                ColumnLayout {
                    id: actionsSlot
                    objectName: "native-first-run-actions"
                    width: parent.width
                    spacing: 6
                }
            }
        }
    }
}
