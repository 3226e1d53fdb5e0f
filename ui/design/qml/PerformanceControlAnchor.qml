import QtQuick
import Kelwick.Design

// Registers the control it lies behind (its parent) under `name`, for the
// performance check to click: only there while a performance run observes
// the program, without size and drawing nothing.
Loader {
    id: anchor
    property string name
    width: 0
    height: 0
    active: PerformanceObservation.active
    Accessible.ignored: true
    sourceComponent: PerformanceControlReport {
        name: anchor.name
        target: anchor.parent
    }
}
