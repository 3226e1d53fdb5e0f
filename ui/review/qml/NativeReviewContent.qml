import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Review

// The review page's content from `content` (the page content model as
// maps): the empty state or the upcoming-only header, the metric cards, and
// the period's panels: for a week the hour heat map, rhythm, upcoming, time
// by group and the matter table; for a day the timeline, the matter table,
// upcoming, contexts, rhythm and other lines.
C.ScrollView {
    id: page
    property var content: ({})
    // The content for the panels of one period, and nothing for the other
    // period's: the hidden panels build no rows.
    readonly property var weekContent: content.periodBlock === "week" ? content : ({})
    readonly property var dayContent: content.periodBlock === "day" ? content : ({})
    objectName: "native-review-content"
    contentWidth: availableWidth
    clip: true

    ColumnLayout {
        width: page.availableWidth
        spacing: BrannockSpace.xl

        BrannockEmpty {
            visible: page.content.firstBlock === "empty"
            objectName: "native-review-empty"
            icon: "chart.bar.xaxis"
            title: page.content.emptyTitle || ""
            detail: page.content.emptyDetail || ""
        }
        ColumnLayout {
            visible: page.content.firstBlock === "upcomingOnly"
            Layout.maximumWidth: 640
            Layout.fillWidth: true
            spacing: BrannockSpace.m
            BrannockText {
                role: "meta"
                text: page.content.upcomingOnlyLine || ""
            }
            ReviewUpcomingPanel {
                panel: page.content.firstBlock === "upcomingOnly" ? page.content.upcoming : null
            }
        }

        RowLayout {
            visible: (page.content.metrics || []).length > 0
            Layout.fillWidth: true
            spacing: BrannockSpace.s
            Repeater {
                model: page.content.metrics || []
                delegate: ReviewMetricCard {
                    required property var modelData
                    metric: modelData
                }
            }
        }

        // --- A week with activity ---
        RowLayout {
            visible: page.content.periodBlock === "week"
            Layout.fillWidth: true
            spacing: BrannockSpace.xl
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: BrannockSpace.xl
                ReviewPanel {
                    title: (NativeLanguage.language, NativeLanguage.text("每小时在做什么"))
                    ReviewHeatmap {
                        objectName: "native-review-heatmap"
                        Layout.fillWidth: true
                        content: page.weekContent
                    }
                }
                ReviewPanel {
                    title: (NativeLanguage.language, NativeLanguage.text("节奏"))
                    ReviewRhythmRow { lines: page.weekContent.rhythm || [] }
                    Repeater {
                        model: page.weekContent.lines || []
                        delegate: BrannockText {
                            required property string modelData
                            Layout.fillWidth: true
                            text: modelData
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
            ColumnLayout {
                Layout.preferredWidth: 300
                Layout.maximumWidth: 300
                Layout.alignment: Qt.AlignTop
                spacing: BrannockSpace.xl
                ReviewUpcomingPanel { panel: page.content.periodBlock === "week" ? page.content.upcoming : null }
                ReviewUpcomingPanel { panel: page.content.periodBlock === "week" ? page.content.fallbackUpcoming : null }
                ReviewPanel {
                    title: (NativeLanguage.language, NativeLanguage.text("每组"))
                    Repeater {
                        model: page.weekContent.groups || []
                        delegate: RowLayout {
                            id: groupRow
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: BrannockSpace.s
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.accessibleName
                            BrannockShape {
                                implicitWidth: 8
                                implicitHeight: 8
                                capsule: true
                                fillColor: groupRow.modelData.color
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: BrannockSpace.xs
                                BrannockText {
                                    Layout.fillWidth: true
                                    text: groupRow.modelData.name
                                    wrapMode: Text.Wrap
                                }
                                ReviewShareTrack {
                                    Layout.fillWidth: true
                                    implicitHeight: 4
                                    capsule: true
                                    share: groupRow.modelData.share
                                    color: groupRow.modelData.color
                                    trackColor: BrannockTheme.inset
                                }
                            }
                            BrannockText {
                                role: "meta"
                                text: groupRow.modelData.total
                            }
                        }
                    }
                }
            }
        }
        ReviewPanel {
            visible: page.content.periodBlock === "week"
            title: (NativeLanguage.language, NativeLanguage.text("每件事"))
            ReviewMatterTable { content: page.weekContent }
        }

        // --- A day with activity ---
        ReviewPanel {
            visible: page.content.periodBlock === "day"
            title: (NativeLanguage.language, NativeLanguage.text("时间线"))
            ReviewTimeline {
                objectName: "native-review-timeline"
                Layout.fillWidth: true
                content: page.dayContent
            }
        }
        RowLayout {
            visible: page.content.periodBlock === "day"
            Layout.fillWidth: true
            spacing: BrannockSpace.xl
            ReviewPanel {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                title: (NativeLanguage.language, NativeLanguage.text("这一天的事"))
                ReviewMatterTable { content: page.dayContent }
            }
            ColumnLayout {
                Layout.preferredWidth: 300
                Layout.maximumWidth: 300
                Layout.alignment: Qt.AlignTop
                spacing: BrannockSpace.xl
                ReviewUpcomingPanel { panel: page.content.periodBlock === "day" ? page.content.upcoming : null }
                ReviewPanel {
                    title: (NativeLanguage.language, NativeLanguage.text("时间去哪了"))
                    Repeater {
                        model: page.dayContent.contexts || []
                        delegate: RowLayout {
                            required property var modelData
                            Layout.fillWidth: true
                            BrannockText { text: modelData.label }
                            Item { Layout.fillWidth: true }
                            BrannockText { text: modelData.time }
                        }
                    }
                }
                ReviewPanel {
                    title: (NativeLanguage.language, NativeLanguage.text("节奏"))
                    ReviewRhythmRow { lines: page.dayContent.rhythm || [] }
                }
                ReviewPanel {
                    title: (NativeLanguage.language, NativeLanguage.text("其他"))
                    Repeater {
                        model: page.dayContent.lines || []
                        delegate: BrannockText {
                            required property string modelData
                            Layout.fillWidth: true
                            text: modelData
                            wrapMode: Text.Wrap
                        }
                    }
                }
            }
        }

        // --- No activity: the upcoming column at the right edge ---
        RowLayout {
            visible: page.content.periodBlock === "column"
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            ColumnLayout {
                Layout.preferredWidth: 300
                Layout.maximumWidth: 300
                spacing: BrannockSpace.xl
                ReviewUpcomingPanel { panel: page.content.periodBlock === "column" ? page.content.upcoming : null }
                ReviewUpcomingPanel {
                    panel: page.content.periodBlock === "column" ? page.content.fallbackUpcoming : null
                }
            }
        }
    }
}
