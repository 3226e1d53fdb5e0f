import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// The home page: one scrolling column on the paper colour, at most 720
// wide and centred, of the character's latest line, the loading and
// failure rows, the analysis notice, the days (or the empty state) and the
// Earlier button. Everything it shows is the page object's, over the host
// the window hands it as "homeHost".
Rectangle {
    id: view
    objectName: "native-home-page"
    property alias page: page
    property alias scroll: scroll
    property alias dayRepeater: dayRepeater
    color: BrannockTheme.paper
    Accessible.name: "native-home"

    NativeHomePageState {
        id: page
        host: homeHost
    }
    PerformancePageAnchor { page: "todo"; contents: view.page.performanceContents }

    Flickable {
        id: scroll
        objectName: "native-home"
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
            width: Math.max(0, Math.min(720, scroll.width - 2 * BrannockSpace.page))
            x: Math.max(BrannockSpace.page, (scroll.width - width) / 2)
            y: BrannockSpace.page
            spacing: BrannockSpace.xl

            NativeLatestBubble {
                Layout.fillWidth: true
                visible: page.showsBubble
                page: page
            }
            BrannockLoading {
                objectName: "home-loading"
                visible: page.showsLoadingRow
                text: (NativeLanguage.language, NativeLanguage.text("正在读取手头的事"))
            }
            RowLayout {
                objectName: "native-home-failure"
                Layout.fillWidth: true
                visible: page.showsFailureRow
                BrannockText {
                    Layout.fillWidth: true
                    role: "meta"
                    text: (NativeLanguage.language, NativeLanguage.text("读取失败，请重试。"))
                    wrapMode: Text.Wrap
                }
                BrannockQuietButton {
                    objectName: "native-home-retry"
                    text: (NativeLanguage.language, NativeLanguage.text("重试"))
                    onClicked: page.retry()
                }
            }
            BrannockNotice {
                objectName: "native-home-analysis-notice"
                visible: page.analysisNotice !== ""
                text: page.analysisNotice
                isError: true
            }
            NativeRecordingEmptyState {
                objectName: "native-home-empty"
                Layout.fillWidth: true
                visible: page.showsEmptyState
                state: page.emptyState
                onEnable: page.enableRecording()
            }
            // The days, one delegate per day kept for as long as its key
            // stays in the list: a reload of the same days rebuilds none.
            Repeater {
                id: dayRepeater
                model: page.days
                delegate: NativeMatterDayPresentation {
                    required property string dayKey
                    required property var day
                    Layout.fillWidth: true
                    visible: !page.showsEmptyState && day.kind !== "blank"
                    key: dayKey
                    presentation: day
                    page: view.page
                }
            }
            BrannockQuietButton {
                objectName: "native-home-earlier"
                Layout.fillWidth: true
                visible: page.showsEarlier
                enabled: page.earlierEnabled
                text: page.earlierTitle
                onClicked: page.loadEarlier()
            }
        }
    }
}
