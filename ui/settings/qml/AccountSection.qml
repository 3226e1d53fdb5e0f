import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.FirstRun
import Kelwick.Settings

// The hosted account: the deletion notices, then who is signed in with the
// last refresh failure, sign-out, deletion and the support id; signed out,
// the sign-in card. Sign-out and deletion are asked first in a dialog over
// the window. The notices stay while the section does.
SettingsFocusRow {
    id: section
    objectName: "native-account-section"
    rowId: "account"
    readonly property var values: account.state
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    NativeAccountSection {
        id: account
        host: settings
    }

    BrannockSettingsGroup {
        title: section.tr("账户")

        BrannockNotice {
            objectName: "native-account-deletion-notice"
            visible: section.values.deletionSucceeded === true
            text: section.tr("已收到删除请求，30 天内完成。")
        }
        BrannockNotice {
            objectName: "native-account-deletion-error"
            visible: (section.values.deletionError || "") !== ""
            isError: true
            text: section.values.deletionError || ""
        }

        Repeater {
            model: section.values.items || []
            delegate: Loader {
                required property var modelData
                Layout.fillWidth: true
                sourceComponent: ({ identity: identity, lastError: lastError, operations: operations,
                                    signIn: signIn })[modelData] || null
            }
        }
    }

    Component {
        id: identity
        Item {
            implicitHeight: Math.max(24, identityRow.implicitHeight)
            SettingsLabelledValue {
                id: identityRow
                objectName: "native-account-identity"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: BrannockSpace.s
                anchors.rightMargin: BrannockSpace.s
                visible: (section.values.identity || "") !== ""
                label: section.tr("已登录")
                value: section.values.identity || ""
                selectable: true
            }
            BrannockText {
                objectName: "native-account-signed-in"
                visible: (section.values.identity || "") === ""
                x: BrannockSpace.s
                anchors.verticalCenter: parent.verticalCenter
                text: section.tr("已登录")
            }
        }
    }
    Component {
        id: lastError
        BrannockText {
            objectName: "native-account-last-error"
            leftPadding: BrannockSpace.s
            rightPadding: BrannockSpace.s
            wrapMode: Text.Wrap
            color: BrannockTheme.warning
            // As the account service gave it.
            text: section.values.lastError || ""
        }
    }
    Component {
        id: operations
        ColumnLayout {
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                enabled: section.values.deletionBusy !== true
                spacing: BrannockSpace.s
                Item { Layout.fillWidth: true }
                BrannockActionButton {
                    objectName: "native-account-delete"
                    size: "small"
                    text: section.tr("删除账号…")
                    onClicked: account.requestDeletion()
                }
                BrannockActionButton {
                    objectName: "native-account-logout"
                    size: "small"
                    destructive: true
                    text: section.tr("退出登录")
                    onClicked: account.requestLogout()
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: (section.values.supportID || "") !== ""
                Item { Layout.fillWidth: true }
                BrannockActionButton {
                    objectName: "native-account-copy-support-id"
                    size: "small"
                    text: section.tr("复制支持 ID")
                    onClicked: account.copySupportID()
                }
            }
        }
    }
    Component {
        id: signIn
        NativeOfficialSignInCard {
            objectName: "native-account-sign-in"
            plain: true
            signIn: officialSignIn
        }
    }

    // Sign-out and deletion, each asked first over the whole window.
    T.Dialog {
        id: dialog
        readonly property bool deletion: section.values.confirmDeletion === true
        parent: T.Overlay.overlay
        visible: section.values.confirmLogout === true || deletion
        modal: true
        focus: true
        closePolicy: T.Popup.NoAutoClose
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        width: parent ? Math.min(380, parent.width - 2 * BrannockSpace.l) : 380
        padding: BrannockSpace.l
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        onClosed: account.dismissDialogs()

        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
        background: BrannockShape {
            radius: BrannockRadius.container
            fillColor: BrannockTheme.surface
            strokeWidth: 1
            strokeColor: BrannockTheme.border
        }
        contentItem: FocusScope {
            id: scope
            objectName: dialog.deletion ? "native-account-deletion-dialog" : "native-account-logout-dialog"
            focus: true
            implicitWidth: content.implicitWidth
            implicitHeight: content.implicitHeight
            Keys.onEscapePressed: (event) => { event.accepted = true; account.dismissDialogs() }

            ColumnLayout {
                id: content
                width: scope.width
                spacing: BrannockSpace.m
                BrannockText {
                    Layout.fillWidth: true
                    role: "heading"
                    wrapMode: Text.Wrap
                    text: section.tr(dialog.deletion ? "删除账号？" : "退出登录？")
                }
                BrannockText {
                    Layout.fillWidth: true
                    visible: dialog.deletion
                    wrapMode: Text.Wrap
                    text: section.tr("账号及其中的对话、记忆和活动记录会在 30 天内永久删除，无法恢复。")
                }
                Flow {
                    Layout.fillWidth: true
                    Layout.topMargin: BrannockSpace.s
                    layoutDirection: Qt.RightToLeft
                    spacing: BrannockSpace.s
                    BrannockActionButton {
                        objectName: "native-account-dialog-confirm"
                        destructive: true
                        text: section.tr(dialog.deletion ? "删除账号" : "退出登录")
                        onClicked: dialog.deletion ? account.confirmDeletion() : account.confirmLogout()
                    }
                    BrannockActionButton {
                        objectName: "native-account-dialog-cancel"
                        text: section.tr("取消")
                        onClicked: account.dismissDialogs()
                    }
                }
            }
        }
    }
}
