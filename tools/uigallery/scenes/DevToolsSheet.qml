import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// A developer tools sheet on the sheet's paper at the sheet's width, as
// tall as its page.
Rectangle {
    readonly property var pages: ({
        diagnostics: "qrc:/Kelwick/DevTools/NativeDeveloperToolsView.qml",
        lab: "qrc:/Kelwick/DevTools/NativeCharacterLabView.qml",
        logs: "qrc:/Kelwick/DevTools/NativeLogView.qml"
    })
    color: BrannockTheme.paper
    implicitWidth: 560
    implicitHeight: Math.min(2400, page.implicitHeight + 2 * BrannockSpace.page)
    Loader {
        id: page
        x: BrannockSpace.page
        y: BrannockSpace.page
        width: parent.width - 2 * BrannockSpace.page
        source: parent.pages[devtoolsSheet]
    }
}
