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
    property QtObject signIn: null
    readonly property alias connection: state
    function tr(key) { return host ? (host.language, host.text(key)) : key }

    NativeBackendConnectionState {
        id: state
        host: root.host
        firstRun: root.firstRun
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: !root.firstRun ? connectionPage
                       : state.page === "profile" ? profileStep
                       : state.page === "officialSignIn" ? signInPage
                       : pairingPage
    }

    Component {
        id: pairingPage
        NativeFirstRunFrame {
            objectName: "native-backend-pairing"
            pose: "account"
            speech: state.pairingSpeech
            hasCard: true
            error: state.hasError ? state.errorLine : undefined
            busy: state.pairingBusy
            onRetry: state.pressRetry()

            BrannockCard {
                spacing: BrannockSpace.m
                enabled: !state.pairingBusy
                BrannockText {
                    objectName: "native-backend-pairing-approval"
                    visible: state.showsApproval
                    Layout.fillWidth: true
                    role: "meta"
                    wrapMode: Text.Wrap
                    text: root.tr("在发出邀请的设备或服务器上批准后，这里会自动继续。")
                }
                NativePairingForm {
                    visible: !state.showsApproval
                    connection: state
                    firstRun: true
                }
            }

            actions: [
                BrannockQuietButton {
                    objectName: "native-backend-pairing-complete"
                    visible: state.showsApproval
                    Layout.alignment: Qt.AlignHCenter
                    enabled: state.approvalButtonsEnabled
                    text: root.tr("检查配对结果")
                    onClicked: state.pressContinue()
                },
                BrannockQuietButton {
                    objectName: "native-backend-pairing-cancel"
                    visible: state.showsApproval
                    Layout.alignment: Qt.AlignHCenter
                    enabled: state.approvalButtonsEnabled
                    text: root.tr("取消，重新开始")
                    onClicked: state.pressCancelPairing()
                },
                NativeConnectActionButton {
                    objectName: "native-backend-pairing-request"
                    visible: !state.showsApproval
                    prominent: true
                    enabled: state.requestEnabled
                    progress: state.requestShowsProgress
                    text: root.tr("连接服务器")
                    onClicked: state.pressContinue()
                },
                NativeLegacyLink {
                    visible: !state.showsApproval && state.showsLegacyLink
                    connection: state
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
            pose: state.profilePose
            speech: state.profileSpeech
            hasCard: true
            error: state.hasError ? state.errorLine : undefined
            busy: state.profileBusy
            onRetry: state.pressRetry()

            NativePendingImportCard {
                visible: state.showsPendingImport
                Layout.fillWidth: true
                connection: state
            }

            actions: [
                NativeConnectActionButton {
                    objectName: "native-backend-profile-resume"
                    visible: state.profileActions === "resumeAndAbort"
                    prominent: true
                    enabled: state.resumeEnabled
                    text: root.tr("查询并继续迁移")
                    onClicked: state.pressResume()
                },
                BrannockQuietButton {
                    objectName: "native-backend-profile-abort"
                    visible: state.profileActions === "resumeAndAbort"
                    Layout.alignment: Qt.AlignHCenter
                    destructive: true
                    enabled: state.resumeEnabled
                    text: root.tr("请求中止迁移")
                    onClicked: state.pressAbort()
                },
                RowLayout {
                    visible: state.profileActions === "legacyChoice"
                    Layout.fillWidth: true
                    spacing: 8
                    NativeConnectActionButton {
                        objectName: "native-first-run-settle-empty"
                        prominent: false
                        enabled: state.freshStartEnabled
                        progress: state.freshStartShowsProgress
                        text: root.tr("第一次见面")
                        onClicked: state.pressFreshStart()
                    }
                    NativeConnectActionButton {
                        objectName: "native-first-run-settle-import"
                        prominent: true
                        enabled: state.importEnabled
                        progress: state.importShowsProgress
                        text: root.tr("我有 1.3.5 的资料")
                        onClicked: state.pressImport()
                    }
                },
                NativeConnectActionButton {
                    objectName: "native-first-run-settle-import"
                    visible: state.profileActions === "importButton"
                    prominent: true
                    enabled: state.importEnabled
                    progress: state.importShowsProgress
                    text: root.tr("从旧版本完整档案迁移")
                    onClicked: state.pressImport()
                }
            ]
        }
    }

    Component {
        id: connectionPage
        NativeConnectionPage {
            connection: state
            signIn: root.signIn
        }
    }

    NativeConfirmationDialog {
        id: freshStartDialog
        objectName: "native-first-run-fresh-start-dialog"
        readonly property bool wanted: state.confirmingFreshStart
        onWantedChanged: wanted ? open() : close()
        title: root.tr("我找到以前的资料了哦。")
        message: root.tr("如果当作第一次见面，我就不会带入以前的资料了呢。")
        confirmTitle: root.tr("从第一次见面开始")
        destructive: true
        onAccepted: state.confirmFreshStart()
        onClosed: state.setConfirmingFreshStart(false)
    }
    NativeConfirmationDialog {
        id: importDialog
        objectName: "native-first-run-import-dialog"
        readonly property bool wanted: state.confirmingImport
        onWantedChanged: wanted ? open() : close()
        title: root.tr("导入完整资料？")
        message: root.tr("读取所选 1.3.5 档案副本并上传 ZIP；导入完成即可使用，原档案保持不变。")
        confirmTitle: root.tr("确认导入所选完整资料")
        destructive: false
        onAccepted: state.confirmImport()
        onClosed: state.setConfirmingImport(false)
    }
    NativeConfirmationDialog {
        id: abortDialog
        objectName: "native-backend-abort-dialog"
        readonly property bool wanted: state.confirmingAbort
        onWantedChanged: wanted ? open() : close()
        title: root.tr("请求中止资料迁移？")
        message: root.tr("取消未完成的导入并清除本机恢复文件；已经导入成功的资料不能撤销。")
        confirmTitle: root.tr("确认请求中止")
        destructive: true
        onAccepted: state.confirmAbort()
        onClosed: state.setConfirmingAbort(false)
    }
}
