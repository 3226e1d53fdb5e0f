import QtQuick
import QtQuick.Layouts
import Kelwick.FirstRun

// The sharing and capabilities sheets' content: the first run's AI-sharing
// card and optional-capabilities page, made afresh each time their sheet
// opens, where the program gave the window its `guideSheets`. Each brings
// its own heading. A sheet is a surface of its own over the window: their
// cards draw their frames.
ColumnLayout {
    id: guide
    property string sheet
    readonly property bool installed: typeof guideSheets !== "undefined" && guideSheets !== null
    // Whether this sheet's content shows (and the host's title does not).
    readonly property bool shows: installed && (sheet === "sharing" || sheet === "capabilities")
    visible: shows
    spacing: 0

    Loader {
        Layout.fillWidth: true
        active: guide.installed && guide.sheet === "sharing"
        visible: active
        sourceComponent: NativeAISharingConsentView { sharing: guideSheets.sharing; continuous: false }
    }
    Loader {
        Layout.fillWidth: true
        active: guide.installed && guide.sheet === "capabilities"
        visible: active
        sourceComponent: NativeOptionalCapabilitiesView { capabilities: guideSheets.capabilities; cardContinuous: false }
    }
}
