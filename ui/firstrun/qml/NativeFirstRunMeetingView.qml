import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.FirstRun

// The greeting: three lines, the language choice and the voice in the
// frame, and one button in. While it is on screen the voice preview may
// play before any backend is bound; leaving stops a preview still spoken.
NativeFirstRunFrame {
    id: root
    objectName: "native-first-run-meeting"
    pose: "meeting"
    speech: meeting.lines
    hasCard: false
    error: meeting.hasError ? meeting.errorLine : undefined
    busy: false
    onRetry: meeting.retry()

    NativeMeetingPageState {
        id: meeting
        host: root.host
    }

    actions: BrannockActionButton {
        objectName: "native-first-run-meeting-start"
        Layout.fillWidth: true
        prominent: true
        size: "regular"
        text: meeting.enterTitle
        onClicked: meeting.enter()
    }
}
