import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.FirstRun

// A card of the connect step alone on a page: the card named by
// `galleryCard`, over the objects the gallery made for it.
Rectangle {
    id: root
    color: BrannockTheme.paper
    function tr(key) { return firstRunHost.language, firstRunHost.text(key) }

    NativeOfficialSignInCard {
        anchors.fill: parent
        active: galleryCard === "sign-in"
        signIn: active ? gallerySignIn : null
    }
    NativeOfficialSignInCard {
        x: BrannockSpace.page
        y: BrannockSpace.page
        width: parent.width - 2 * BrannockSpace.page
        active: galleryCard === "sign-in-plain"
        signIn: active ? gallerySignIn : null
        plain: true
    }
    NativePendingImportCard {
        visible: galleryCard === "pending-import"
        x: BrannockSpace.page
        y: BrannockSpace.page
        width: parent.width - 2 * BrannockSpace.page
        connection: galleryConnection
    }
    Loader {
        anchors.fill: parent
        active: galleryCard === "pairing"
        sourceComponent: NativeBackendConnectionView { firstRun: true }
    }
    Loader {
        anchors.fill: parent
        active: galleryCard === "page"
        sourceComponent: NativeBackendConnectionView { firstRun: false }
    }
    NativeConfirmationDialog {
        id: dialog
        title: root.tr("请求中止资料迁移？")
        message: root.tr("取消未完成的导入并清除本机恢复文件；已经导入成功的资料不能撤销。")
        confirmTitle: root.tr("确认请求中止")
        destructive: true
    }
    // Once the page is in its window, which the dialog opens in.
    Timer {
        interval: 0
        running: galleryCard === "dialog"
        onTriggered: dialog.open()
    }
}
