import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The log and diagnostics viewer, the settings window's "logs" sheet. The
// page scrolls as one list: the filters and actions above, the two
// sections' lines, made as they come into view, and the log file's row
// with the clear confirmation below.
ListView {
    id: page
    objectName: "native-runtime-logs"
    // The sheet frame shows the title; alone the page shows its own.
    property bool pageHeader: true
    // Space around the page's content, inside its scrolling.
    property real margin: 0
    readonly property var view: developerTools.logView(page)
    readonly property var shown: view.state
    // As tall as everything when nothing bounds it.
    implicitHeight: contentHeight + topMargin + bottomMargin
    topMargin: margin
    bottomMargin: margin
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: view.records
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    Component.onCompleted: view.appear()

    header: Item {
        width: page.width
        implicitHeight: top.implicitHeight
        ColumnLayout {
            id: top
            x: page.margin
            width: page.width - 2 * page.margin
            spacing: BrannockSpace.xl
            BrannockPageHeader {
                visible: page.pageHeader
                Layout.fillWidth: true
                title: page.tr("日志与诊断")
            }
            BrannockInputField {
                objectName: "native-logs-correlation"
                Layout.fillWidth: true
                enabled: !page.shown.busy
                placeholderText: page.tr("请求编号或操作编号")
                Accessible.name: placeholderText
                text: page.shown.correlationID
                onTextEdited: page.view.setCorrelationID(text)
                onAccepted: page.view.submitCorrelation()
            }
            BrannockSettingsRow {
                Layout.fillWidth: true
                enabled: !page.shown.busy
                title: page.tr("日志级别")
                BrannockValuePicker {
                    objectName: "native-logs-level"
                    title: page.tr("日志级别")
                    selection: page.shown.level
                    options: page.shown.levels
                    onPicked: (value) => page.view.setLevel(value)
                }
            }
            RowLayout {
                BrannockActionButton {
                    objectName: "native-logs-refresh"
                    enabled: !page.shown.busy
                    text: page.tr("刷新")
                    onClicked: page.view.refreshLogs()
                }
                BrannockActionButton {
                    objectName: "native-logs-export"
                    enabled: page.shown.exportEnabled
                    text: page.tr("导出当前日志")
                    onClicked: page.view.exportLogs()
                }
                BrannockLoading { visible: page.shown.busy }
            }
            BrannockText {
                objectName: "native-logs-message"
                Layout.fillWidth: true
                visible: page.shown.message !== ""
                role: "meta"
                wrapMode: Text.Wrap
                text: page.shown.message
            }
        }
    }

    delegate: DiagnosticsLine {
        width: page.width
        inset: page.margin
        view: page.view
        records: page.model
        busy: page.shown.busy
    }

    footer: Item {
        width: page.width
        implicitHeight: bottom.implicitHeight
        ColumnLayout {
            id: bottom
            x: page.margin
            width: page.width - 2 * page.margin
            spacing: BrannockSpace.m
            Item { implicitHeight: BrannockSpace.xl - BrannockSpace.m }
            RowLayout {
                BrannockQuietButton {
                    objectName: "native-logs-reveal"
                    text: page.tr("打开日志文件")
                    onClicked: page.view.revealLogFile()
                }
                BrannockQuietButton {
                    objectName: "native-logs-clear"
                    destructive: true
                    enabled: !page.shown.busy
                    text: page.tr("清空本机日志")
                    onClicked: page.view.askClear()
                }
            }
            // The clear confirmation, in place under the buttons that asked.
            BrannockCard {
                objectName: page.shown.confirmingClear ? "native-logs-clear-confirmation" : ""
                Layout.fillWidth: true
                visible: page.shown.confirmingClear
                spacing: BrannockSpace.m
                BrannockText {
                    Layout.fillWidth: true
                    role: "heading"
                    text: page.tr("清空本机日志")
                }
                RowLayout {
                    Item { Layout.fillWidth: true }
                    BrannockActionButton {
                        objectName: "native-logs-clear-cancel"
                        text: page.tr("取消")
                        onClicked: page.view.dismissClear()
                    }
                    BrannockActionButton {
                        objectName: "native-logs-clear-confirm"
                        destructive: true
                        text: page.tr("清空本机日志")
                        onClicked: page.view.confirmClear()
                    }
                }
            }
        }
    }
}
