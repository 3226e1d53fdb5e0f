import QtQuick
import Kelwick.Design

// A page's report of what it shows, for the performance check: only there
// while a performance run observes the program, without size and drawing
// nothing. `contents` binds to the data the page renders; `rows`, when
// given, is the list the page shows, whose texts join the contents under
// `rowsMember`.
Loader {
    id: anchor
    property string page
    property var contents: ({})
    property var rows: null
    property string rowsMember
    width: 0
    height: 0
    active: PerformanceObservation.active
    Accessible.ignored: true
    sourceComponent: PerformancePageReport {
        page: anchor.page
        contents: anchor.contents
        rows: anchor.rows
        rowsMember: anchor.rowsMember
    }
}
