import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// A matter's page in the detail stack: the matter as it was opened, its
// records (a row opens the record's page above this one) and the button
// that asks the character about the whole matter.
Item {
    id: page
    objectName: "native-matter-page"
    // The matter object of the stack's entry.
    property var line
    property alias pageState: pageState
    property alias scroll: scroll

    NativeMatterDetailState {
        id: pageState
        host: detailHost
        line: page.line
    }

    Flickable {
        id: scroll
        objectName: "native-matter-scroll"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * BrannockSpace.page
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar {
            policy: C.ScrollBar.AlwaysOn
        }

        ColumnLayout {
            id: column
            x: BrannockSpace.page
            y: BrannockSpace.page
            width: Math.max(0, scroll.width - 2 * BrannockSpace.page)
            spacing: BrannockSpace.xl

            NativeMatterDetail {
                Layout.fillWidth: true
                view: pageState.view
                onOpenRecord: (index) => pageState.openRecord(index)
            }
            BrannockActionButton {
                objectName: "native-matter-ask-brannock"
                prominent: true
                enabled: !!pageState.view.askEnabled
                text: (NativeLanguage.language, NativeLanguage.text("和 Brannock 聊这段"))
                onClicked: pageState.ask()
            }
        }
    }
}
