import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// One section of the log viewer: its title, the issue line, the empty
// state, the records newest first and the truncation note.
ColumnLayout {
    id: section
    // {title, issue, truncated, rows: [{id, event, meta, relatedID}]}
    property var pageData: ({})
    // "client" or "service": which records the trees come from.
    property string source
    property var view: null
    property bool busy: false
    spacing: BrannockSpace.m
    Layout.fillWidth: true
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    BrannockText {
        role: "heading"
        text: section.pageData.title || ""
    }
    TextEdit {
        objectName: "native-logs-" + section.source + "-issue"
        Layout.fillWidth: true
        visible: (section.pageData.issue || "") !== ""
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font: BrannockType.meta
        color: BrannockTheme.warning
        text: section.pageData.issue || ""
    }
    BrannockEmpty {
        visible: !section.pageData.rows || section.pageData.rows.length === 0
        icon: "doc.text"
        title: section.tr("没有匹配的日志。")
    }
    Repeater {
        model: section.pageData.rows || []
        delegate: ColumnLayout {
            id: record
            required property var modelData
            required property int index
            Layout.fillWidth: true
            spacing: BrannockSpace.xs
            TextEdit {
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font.family: "monospace"
                font.pixelSize: BrannockType.meta.pixelSize
                color: BrannockTheme.ink
                text: record.modelData.event
            }
            TextEdit {
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: BrannockType.meta
                color: BrannockTheme.secondary
                text: record.modelData.meta
            }
            BrannockQuietButton {
                objectName: "native-logs-related-" + record.modelData.relatedID
                visible: record.modelData.relatedID !== ""
                enabled: !section.busy
                text: record.modelData.relatedID
                font.family: "monospace"
                font.pixelSize: BrannockType.meta.pixelSize
                Accessible.name: record.modelData.relatedID
                Accessible.description: section.tr("查看关联日志")
                onClicked: section.view.showRelated(record.modelData.relatedID)
            }
            JSONTreeGroup {
                objectName: "native-logs-details-" + section.source + "-" + record.index
                Layout.fillWidth: true
                title: section.tr("详情")
                content: Component {
                    JSONTree { node: section.view.recordTree(section.source, record.index) }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: BrannockTheme.border
            }
        }
    }
    BrannockText {
        Layout.fillWidth: true
        visible: (section.pageData.truncated || "") !== ""
        role: "meta"
        wrapMode: Text.Wrap
        text: section.pageData.truncated || ""
    }
}
