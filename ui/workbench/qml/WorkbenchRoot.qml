import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Workbench
import Kelwick.FirstRun

// The workbench window's root: the content the store's state calls for,
// a profile-import notice above it, and the band along the top edge that
// moves the window whatever the content is.
Rectangle {
    id: root
    objectName: "native-workbench-root"
    function tr(key) { return workbenchModel.language, workbenchModel.text(key) }
    color: BrannockTheme.paper
    implicitWidth: 480
    implicitHeight: 780

    // Behind the content: where the content takes no clicks, the band does.
    WorkbenchDragBand {
        objectName: "native-workbench-drag-band"
        width: parent.width
        height: 40
        Accessible.ignored: true
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        BrannockNotice {
            objectName: "native-profile-import-notice"
            visible: workbenchModel.profileImportNotice !== ""
            Layout.leftMargin: BrannockSpace.page
            Layout.rightMargin: BrannockSpace.page
            Layout.topMargin: visible ? 40 : 0
            text: workbenchModel.profileImportNotice
        }
        Loader {
            id: content
            objectName: "native-workbench-content"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: {
                switch (workbenchModel.content) {
                case "firstRunMeeting": return firstRunMeeting
                case "firstRunConnection": return firstRunConnection
                case "importOccupation": return importOccupation
                case "onboarding": return onboarding
                case "shell": return shellContent
                default: return connecting
                }
            }
        }
    }

    // The first-run pages need a store that serves them; over another the
    // window shows their placeholders.
    Component {
        id: firstRunMeeting
        Loader {
            sourceComponent: firstRunHost ? meetingPage : meetingPlaceholder
            Component { id: meetingPage; NativeFirstRunMeetingView {} }
            Component {
                id: meetingPlaceholder
                WorkbenchPlaceholder { objectName: "native-first-run-meeting"; title: "Brannock"; detail: "first run" }
            }
        }
    }
    Component {
        id: firstRunConnection
        Loader {
            sourceComponent: firstRunHost && connectHost ? connectStep : connectPlaceholder
            Component { id: connectStep; NativeBackendConnectionView { firstRun: true } }
            Component {
                id: connectPlaceholder
                WorkbenchPlaceholder { objectName: "native-first-run-connection"; title: root.tr("登录"); detail: "first run" }
            }
        }
    }
    Component {
        id: importOccupation
        Loader {
            sourceComponent: firstRunHost ? importOccupationPage : importOccupationPlaceholder
            Component {
                id: importOccupationPage
                NativeOnboardingContent {
                    afterImport: true
                    onClosed: workbenchModel.closeImportOccupation()
                }
            }
            Component {
                id: importOccupationPlaceholder
                WorkbenchPlaceholder {
                    objectName: "native-import-occupation"
                    title: "Brannock"
                    detail: "occupation"
                    actions: BrannockActionButton {
                        Layout.alignment: Qt.AlignHCenter
                        text: root.tr("关闭")
                        onClicked: workbenchModel.closeImportOccupation()
                    }
                }
            }
        }
    }
    Component {
        id: onboarding
        Loader {
            sourceComponent: firstRunHost ? onboardingPage : onboardingPlaceholder
            Component {
                id: onboardingPage
                NativeOnboardingContent {
                    afterImport: false
                    onClosed: workbenchModel.closeOnboarding()
                }
            }
            Component {
                id: onboardingPlaceholder
                WorkbenchPlaceholder {
                    objectName: "native-onboarding"
                    title: "Brannock"
                    detail: "onboarding"
                    actions: BrannockActionButton {
                        objectName: "native-onboarding-close"
                        Layout.alignment: Qt.AlignHCenter
                        text: root.tr("关闭")
                        onClicked: workbenchModel.closeOnboarding()
                    }
                }
            }
        }
    }
    Component {
        id: shellContent
        WorkbenchShell {}
    }
    Component {
        id: connecting
        ColumnLayout {
            objectName: "native-workbench-connecting"
            spacing: 0
            WorkbenchBanners {
                Layout.fillWidth: true
                Layout.fillHeight: false
                Layout.topMargin: 40
            }
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                sourceComponent: connectHost ? connectionPage : connectionPlaceholder
                Component { id: connectionPage; NativeBackendConnectionView { firstRun: false } }
                Component {
                    id: connectionPlaceholder
                    WorkbenchPlaceholder { objectName: "native-backend-connection"; title: root.tr("登录") }
                }
            }
        }
    }

}
