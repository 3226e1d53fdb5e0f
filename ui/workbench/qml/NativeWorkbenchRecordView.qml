import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home
import Kelwick.Workbench

// A record's page in the detail stack: the loading row while it has
// nothing to show, then the activity record page with its matter and
// workline; blank after a failure the window's banner reports; otherwise
// the failure text with Retry.
Item {
    id: page
    objectName: "native-workbench-record"
    property string cardID
    property int depth
    property alias pageState: recordState
    readonly property string content: recordState.view.content || "loading"

    NativeWorkbenchRecordState {
        id: recordState
        host: detailHost
        cardID: page.cardID
        depth: page.depth
    }

    BrannockLoading {
        objectName: "native-record-loading"
        visible: page.content === "loading"
        x: BrannockSpace.page
        y: BrannockSpace.page
        width: Math.max(0, page.width - 2 * BrannockSpace.page)
        text: recordState.view.loadingText || ""
    }
    Loader {
        id: record
        anchors.fill: parent
        active: page.content === "record"
        sourceComponent: NativeActivityDetailView {
            // Made with the record: its busy reports count only for the
            // data source it was made under.
            busyReporter: recordState.busyReporter()
            detail: recordState.view.detail
            relatedMatter: recordState.view.matter
            projectName: recordState.view.projectName || ""
            onAskBrannock: recordState.askBrannock()
        }
    }
    ColumnLayout {
        objectName: "native-record-failure"
        visible: page.content === "failure"
        x: BrannockSpace.page
        y: BrannockSpace.page
        width: Math.max(0, page.width - 2 * BrannockSpace.page)
        spacing: BrannockSpace.xl
        BrannockText {
            objectName: "native-record-failure-text"
            Layout.fillWidth: true
            role: "body"
            color: BrannockTheme.secondary
            wrapMode: Text.Wrap
            text: recordState.view.failureText || ""
        }
        BrannockQuietButton {
            objectName: "native-record-retry"
            text: (NativeLanguage.language, NativeLanguage.text("重试"))
            onClicked: recordState.retry()
        }
    }
}
