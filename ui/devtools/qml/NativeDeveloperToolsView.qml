import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The developer window, the settings window's "diagnostics" sheet: five
// workspaces behind one tab strip.
ColumnLayout {
    id: page
    objectName: "native-developer-tools"
    property bool pageHeader: true
    readonly property var view: developerTools.developerWindow(page)
    readonly property var shown: view.state
    spacing: BrannockSpace.l
    Layout.fillWidth: true
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    Component.onCompleted: view.appear()

    BrannockPageHeader {
        visible: page.pageHeader
        Layout.fillWidth: true
        title: page.tr("开发工具")
    }
    Flickable {
        Layout.fillWidth: true
        implicitHeight: tabs.implicitHeight
        contentWidth: tabs.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: tabs
            spacing: BrannockSpace.s
            Repeater {
                model: page.shown.workspaces
                delegate: BrannockActionButton {
                    required property var modelData
                    objectName: "native-developer-tab-" + modelData.value
                    prominent: page.shown.workspace === modelData.value
                    font: BrannockType.meta
                    text: modelData.label
                    onClicked: page.view.select(modelData.value)
                }
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        BrannockText { role: "heading"; text: page.shown.title }
        Item { Layout.fillWidth: true }
        BrannockLoading { visible: page.shown.busy }
        BrannockActionButton {
            objectName: "native-developer-refresh"
            enabled: !page.shown.busy
            text: page.tr("刷新")
            onClicked: page.view.refreshWorkspace()
        }
    }

    // The selected workspace; each is built when it is chosen.
    Loader {
        Layout.fillWidth: true
        sourceComponent: page.shown.workspace === "runtime" ? runtime
                       : page.shown.workspace === "activity" ? activity
                       : page.shown.workspace === "character" ? character
                       : page.shown.workspace === "trace" ? trace : live
    }

    BrannockCard {
        objectName: page.shown.modelShown ? "native-developer-model" : ""
        Layout.fillWidth: true
        visible: page.shown.modelShown
        spacing: BrannockSpace.m
        Loader {
            Layout.fillWidth: true
            active: page.shown.modelShown
            sourceComponent: JSONTree { node: (page.shown.modelText, page.view.modelTree()) }
        }
    }
    BrannockSection {
        objectName: page.shown.extraShown ? "native-developer-result" : ""
        visible: page.shown.extraShown
        title: page.tr("操作结果")
        Loader {
            Layout.fillWidth: true
            active: page.shown.extraShown
            sourceComponent: JSONTree { node: (page.shown.extraText, page.view.extraTree()) }
        }
    }

    Component {
        id: runtime
        ColumnLayout {
            spacing: BrannockSpace.l
            BrannockCard {
                Layout.fillWidth: true
                spacing: BrannockSpace.m
                Repeater {
                    model: page.shown.runtimeLines
                    delegate: TextEdit {
                        required property string modelData
                        required property int index
                        objectName: "native-developer-runtime-line-" + (index + 1)
                        Layout.fillWidth: true
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        font: BrannockType.meta
                        color: BrannockTheme.ink
                        text: modelData
                    }
                }
            }
            NativeDeveloperRuntimeActions { Layout.fillWidth: true }
        }
    }
    Component {
        id: activity
        BrannockCard {
            spacing: BrannockSpace.m
            BrannockActionButton {
                objectName: "native-developer-open-profile"
                text: page.tr("打开活动数据库文件夹")
                onClicked: page.view.openProfileFolder()
            }
        }
    }
    Component {
        id: character
        ColumnLayout {
            spacing: BrannockSpace.l
            NativeCharacterLabView {
                Layout.fillWidth: true
                pageHeader: false
            }
            BrannockSection {
                title: page.tr("真实状态操作")
                BrannockText { role: "meta"; color: BrannockTheme.ink; text: page.tr("JSON 状态补丁") }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 100
                    color: BrannockTheme.paper
                    border.color: BrannockTheme.border
                    radius: BrannockRadius.control
                    TextEdit {
                        objectName: "native-developer-patch"
                        anchors.fill: parent
                        anchors.margins: BrannockSpace.s
                        wrapMode: TextEdit.Wrap
                        textFormat: TextEdit.PlainText
                        selectByMouse: true
                        clip: true
                        font.family: "monospace"
                        font.pixelSize: BrannockType.meta.pixelSize
                        color: BrannockTheme.ink
                        text: page.shown.characterPatch
                        onTextChanged: if (text !== page.shown.characterPatch) page.view.setCharacterPatch(text)
                    }
                }
                BrannockActionButton {
                    objectName: "native-developer-apply-patch"
                    text: page.tr("应用状态补丁")
                    onClicked: page.view.applyCharacterPatch()
                }
            }
        }
    }
    Component {
        id: correlationField
        BrannockInputField {
            objectName: "native-developer-correlation"
            Layout.fillWidth: true
            placeholderText: page.tr("关联 ID")
            Accessible.name: page.tr("关联 ID")
            text: page.shown.correlationID
            onTextEdited: page.view.setCorrelationID(text)
        }
    }
    Component {
        id: trace
        BrannockCard {
            spacing: BrannockSpace.m
            Loader { Layout.fillWidth: true; sourceComponent: correlationField }
            BrannockActionButton {
                objectName: "native-developer-inspect"
                text: page.tr("查看关联日志")
                onClicked: page.view.inspectRelated()
            }
        }
    }
    Component {
        id: live
        ColumnLayout {
            spacing: BrannockSpace.l
            NativeLiveParameterView { Layout.fillWidth: true }
            BrannockSection {
                title: page.tr("日志")
                Loader { Layout.fillWidth: true; sourceComponent: correlationField }
                BrannockSettingsRow {
                    Layout.fillWidth: true
                    title: page.tr("日志级别")
                    BrannockValuePicker {
                        objectName: "native-developer-level"
                        title: page.tr("日志级别")
                        selection: page.shown.level
                        options: page.shown.levels
                        onPicked: (value) => page.view.setLevel(value)
                    }
                }
                RowLayout {
                    BrannockQuietButton {
                        objectName: "native-developer-clear-logs"
                        destructive: true
                        font: BrannockType.meta
                        text: page.tr("清空日志")
                        onClicked: page.view.clearLogs()
                    }
                    BrannockQuietButton {
                        objectName: "native-developer-reveal-logs"
                        font: BrannockType.meta
                        text: page.tr("打开日志文件")
                        onClicked: page.view.revealLogs()
                    }
                    BrannockCopyButton {
                        visible: page.shown.copyShown
                        font: BrannockType.meta
                        title: page.tr("复制")
                        copyText: page.shown.modelText
                    }
                }
            }
        }
    }
}
