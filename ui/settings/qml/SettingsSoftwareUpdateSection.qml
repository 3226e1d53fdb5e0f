import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The version and how this edition is updated; where the program updates
// itself, the updater's state, its error, and the check and install
// buttons. The version text is the developer unlock's tap target.
BrannockCard {
    id: section
    property var values: ({})
    signal versionTapped()
    signal check()
    signal install()
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    spacing: BrannockSpace.s

    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: BrannockSpace.s
        Layout.rightMargin: BrannockSpace.s
        spacing: BrannockSpace.m
        ColumnLayout {
            Layout.fillWidth: true
            spacing: BrannockSpace.xs
            SettingsFocusRow {
                visible: section.values.versionKnown === true
                rowId: section.values.versionKnown === true ? "app.info" : ""
                BrannockQuietButton {
                    objectName: section.values.versionTappable === true ? "native-about-build" : ""
                    visible: section.values.versionTappable === true
                    leftPadding: 0
                    text: section.values.versionText || ""
                    font: BrannockType.body
                    onClicked: section.versionTapped()
                }
                Text {
                    objectName: section.values.versionTappable === true ? "" : "native-about-build"
                    visible: section.values.versionTappable !== true
                    text: section.values.versionText || ""
                    font: BrannockType.body
                    color: BrannockTheme.ink
                    textFormat: Text.PlainText
                }
            }
            Text {
                objectName: "native-about-version-unknown"
                visible: section.values.versionKnown !== true
                text: section.values.versionText || ""
                font: BrannockType.body
                color: BrannockTheme.ink
                textFormat: Text.PlainText
            }
            BrannockText {
                objectName: "native-about-update-status"
                visible: section.values.canUpdate === true
                role: "meta"
                text: section.values.statusLine || ""
            }
            BrannockText {
                objectName: "native-about-update-version"
                visible: section.values.canUpdate === true && (section.values.availableVersion || "") !== ""
                role: "meta"
                text: section.values.availableVersion || ""
            }
        }
        SettingsFocusRow {
            rowId: "app.update"
            visible: (section.values.editionText || "") !== "" || section.values.canUpdate === true
            Layout.fillWidth: false
            BrannockText {
                objectName: "native-about-edition"
                visible: (section.values.editionText || "") !== ""
                role: "body"
                color: BrannockTheme.secondary
                text: section.values.editionText || ""
            }
            BrannockActionButton {
                objectName: "native-about-check"
                visible: (section.values.editionText || "") === "" && section.values.canUpdate === true
                text: section.tr("检查更新")
                onClicked: section.check()
            }
        }
    }
    BrannockNotice {
        objectName: "native-about-update-error"
        visible: section.values.canUpdate === true && (section.values.error || "") !== ""
        isError: true
        text: section.values.error || ""
    }
    RowLayout {
        visible: section.values.canUpdate === true && section.values.installButton === true
        Layout.fillWidth: true
        Item { Layout.fillWidth: true }
        BrannockActionButton {
            objectName: "native-about-install"
            prominent: true
            text: section.tr("下载并安装更新")
            onClicked: section.install()
        }
    }
}
