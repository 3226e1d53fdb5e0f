import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Home

// One logical day of the page. The featured day: a large title, the card
// with a section per main tag, the done toggle with its list, then the
// just-seen entries of no open thing. Any other day: its title, the
// just-seen entries, its open things as a compact list and one line of the
// finished ones. The first day, when empty, only says nothing is new yet.
//
// `doneExpanded` is this delegate's own: it lives as long as the page keeps
// the day (by its key), through every reload that keeps the day.
ColumnLayout {
    id: dayView
    objectName: "native-day-" + key
    property string key
    // The day's presentation, as the page object builds it.
    property var presentation: ({})
    property NativeHomePageState page
    property bool doneExpanded: false
    readonly property bool drawn: presentation.kind === "presentation"
    readonly property bool featured: drawn && !!presentation.featured
    spacing: featured ? BrannockSpace.m : BrannockSpace.xs

    function open(target) {
        if (page)
            page.open(key, target.matterIndex, target.cardID)
    }

    BrannockText {
        objectName: "native-day-nothing-today"
        Layout.fillWidth: true
        visible: dayView.presentation.kind === "nothingToday"
        role: "body"
        color: BrannockTheme.secondary
        wrapMode: Text.Wrap
        text: (NativeLanguage.language, NativeLanguage.text("今天还没有看见新的事"))
    }
    // The title line.
    RowLayout {
        Layout.fillWidth: true
        visible: dayView.drawn
        spacing: BrannockSpace.s
        Text {
            objectName: "native-day-title"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignBaseline
            text: dayView.presentation.title || ""
            font: dayView.featured ? BrannockType.title : BrannockType.body
            color: dayView.featured ? BrannockTheme.ink : BrannockTheme.secondary
            elide: Text.ElideRight
            textFormat: Text.PlainText
        }
    }
    // A day that is not featured: the just-seen entries, then its things.
    NativeMatterDayFreshRows {
        Layout.fillWidth: true
        visible: dayView.drawn && !dayView.featured && rows.length > 0
        day: dayView
        heading: dayView.presentation.freshHeading || ""
        rows: dayView.presentation.freshRows || []
    }
    NativeMatterDayCompactList {
        Layout.fillWidth: true
        visible: dayView.drawn && !dayView.featured && (items.length > 0 || doneLine !== "")
        day: dayView
        items: dayView.presentation.compactRows || []
        doneLine: dayView.presentation.doneLine || ""
    }
    // The featured day: the card, the done toggle and its list, then the
    // just-seen entries of no open thing.
    NativeMatterDayTagCard {
        Layout.fillWidth: true
        visible: dayView.featured && sections.length > 0
        day: dayView
        sections: dayView.presentation.sections || []
    }
    NativeMatterDayDoneToggle {
        Layout.fillWidth: true
        visible: dayView.featured && !!dayView.presentation.hasDone
        objectName: dayView.presentation.doneToggleID || ""
        expanded: dayView.doneExpanded
        label: dayView.presentation.doneToggleLabel || ""
        names: dayView.presentation.doneNames || ""
        more: dayView.presentation.doneMore || ""
        accessibleValue: dayView.page ? (NativeLanguage.language, dayView.page.doneToggleValue(expanded)) : ""
        onToggled: dayView.doneExpanded = !dayView.doneExpanded
    }
    NativeMatterDayCompactList {
        objectName: "native-day-done-list"
        Layout.fillWidth: true
        visible: dayView.featured && dayView.doneExpanded && items.length > 0
        day: dayView
        items: dayView.presentation.doneRows || []
    }
    NativeMatterDayFreshRows {
        Layout.fillWidth: true
        visible: dayView.featured && rows.length > 0
        day: dayView
        heading: dayView.presentation.freshHeading || ""
        rows: dayView.presentation.freshRows || []
    }
}
