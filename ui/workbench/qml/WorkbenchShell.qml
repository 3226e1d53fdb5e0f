import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Workbench
import Kelwick.Chat
import Kelwick.Home

// The working shell: the top bar, the banners with the recording line under
// it, and the kept pages filling the rest.
ColumnLayout {
    id: shell
    objectName: "native-workbench-shell"
    spacing: 0
    property alias pages: pages
    Component.onCompleted: workbenchModel.shellShown()

    WorkbenchTopBar {
        Layout.fillWidth: true
    }
    WorkbenchBanners {
        Layout.fillWidth: true
        // A layout in a layout fills the height unless told otherwise.
        Layout.fillHeight: false
    }
    WorkbenchRecordingLine {
        Layout.fillWidth: true
    }
    WorkbenchPageHost {
        id: pages
        objectName: "native-workbench-pages"
        Layout.fillWidth: true
        Layout.fillHeight: true
        workbench: workbenchModel
        reduceMotion: NativeMotion.reduceMotion
        // The home page over the store's home view; its placeholder for a
        // store without one.
        homePage: homeHost ? homeView : homePlaceholder
        // The chat page over the store's chat view; its placeholder for a
        // store without one.
        chatPage: chatHost ? chatView : chatPlaceholder
        // The detail stack over the store's detail view; its placeholder for
        // a store without one.
        detailPage: detailHost ? detailView : detailPlaceholder
        Component {
            id: detailView
            NativeWorkbenchDetailView {}
        }
        Component {
            id: detailPlaceholder
            WorkbenchDetailPlaceholder {}
        }
        Component {
            id: chatView
            WorkbenchPage {
                NativeBrannockView {
                    anchors.fill: parent
                }
            }
        }
        Component {
            id: homeView
            WorkbenchPage {
                NativeHomeView {
                    anchors.fill: parent
                }
            }
        }
        Component {
            id: homePlaceholder
            WorkbenchHomePlaceholder {}
        }
        Component {
            id: chatPlaceholder
            WorkbenchChatPlaceholder {}
        }
    }
}
