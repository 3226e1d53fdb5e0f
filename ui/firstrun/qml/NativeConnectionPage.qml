import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.FirstRun

// The connection page: the one section the connection chooses (restoring,
// keychain, an unfinished migration, the hosted sign-in or the self-hosted
// pairing) and, under any of them, the loading row while an import runs.
// At most 430 wide, centred in the window, its content aligned leading; it
// scrolls when taller than the window.
Flickable {
    id: page
    objectName: "native-backend-connection-page"
    property QtObject connection
    property QtObject signIn: null
    function tr(key) { return connection.host ? (connection.host.language, connection.host.text(key)) : key }
    clip: true
    contentWidth: width
    contentHeight: column.implicitHeight + 2 * BrannockSpace.page
    boundsBehavior: Flickable.StopAtBounds

    ColumnLayout {
        id: column
        x: Math.max(0, (page.width - width) / 2)
        y: BrannockSpace.page
        width: Math.max(0, Math.min(430, page.width - 2 * BrannockSpace.page))
        spacing: BrannockSpace.m

        BrannockText {
            objectName: "native-backend-restoring"
            visible: page.connection.section === "restoring"
            Layout.fillWidth: true
            role: "meta"
            wrapMode: Text.Wrap
            text: page.tr("正在恢复保存的后端连接…")
        }

        ColumnLayout {
            objectName: "native-backend-keychain"
            visible: page.connection.section === "keychain"
            Layout.fillWidth: true
            spacing: BrannockSpace.m
            BrannockText {
                Layout.fillWidth: true
                role: "heading"
                wrapMode: Text.Wrap
                text: page.tr("请完成 macOS 钥匙串授权")
            }
            BrannockText {
                Layout.fillWidth: true
                role: "meta"
                wrapMode: Text.Wrap
                text: page.tr("请在 macOS 弹窗中允许访问钥匙串，再点「重试」。")
            }
        }

        ColumnLayout {
            objectName: "native-backend-migration"
            visible: page.connection.section === "migration"
            Layout.fillWidth: true
            spacing: BrannockSpace.m
            BrannockText {
                Layout.fillWidth: true
                role: "heading"
                wrapMode: Text.Wrap
                text: page.tr("完整资料迁移尚未结束")
            }
            BrannockText {
                objectName: "native-backend-migration-line"
                Layout.fillWidth: true
                role: "meta"
                wrapMode: Text.Wrap
                text: page.connection.pendingImportLine
            }
            // Selectable, so that the id can be copied for support.
            TextEdit {
                objectName: "native-backend-migration-id"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                textFormat: TextEdit.PlainText
                font.family: "DejaVu Sans Mono"
                font.pixelSize: BrannockType.meta.pixelSize
                color: BrannockTheme.secondary
                selectionColor: BrannockTheme.highlight
                selectedTextColor: BrannockTheme.ink
                text: page.connection.pendingMigrationId
            }
            NativeConnectActionButton {
                objectName: "native-backend-profile-resume"
                prominent: true
                enabled: page.connection.resumeEnabled
                text: page.tr("查询并继续迁移")
                onClicked: page.connection.pressResume()
            }
            NativeConnectActionButton {
                objectName: "native-backend-profile-abort"
                prominent: false
                destructive: true
                enabled: page.connection.resumeEnabled
                text: page.tr("请求中止迁移")
                onClicked: page.connection.pressAbort()
            }
        }

        Loader {
            objectName: "native-backend-official"
            Layout.fillWidth: true
            active: page.connection.section === "officialSignIn"
            visible: active
            sourceComponent: NativeOfficialSignInCard {
                signIn: page.signIn
                plain: true
            }
        }

        ColumnLayout {
            objectName: "native-backend-self-hosted"
            visible: page.connection.section === "selfHosted"
            Layout.fillWidth: true
            spacing: BrannockSpace.m
            BrannockText {
                Layout.fillWidth: true
                role: "heading"
                wrapMode: Text.Wrap
                text: page.tr("连接自建服务器")
            }
            NativePairingForm {
                connection: page.connection
                firstRun: false
            }
            NativeConnectActionButton {
                objectName: "native-backend-pairing-request"
                prominent: true
                enabled: page.connection.pageRequestEnabled
                text: page.tr("连接服务器")
                onClicked: page.connection.pressContinue()
            }
            BrannockText {
                Layout.fillWidth: true
                role: "meta"
                wrapMode: Text.Wrap
                text: page.tr("邀请来自服务器上的 operator pair 命令，或已连接设备的「添加设备」。")
            }
        }

        BrannockLoading {
            objectName: "native-backend-loading"
            visible: page.connection.loadingLine !== ""
            text: page.connection.loadingLine
        }
    }
}
