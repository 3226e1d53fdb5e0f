import QtQuick
import Kelwick.Design

// The settings window's root. Its content is built anew for every
// generation of the view (a new data source): what the old one held goes,
// while the pane and the highlight, which live in the navigation, stay.
Rectangle {
    id: root
    color: BrannockTheme.paper
    BrannockSurfaces.continuous: true
    PerformancePageAnchor { page: "settings"; contents: ({section: settings.pane}) }

    Repeater {
        model: [settings.viewGeneration]
        delegate: SettingsWindowContent {
            width: root.width
            height: root.height
        }
    }
}
