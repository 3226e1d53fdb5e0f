import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.FirstRun

// The onboarding page: the about-you questions, the recording consent, the
// screen permission and the move-in, in one frame whose pose follows the
// page's model. `closed` is the page's closing action; the workbench ends
// the page on it.
NativeFirstRunFrame {
    id: root
    objectName: "native-onboarding"
    property bool afterImport: false
    signal closed()
    readonly property alias page: pageState

    pose: pageState.pose
    speech: pageState.lines
    hasCard: pageState.hasCard
    error: pageState.hasError ? pageState.errorLine : undefined
    busy: pageState.busy
    onRetry: pageState.pressRetry()

    NativeOnboardingPageState {
        id: pageState
        host: root.host
        afterImport: root.afterImport
        onClosed: root.closed()
    }

    // About you.
    BrannockCard {
        objectName: "native-onboarding-about"
        visible: pageState.pose === "about"
        spacing: 10
        enabled: !pageState.busy
        NativeAddressQuestionView {
            visible: pageState.showsAddressQuestion
            page: pageState
        }
        NativeOccupationQuestionView {
            Layout.fillWidth: true
            visible: pageState.showsOccupationQuestion
            page: pageState
        }
    }

    // The recording consent: an example of what is kept, and what is read.
    ColumnLayout {
        objectName: "native-onboarding-recording"
        visible: pageState.pose === "recording"
        Layout.fillWidth: true
        spacing: 8
        BrannockCard {
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: root.tr("比如")
                font: root.font(11)
                color: BrannockTheme.secondary
                horizontalAlignment: Text.AlignRight
                textFormat: Text.PlainText
            }
            Text {
                Layout.fillWidth: true
                text: root.tr("上午梳理了工作台入口，随后核对了 Brannock 的语音反馈。")
                font: root.font(14)
                color: BrannockTheme.ink
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: BrannockTheme.border }
            Text {
                Layout.fillWidth: true
                text: root.tr("整理 Kelwick 的界面层级 · 3 条记录 · 34 分钟")
                font: root.font(13)
                color: BrannockTheme.ink
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: BrannockTheme.border }
            Text {
                Layout.fillWidth: true
                text: root.tr("调整 Brannock 的语音反馈 · 2 条记录 · 22 分钟")
                font: root.font(13)
                color: BrannockTheme.ink
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 4
            Layout.rightMargin: 4
            spacing: 5
            Repeater {
                model: pageState.recordingBullets
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 7
                    Text {
                        Layout.alignment: Qt.AlignTop
                        text: "•"
                        font: root.font(13)
                        color: BrannockTheme.secondary
                        Accessible.ignored: true
                    }
                    Text {
                        Layout.fillWidth: true
                        text: modelData
                        font: root.font(13)
                        color: BrannockTheme.secondary
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }

    // The screen permission: where to find it, and that the page watches.
    BrannockCard {
        objectName: "native-onboarding-permission"
        visible: pageState.pose === "permission"
        spacing: 10
        Repeater {
            model: ["在打开的设置里找到「屏幕与系统音频录制」", "把窗口下面的我拖进列表", "回来就好，不用再点什么"]
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Text {
                    Layout.alignment: Qt.AlignTop
                    text: (index + 1) + "."
                    font: root.font(14)
                    color: BrannockTheme.teal
                }
                Text {
                    Layout.fillWidth: true
                    text: root.tr(modelData)
                    font: root.font(14)
                    color: BrannockTheme.ink
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                }
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: BrannockTheme.border }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            BrannockSymbol {
                name: "progress"
                size: 12
                color: BrannockTheme.secondary
                RotationAnimation on rotation {
                    from: 0
                    to: 360
                    duration: 1000
                    loops: Animation.Infinite
                    running: pageState.pose === "permission" && !root.reduceMotion
                }
            }
            Text {
                Layout.fillWidth: true
                text: root.tr("还没看到呢……开好了我会自己发现的。")
                font: root.font(12)
                color: BrannockTheme.secondary
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }

    actions: [
        BrannockActionButton {
            id: primary
            objectName: pageState.primaryIdentifier
            Layout.fillWidth: true
            prominent: true
            size: "regular"
            enabled: pageState.primaryEnabled
            text: pageState.primaryTitle
            contentItem: Item {
                implicitWidth: primaryRow.implicitWidth
                implicitHeight: primaryRow.implicitHeight
                Row {
                    id: primaryRow
                    anchors.centerIn: parent
                    spacing: 8
                    BrannockSymbol {
                        objectName: "native-onboarding-progress"
                        anchors.verticalCenter: parent.verticalCenter
                        visible: pageState.primaryShowsProgress
                        name: "progress"
                        size: 14
                        color: BrannockRules.actionLabel(primary.enabled, false, true)
                        RotationAnimation on rotation {
                            from: 0
                            to: 360
                            duration: 1000
                            loops: Animation.Infinite
                            running: pageState.primaryShowsProgress && !root.reduceMotion
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: primary.text
                        font: primary.font
                        color: BrannockRules.actionLabel(primary.enabled, false, true)
                        textFormat: Text.PlainText
                    }
                }
            }
            onClicked: pageState.pressPrimary()
        },
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Text {
                objectName: "native-onboarding-consent"
                visible: pageState.pose === "recording"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: root.font(11)
                color: BrannockTheme.secondary
                textFormat: pageState.showsPrivacyLink ? Text.StyledText : Text.PlainText
                linkColor: BrannockTheme.teal
                text: pageState.showsPrivacyLink
                      ? root.tr("点「开始记录」即表示同意以上内容") + " · <a href=\"" + pageState.privacyPolicyURL + "\">"
                        + root.tr("隐私政策") + "</a>"
                      : root.tr("点「开始记录」即表示同意以上内容")
                onLinkActivated: (link) => Qt.openUrlExternally(link)
            }
            BrannockQuietButton {
                objectName: "native-onboarding-without-recording"
                visible: pageState.pose === "recording" || pageState.pose === "permission"
                Layout.alignment: Qt.AlignHCenter
                enabled: pageState.quietEnabled
                text: root.tr("先不开，只陪我聊天")
                font: root.font(13)
                onClicked: pageState.pressQuiet()
            }
            Text {
                objectName: "native-onboarding-done-hint"
                visible: pageState.pose === "done"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: root.tr("想找我，点桌面角落的我就行。")
                font: root.font(11)
                color: BrannockTheme.secondary
                textFormat: Text.PlainText
            }
        }
    ]
}
