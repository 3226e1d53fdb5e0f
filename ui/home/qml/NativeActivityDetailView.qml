import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// One activity record as its record page read it: title, time range,
// summary, the longer explanation, the related matter, the workline, the
// category, the observations, the screenshots kept here, the attachments,
// the evidence (its status text or the facts), the store's error, the
// receipt of the last operation and the ask button, one scrolling column
// on the paper colour.
Rectangle {
    id: page
    objectName: "native-activity-detail"
    property var detail
    property var relatedMatter
    property string projectName
    property QtObject busyReporter
    property alias pageState: pageState
    property alias scroll: scroll
    signal askBrannock()
    color: BrannockTheme.paper

    NativeActivityDetailState {
        id: pageState
        host: detailHost
        detail: page.detail
        relatedMatter: page.relatedMatter
        projectName: page.projectName
        busyReporter: page.busyReporter
        onAskBrannock: page.askBrannock()
    }
    readonly property var view: pageState.view
    readonly property bool available: !!view.available

    Flickable {
        id: scroll
        objectName: "native-activity-scroll"
        anchors.fill: parent
        anchors.margins: BrannockSpace.page
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        C.ScrollBar.vertical: C.ScrollBar {
            policy: C.ScrollBar.AlwaysOn
        }

        ColumnLayout {
            id: column
            // The scroll bar keeps its own lane.
            width: Math.max(0, scroll.width - BrannockSpace.m)
            spacing: BrannockSpace.xl

            Text {
                objectName: "native-activity-title"
                Layout.fillWidth: true
                text: page.view.title || ""
                font: BrannockType.title
                color: BrannockTheme.ink
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
            BrannockText {
                objectName: "native-activity-time"
                Layout.fillWidth: true
                role: "meta"
                text: page.view.timeRange || ""
            }
            TextEdit {
                objectName: "native-activity-summary"
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                text: page.view.summary || ""
                font: BrannockType.heading
                color: BrannockTheme.ink
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                selectionColor: BrannockTheme.tint
                selectedTextColor: BrannockTheme.ink
            }
            BrannockDisclosure {
                objectName: "native-activity-explanation"
                Layout.fillWidth: true
                visible: !!page.view.hasExplanation
                title: (NativeLanguage.language, NativeLanguage.text("详细说明"))
                content: Component {
                    TextEdit {
                        readOnly: true
                        selectByMouse: true
                        text: page.view.explanation || ""
                        font: BrannockType.body
                        color: BrannockTheme.ink
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        selectionColor: BrannockTheme.tint
                        selectedTextColor: BrannockTheme.ink
                    }
                }
            }
            ColumnLayout {
                objectName: "native-activity-related"
                Layout.fillWidth: true
                visible: page.view.related === "matter" || page.view.related === "unclassified"
                spacing: BrannockSpace.s
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: BrannockTheme.border
                }
                BrannockText {
                    Layout.fillWidth: true
                    role: "meta"
                    text: (NativeLanguage.language, NativeLanguage.text("相关事"))
                }
                BrannockText {
                    Layout.fillWidth: true
                    visible: page.view.related === "unclassified"
                    role: "body"
                    color: BrannockTheme.secondary
                    text: (NativeLanguage.language, NativeLanguage.text("尚未归类"))
                }
                BrannockQuietButton {
                    id: related
                    objectName: "native-record-related-matter"
                    Layout.fillWidth: true
                    visible: page.view.related === "matter"
                    enabled: page.available
                    leftPadding: 0
                    rightPadding: 0
                    text: page.view.relatedName || ""
                    Accessible.name: text
                    onClicked: pageState.openRelatedMatter()
                    contentItem: RowLayout {
                        spacing: BrannockSpace.s
                        Text {
                            Layout.fillWidth: true
                            text: related.text
                            font: BrannockType.body
                            color: related.foreground
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                        }
                        BrannockSymbol {
                            name: "chevron.right"
                            size: BrannockType.meta.pixelSize
                            color: related.foreground
                        }
                    }
                }
            }
            BrannockText {
                objectName: "native-activity-project"
                Layout.fillWidth: true
                visible: text !== ""
                role: "meta"
                wrapMode: Text.Wrap
                text: page.view.project || ""
            }
            BrannockText {
                objectName: "native-activity-category"
                Layout.fillWidth: true
                visible: text !== ""
                role: "meta"
                text: page.view.category || ""
            }
            BrannockDisclosure {
                objectName: "native-activity-observations"
                Layout.fillWidth: true
                visible: (page.view.observations || []).length > 0
                title: (NativeLanguage.language, NativeLanguage.text("原始观察"))
                content: Component {
                    ColumnLayout {
                        spacing: 0
                        Repeater {
                            model: page.view.observations || []
                            delegate: ColumnLayout {
                                required property var modelData
                                Layout.fillWidth: true
                                Layout.topMargin: BrannockSpace.s
                                Layout.bottomMargin: BrannockSpace.s
                                spacing: BrannockSpace.xs
                                BrannockText {
                                    Layout.fillWidth: true
                                    role: "meta"
                                    text: modelData.timeRange
                                }
                                TextEdit {
                                    Layout.fillWidth: true
                                    readOnly: true
                                    selectByMouse: true
                                    text: modelData.summary
                                    font: BrannockType.meta
                                    color: BrannockTheme.ink
                                    wrapMode: TextEdit.Wrap
                                    textFormat: TextEdit.PlainText
                                    selectionColor: BrannockTheme.tint
                                    selectedTextColor: BrannockTheme.ink
                                }
                            }
                        }
                    }
                }
            }
            BrannockDisclosure {
                objectName: "native-activity-screenshots"
                Layout.fillWidth: true
                visible: (page.view.screenshots || []).length > 0
                title: (NativeLanguage.language, NativeLanguage.text("此设备保留的截图"))
                content: Component {
                    ColumnLayout {
                        spacing: 0
                        Repeater {
                            model: page.view.screenshots || []
                            delegate: NativeActivityArtifactRow {
                                Layout.fillWidth: true
                                label: modelData.text
                                buttonTitle: (NativeLanguage.language, NativeLanguage.text("查看本机截图"))
                                buttonEnabled: page.available
                                onOpen: pageState.openScreenshot(index)
                            }
                        }
                    }
                }
            }
            BrannockDisclosure {
                objectName: "native-activity-attachments"
                Layout.fillWidth: true
                visible: (page.view.attachments || []).length > 0
                title: (NativeLanguage.language, NativeLanguage.text("截图与记录附件"))
                content: Component {
                    ColumnLayout {
                        spacing: 0
                        Repeater {
                            model: page.view.attachments || []
                            delegate: NativeActivityArtifactRow {
                                Layout.fillWidth: true
                                label: modelData.text
                                buttonTitle: (NativeLanguage.language, NativeLanguage.text("查看附件"))
                                buttonEnabled: page.available
                                onOpen: pageState.openAttachment(index)
                            }
                        }
                    }
                }
            }
            BrannockText {
                objectName: "native-activity-evidence-status"
                Layout.fillWidth: true
                visible: !!page.view.hasEvidenceMessage
                role: "meta"
                wrapMode: Text.Wrap
                text: page.view.evidenceMessage || ""
            }
            BrannockDisclosure {
                objectName: "native-activity-facts"
                Layout.fillWidth: true
                visible: !page.view.hasEvidenceMessage
                title: (NativeLanguage.language, NativeLanguage.text("事实与来源"))
                header.font: BrannockType.meta
                content: Component {
                    JSONTree { node: (page.view, pageState.factsTree()) }
                }
            }
            BrannockNotice {
                objectName: "native-activity-store-error"
                visible: text !== ""
                text: page.view.storeError || ""
            }
            BrannockDisclosure {
                objectName: "native-activity-receipt"
                Layout.fillWidth: true
                visible: !!page.view.hasResult
                title: (NativeLanguage.language, NativeLanguage.text("操作回执"))
                header.font: BrannockType.meta
                content: Component {
                    JSONTree { node: (page.view, pageState.resultTree()) }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: BrannockTheme.border
            }
            BrannockActionButton {
                objectName: "native-record-ask-brannock"
                prominent: true
                enabled: page.available
                text: (NativeLanguage.language, NativeLanguage.text("和 Brannock 聊这段"))
                onClicked: pageState.ask()
            }
        }
    }
}
