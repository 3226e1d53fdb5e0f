import QtQuick
import QtQuick.Controls as C
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Review

// The period's matters by tag group: for a week the header, each row's
// share, day bars, total and share, change and status; for a day each
// row's name, completion, project, total and checkpoint.
ColumnLayout {
    id: table
    property var content: ({})
    readonly property bool week: !!content.week
    Layout.fillWidth: true
    spacing: BrannockSpace.m

    // The header's columns line up with the week rows' columns.
    RowLayout {
        visible: table.week
        readonly property var labels: table.week ? (table.content.tableHeader || []) : []
        Layout.fillWidth: true
        spacing: BrannockSpace.m
        BrannockText {
            Layout.fillWidth: true
            role: "meta"
            text: parent.labels.length > 0 ? parent.labels[0] : ""
            elide: Text.ElideRight
        }
        Row {
            spacing: BrannockSpace.xs
            Repeater {
                model: parent.parent.labels.slice(1, 8)
                delegate: BrannockText {
                    required property string modelData
                    width: 24
                    horizontalAlignment: Text.AlignHCenter
                    role: "meta"
                    text: modelData
                    elide: Text.ElideRight
                }
            }
        }
        Repeater {
            model: parent.labels.slice(8)
            delegate: BrannockText {
                required property string modelData
                required property int index
                Layout.preferredWidth: index < 2 ? 120 : 220
                Layout.maximumWidth: index < 2 ? 120 : 220
                horizontalAlignment: index < 2 ? Text.AlignHCenter : Text.AlignLeft
                role: "meta"
                text: modelData
                elide: Text.ElideRight
            }
        }
    }
    Repeater {
        model: table.content.table || []
        delegate: ColumnLayout {
            id: group
            required property var modelData
            Layout.fillWidth: true
            spacing: BrannockSpace.s
            RowLayout {
                visible: group.modelData.header !== undefined && group.modelData.header !== null
                Layout.fillWidth: true
                spacing: BrannockSpace.s
                BrannockShape {
                    implicitWidth: 8
                    implicitHeight: 8
                    capsule: true
                    fillColor: group.modelData.color
                }
                Text {
                    Layout.fillWidth: true
                    text: parent.visible ? group.modelData.header : ""
                    font: BrannockType.bodySemibold
                    color: BrannockTheme.ink
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                }
            }
            Repeater {
                model: group.modelData.rows
                delegate: ColumnLayout {
                    id: matter
                    required property var modelData
                    objectName: "native-review-matter-" + modelData.id
                    Layout.fillWidth: true
                    spacing: BrannockSpace.xs
                    // The week's row or the day's: only the one the table
                    // shows is built.
                    Loader {
                        Layout.fillWidth: true
                        sourceComponent: table.week ? weekRow : dayRow
                    }
                    Component {
                        id: weekRow
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: BrannockSpace.m
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: BrannockSpace.xs
                                Text {
                                    Layout.fillWidth: true
                                    text: matter.modelData.name
                                    font: BrannockType.bodySemibold
                                    color: BrannockTheme.ink
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                }
                                BrannockText {
                                    visible: matter.modelData.project !== undefined && matter.modelData.project !== null
                                    role: "meta"
                                    text: visible ? matter.modelData.project : ""
                                }
                                ReviewShareTrack {
                                    Layout.fillWidth: true
                                    implicitHeight: 4
                                    radius: BrannockRadius.control
                                    share: matter.modelData.share
                                    color: matter.modelData.color
                                    trackColor: BrannockTheme.inset
                                }
                            }
                            ReviewDayBars {
                                id: bars
                                // Seven days' room, so that the columns line up.
                                implicitWidth: 7 * 24 + 6 * BrannockSpace.xs
                                implicitHeight: 32
                                heights: matter.modelData.dayBarHeights
                                color: matter.modelData.color
                                barWidth: 24
                                spacing: BrannockSpace.xs
                                // One hover handler for the bars: the bar under
                                // the pointer tells its day's time.
                                readonly property int hovered: {
                                    if (!barsHover.hovered) return -1
                                    const index = Math.floor(barsHover.point.position.x / (24 + BrannockSpace.xs))
                                    return index >= 0 && index < matter.modelData.dayBarHelp.length ? index : -1
                                }
                                HoverHandler { id: barsHover }
                                C.ToolTip.visible: hovered >= 0
                                C.ToolTip.text: hovered >= 0 ? matter.modelData.dayBarHelp[hovered] : ""
                            }
                            ColumnLayout {
                                Layout.preferredWidth: 120
                                Layout.maximumWidth: 120
                                spacing: BrannockSpace.xs
                                BrannockText {
                                    Layout.alignment: Qt.AlignRight
                                    text: matter.modelData.amount
                                }
                                BrannockText {
                                    Layout.alignment: Qt.AlignRight
                                    role: "meta"
                                    text: matter.modelData.percent
                                }
                            }
                            BrannockText {
                                Layout.preferredWidth: 120
                                Layout.maximumWidth: 120
                                horizontalAlignment: Text.AlignHCenter
                                role: "meta"
                                text: matter.modelData.change
                                wrapMode: Text.Wrap
                            }
                            BrannockText {
                                Layout.preferredWidth: 220
                                Layout.maximumWidth: 220
                                role: "meta"
                                text: matter.modelData.status !== undefined && matter.modelData.status !== null
                                      ? matter.modelData.status : ""
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                    Component {
                        id: dayRow
                        ColumnLayout {
                            spacing: BrannockSpace.xs
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: BrannockSpace.m
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: BrannockSpace.xs
                                    RowLayout {
                                        spacing: BrannockSpace.s
                                        Text {
                                            Layout.fillWidth: true
                                            text: matter.modelData.name
                                            font: BrannockType.bodySemibold
                                            color: BrannockTheme.ink
                                            wrapMode: Text.Wrap
                                            maximumLineCount: 2
                                            elide: Text.ElideRight
                                            textFormat: Text.PlainText
                                        }
                                        BrannockText {
                                            visible: matter.modelData.completed
                                            role: "meta"
                                            text: table.content.completedLabel || ""
                                        }
                                    }
                                    BrannockText {
                                        visible: matter.modelData.project !== undefined && matter.modelData.project !== null
                                        role: "meta"
                                        text: visible ? matter.modelData.project : ""
                                    }
                                }
                                BrannockText {
                                    Layout.preferredWidth: 120
                                    Layout.alignment: Qt.AlignTop
                                    horizontalAlignment: Text.AlignRight
                                    text: matter.modelData.amount
                                }
                            }
                            BrannockText {
                                visible: matter.modelData.checkpoint !== ""
                                Layout.fillWidth: true
                                color: BrannockTheme.secondary
                                text: matter.modelData.checkpoint
                                wrapMode: Text.Wrap
                            }
                        }
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 1
                        color: BrannockTheme.border
                    }
                }
            }
        }
    }
}
