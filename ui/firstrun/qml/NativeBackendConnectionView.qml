import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.FirstRun

// The view that binds the profile to a backend. With `firstRun` it is the
// first run's connect step: the profile step, the hosted sign-in or the
// pairing page, as the connection chooses; otherwise the connection page.
// The three confirmations hang on it whichever shows. `signIn` is the
// hosted sign-in card's object.
Item {
    id: root
    objectName: firstRun ? "native-first-run-connection" : "native-backend-connection"
    property bool firstRun: false
    property QtObject host: connectHost
    property QtObject signIn: connectionState.signIn
    readonly property alias connection: connectionState
    function tr(key) { return host ? (host.language, host.text(key)) : key }

    NativeBackendConnectionState {
        id: connectionState
        host: root.host
        firstRun: root.firstRun
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: !root.firstRun ? connectionPage
                       : connectionState.page === "profile" ? profileStep
                       : connectionState.page === "officialSignIn" ? signInPage
                       : pairingPage
    }

    Component {
        id: pairingPage
        NativeFirstRunFrame {
            objectName: "native-backend-pairing"
            pose: "account"
            speech: connectionState.pairingSpeech
            hasCard: true
            error: connectionState.hasError ? connectionState.errorLine : undefined
            busy: connectionState.pairingBusy
            onRetry: connectionState.pressRetry()

            BrannockCard {
                spacing: BrannockSpace.m
                enabled: !connectionState.pairingBusy
                BrannockText {
                    objectName: "native-backend-pairing-approval"
                    visible: connectionState.showsApproval
                    Layout.fillWidth: true
                    role: "meta"
                    wrapMode: Text.Wrap
                    text: root.tr("在发出邀请的设备或服务器上批准后，这里会自动继续。")
                }
                NativePairingForm {
                    visible: !connectionState.showsApproval
                    connection: connectionState
                    firstRun: true
                }
            }

            actions: [
                BrannockQuietButton {
                    objectName: "native-backend-pairing-complete"
                    visible: connectionState.showsApproval
                    Layout.alignment: Qt.AlignHCenter
                    enabled: connectionState.approvalButtonsEnabled
                    text: root.tr("检查配对结果")
                    onClicked: connectionState.pressContinue()
                },
                BrannockQuietButton {
                    objectName: "native-backend-pairing-cancel"
                    visible: connectionState.showsApproval
                    Layout.alignment: Qt.AlignHCenter
                    enabled: connectionState.approvalButtonsEnabled
                    text: root.tr("取消，重新开始")
                    onClicked: connectionState.pressCancelPairing()
                },
                NativeConnectActionButton {
                    objectName: "native-backend-pairing-request"
                    visible: !connectionState.showsApproval
                    prominent: true
                    enabled: connectionState.requestEnabled
                    progress: connectionState.requestShowsProgress
                    text: root.tr("连接服务器")
                    onClicked: connectionState.pressContinue()
                },
                NativeLegacyLink {
                    visible: !connectionState.showsApproval && connectionState.showsLegacyLink
                    connection: connectionState
                }
            ]
        }
    }

    Component {
        id: signInPage
        NativeOfficialSignInCard {
            signIn: root.signIn
            plain: false
        }
    }

    Component {
        id: profileStep
        NativeFirstRunFrame {
            objectName: "native-backend-profile-step"
            pose: connectionState.profilePose
            speech: connectionState.profileSpeech
            hasCard: true
            error: connectionState.hasError ? connectionState.errorLine : undefined
            busy: connectionState.profileBusy
            onRetry: connectionState.pressRetry()

            NativePendingImportCard {
                visible: connectionState.showsPendingImport
                Layout.fillWidth: true
                connection: connectionState
            }

            actions: [
                NativeConnectActionButton {
                    objectName: "native-backend-profile-resume"
                    visible: connectionState.profileActions === "resumeAndAbort"
                    prominent: true
                    enabled: connectionState.resumeEnabled
                    text: root.tr("查询并继续迁移")
                    onClicked: connectionState.pressResume()
                },
                BrannockQuietButton {
                    objectName: "native-backend-profile-abort"
                    visible: connectionState.profileActions === "resumeAndAbort"
                    Layout.alignment: Qt.AlignHCenter
                    destructive: true
                    enabled: connectionState.resumeEnabled
                    text: root.tr("请求中止迁移")
                    onClicked: connectionState.pressAbort()
                },
                RowLayout {
                    visible: connectionState.profileActions === "legacyChoice"
                    Layout.fillWidth: true
                    spacing: 8
                    NativeConnectActionButton {
                        objectName: "native-first-run-settle-empty"
                        prominent: false
                        enabled: connectionState.freshStartEnabled
                        progress: connectionState.freshStartShowsProgress
                        text: root.tr("第一次见面")
                        onClicked: connectionState.pressFreshStart()
                    }
                    NativeConnectActionButton {
                        objectName: "native-first-run-settle-import"
                        prominent: true
                        enabled: connectionState.importEnabled
                        progress: connectionState.importShowsProgress
                        text: root.tr("我有 1.3.5 的资料")
                        onClicked: connectionState.pressImport()
                    }
                },
                NativeConnectActionButton {
                    objectName: "native-first-run-settle-import"
                    visible: connectionState.profileActions === "importButton"
                    prominent: true
                    enabled: connectionState.importEnabled
                    progress: connectionState.importShowsProgress
                    text: root.tr("从旧版本完整档案迁移")
                    onClicked: connectionState.pressImport()
                }
            ]
        }
    }

    Component {
        id: connectionPage
        NativeConnectionPage {
            connection: connectionState
            signIn: root.signIn
        }
    }

    NativeConfirmationDialog {
        id: freshStartDialog
        objectName: "native-first-run-fresh-start-dialog"
        readonly property bool wanted: connectionState.confirmingFreshStart
        onWantedChanged: wanted ? open() : close()
        title: root.tr("我找到以前的资料了哦。")
        message: root.tr("如果当作第一次见面，我就不会带入以前的资料了呢。")
        confirmTitle: root.tr("从第一次见面开始")
        destructive: true
        onAccepted: connectionState.confirmFreshStart()
        onClosed: connectionState.setConfirmingFreshStart(false)
    }
    NativeConfirmationDialog {
        id: importDialog
        objectName: "native-first-run-import-dialog"
        readonly property bool wanted: connectionState.confirmingImport
        onWantedChanged: wanted ? open() : close()
        title: root.tr("导入完整资料？")
        message: root.tr("读取所选 1.3.5 档案副本并上传 ZIP；导入完成即可使用，原档案保持不变。")
        confirmTitle: root.tr("确认导入所选完整资料")
        destructive: false
        onAccepted: connectionState.confirmImport()
        onClosed: connectionState.setConfirmingImport(false)
    }
    NativeConfirmationDialog {
        id: abortDialog
        objectName: "native-backend-abort-dialog"
        readonly property bool wanted: connectionState.confirmingAbort
        onWantedChanged: wanted ? open() : close()
        title: root.tr("请求中止资料迁移？")
        message: root.tr("取消未完成的导入并清除本机恢复文件；已经导入成功的资料不能撤销。")
        confirmTitle: root.tr("确认请求中止")
        destructive: true
        onAccepted: connectionState.confirmAbort()
        onClosed: connectionState.setConfirmingAbort(false)
    }
}
