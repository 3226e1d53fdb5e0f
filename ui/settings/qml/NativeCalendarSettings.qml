import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Settings

// The calendar: the switch that lets her see it, and while it is on and the
// importer offers calendars, one switch per calendar with its colour (the
// titles shown as they are). The importer's notice and the footer follow.
ColumnLayout {
    id: section
    property var values: ({})
    property NativeRecordsPaneState records
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    objectName: "native-calendar-settings"
    Layout.fillWidth: true
    spacing: BrannockSpace.s

    BrannockSettingsGroup {
        title: section.tr("日历")
        SettingsFocusRow {
            rowId: "calendar"
            BrannockSettingsToggle {
                id: toggle
                objectName: "calendar-import-enabled"
                Layout.fillWidth: true
                title: section.tr("让她看我的日历")
                checked: section.values.calendarEnabled === true
                onToggled: {
                    const value = checked
                    checked = Qt.binding(() => section.values.calendarEnabled === true)
                    section.records.setCalendarEnabled(value)
                }
            }
        }
        ColumnLayout {
            objectName: "native-calendar-list"
            visible: (section.values.calendars || []).length > 0
            Layout.fillWidth: true
            Layout.leftMargin: BrannockSpace.l
            spacing: BrannockSpace.m
            BrannockText {
                role: "meta"
                text: section.tr("给她看哪些日历")
            }
            Repeater {
                model: section.values.calendars || []
                delegate: BrannockSwitchToggle {
                    id: calendar
                    required property var modelData
                    objectName: "native-calendar-" + modelData.id
                    Layout.fillWidth: true
                    Accessible.name: modelData.title
                    checked: modelData.included === true
                    onToggled: {
                        const value = checked
                        checked = Qt.binding(() => calendar.modelData.included === true)
                        section.records.selectCalendar(calendar.modelData.id, value)
                    }
                    RowLayout {
                        spacing: BrannockSpace.s
                        Rectangle {
                            objectName: "native-calendar-dot"
                            implicitWidth: 8
                            implicitHeight: 8
                            radius: 4
                            color: calendar.modelData.color
                        }
                        Text {
                            Layout.fillWidth: true
                            text: calendar.modelData.title
                            font: BrannockType.body
                            color: BrannockTheme.ink
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                        }
                    }
                }
            }
        }
    }
    SettingsFooter {
        objectName: "native-calendar-notice"
        visible: (section.values.calendarNotice || "") !== ""
        text: section.values.calendarNotice || ""
    }
    SettingsFooter {
        text: section.tr("Brannock 只看你选中的日历里的事件名和时间，好在开会前提醒你、会后问一句。")
    }
}
