import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.FirstRun

// A settings sheet's content area (560 across, padded as the sheet pads
// it) holding the AI-sharing card or the capabilities page.
Rectangle {
    color: BrannockTheme.paper
    implicitWidth: 560
    implicitHeight: sheet.implicitHeight + 2 * BrannockSpace.page
    ColumnLayout {
        id: sheet
        x: BrannockSpace.page
        y: BrannockSpace.page
        width: parent.width - 2 * BrannockSpace.page
        Loader {
            Layout.fillWidth: true
            active: gallerySheet === "sharing"
            visible: active
            sourceComponent: NativeAISharingConsentView { sharing: gallerySharing }
        }
        Loader {
            Layout.fillWidth: true
            active: gallerySheet === "capabilities"
            visible: active
            sourceComponent: NativeOptionalCapabilitiesView { capabilities: galleryCapabilities }
        }
    }
}
