import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Review

// The review page's content from `content` (the page content model as
// maps): the empty state or the upcoming-only header, the metric cards, and
// the period's panels: for a week the hour heat map, rhythm, upcoming, time
// by group and the matter table; for a day the timeline, the matter table,
// upcoming, contexts, rhythm and other lines. Only the shown period's
// panels are built, and a week's matter table (below the fold) after the
// first frame.
C.ScrollView {
    id: page
    property var content: ({})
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

        // The period's block: only the one the page shows is built.
        Loader {
            Layout.fillWidth: true
            sourceComponent: page.content.periodBlock === "week" ? weekBlock
                : page.content.periodBlock === "day" ? dayBlock
                : page.content.periodBlock === "column" ? columnBlock : null
        }
    }

    // --- A week with activity ---
    Component {
        id: weekBlock
        ColumnLayout {
            spacing: BrannockSpace.xl
            RowLayout {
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
                            content: page.content
                        }
                    }
                    ReviewPanel {
                        title: (NativeLanguage.language, NativeLanguage.text("节奏"))
                        ReviewRhythmRow { lines: page.content.rhythm || [] }
                        Repeater {
                            model: page.content.lines || []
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
                    ReviewUpcomingPanel { panel: page.content.upcoming }
                    ReviewUpcomingPanel { panel: page.content.fallbackUpcoming }
                    ReviewPanel {
                        title: (NativeLanguage.language, NativeLanguage.text("每组"))
                        Repeater {
                            model: page.content.groups || []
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
                title: (NativeLanguage.language, NativeLanguage.text("每件事"))
                // Below the fold: built in the frames after the first.
                Loader {
                    objectName: "native-review-week-table"
                    Layout.fillWidth: true
                    asynchronous: true
                    sourceComponent: ReviewMatterTable { content: page.content }
                }
            }
        }
    }

    // --- A day with activity ---
    Component {
        id: dayBlock
        ColumnLayout {
            spacing: BrannockSpace.xl
            ReviewPanel {
                title: (NativeLanguage.language, NativeLanguage.text("时间线"))
                ReviewTimeline {
                    objectName: "native-review-timeline"
                    Layout.fillWidth: true
                    content: page.content
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: BrannockSpace.xl
                ReviewPanel {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    title: (NativeLanguage.language, NativeLanguage.text("这一天的事"))
                    ReviewMatterTable { content: page.content }
                }
                ColumnLayout {
                    Layout.preferredWidth: 300
                    Layout.maximumWidth: 300
                    Layout.alignment: Qt.AlignTop
                    spacing: BrannockSpace.xl
                    ReviewUpcomingPanel { panel: page.content.upcoming }
                    ReviewPanel {
                        title: (NativeLanguage.language, NativeLanguage.text("时间去哪了"))
                        Repeater {
                            model: page.content.contexts || []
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
                        ReviewRhythmRow { lines: page.content.rhythm || [] }
                    }
                    ReviewPanel {
                        title: (NativeLanguage.language, NativeLanguage.text("其他"))
                        Repeater {
                            model: page.content.lines || []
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
        }
    }

    // --- No activity: the upcoming column at the right edge ---
    Component {
        id: columnBlock
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            ColumnLayout {
                Layout.preferredWidth: 300
                Layout.maximumWidth: 300
                spacing: BrannockSpace.xl
                ReviewUpcomingPanel { panel: page.content.upcoming }
                ReviewUpcomingPanel { panel: page.content.fallbackUpcoming }
            }
        }
    }
}
