import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The sheet over the window: a modal panel of 560 × 520 (smaller when the
// window is) over the dimmed window, its content scrolling above a Close
// button. Escape closes it unless its edits would be lost or something is
// working; a click outside never does. Closing with unsaved changes asks
// first, in a dialog over the sheet.
Item {
    id: host
    readonly property string sheet: settings.sheet
    visible: sheet !== ""
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    // The sheets built elsewhere show their name until they come.
    readonly property var titles: ({
        capabilities: "她还能做的事", permissions: "系统权限", sharing: "AI 数据共享", logs: "日志与诊断",
        routes: "模型路由", lab: "角色表情实验", diagnostics: "开发工具", credentials: "AI 服务凭据",
        webhook: "Webhook"
    })

    onSheetChanged: if (sheet !== "") panel.forceActiveFocus()

    Rectangle {
        anchors.fill: parent
        color: "#000000"
        opacity: 0.25
    }
    // Takes every click and wheel turn outside the panel, and does nothing.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: (wheel) => wheel.accepted = true
    }

    Rectangle {
        id: panel
        objectName: host.sheet !== "" ? "native-settings-sheet-" + host.sheet : ""
        anchors.centerIn: parent
        width: Math.min(560, host.width)
        height: Math.min(host.sheet === "webhook" ? 560 : 520, host.height)
        color: BrannockTheme.paper
        radius: BrannockRadius.container
        border.color: BrannockTheme.border
        focus: true
        Keys.onEscapePressed: (event) => {
            event.accepted = true
            if (settings.discardOpen) settings.keepEditing()
            else settings.escapeSheet()
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            // The routes sheet brings its own scaffold and scrolling; its
            // drafts live as long as the sheet is open.
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                active: host.sheet === "routes"
                visible: active
                sourceComponent: SettingsModelRoutingSheet {}
            }
            // The connection sheet brings its own buttons; its draft lives
            // as long as the sheet is open.
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                active: host.sheet === "credentials"
                visible: active
                sourceComponent: ModelConnectionSheet { focus: true }
                onLoaded: item.forceActiveFocus()
            }
            // The webhook sheet brings its scaffold and its own Close and
            // Save; a fresh one, loaded from the settings, each time.
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                active: host.sheet === "webhook"
                visible: active
                sourceComponent: WebhookConnectionSheet {}
            }
            // The log viewer scrolls itself, making its records as they
            // come into view; its header is the sheet's title.
            Loader {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredHeight: 0
                active: host.sheet === "logs" && typeof developerTools !== "undefined"
                visible: active
                source: "qrc:/Kelwick/DevTools/NativeLogView.qml"
                onLoaded: item.margin = BrannockSpace.page
            }
            Flickable {
                id: content
                visible: host.sheet !== "routes" && host.sheet !== "credentials" && host.sheet !== "webhook"
                         && !(host.sheet === "logs" && typeof developerTools !== "undefined")
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentHeight: body.implicitHeight + 2 * BrannockSpace.page
                boundsBehavior: Flickable.StopAtBounds
                ColumnLayout {
                    id: body
                    x: BrannockSpace.page
                    y: BrannockSpace.page
                    width: content.width - 2 * BrannockSpace.page
                    BrannockText {
                        objectName: "native-settings-sheet-title"
                        visible: !guideSheet.shows
                        Layout.fillWidth: true
                        role: "title"
                        text: host.sheet !== "" ? host.tr(host.titles[host.sheet] || host.sheet) : ""
                        wrapMode: Text.Wrap
                    }
                    SettingsGuideSheet {
                        id: guideSheet
                        Layout.fillWidth: true
                        sheet: host.sheet
                    }
                    // The developer tools' sheets, from Kelwick.DevTools, where
                    // the program gave the window its developer tools.
                    Loader {
                        Layout.fillWidth: true
                        active: host.sheet === "diagnostics" && typeof developerTools !== "undefined"
                        visible: active
                        source: "qrc:/Kelwick/DevTools/NativeDeveloperToolsView.qml"
                        onLoaded: item.pageHeader = false
                    }
                    Loader {
                        Layout.fillWidth: true
                        active: host.sheet === "lab" && typeof developerTools !== "undefined"
                        visible: active
                        source: "qrc:/Kelwick/DevTools/NativeCharacterLabView.qml"
                        onLoaded: item.pageHeader = false
                    }
                }
            }
            RowLayout {
                visible: host.sheet !== "credentials" && host.sheet !== "webhook"
                Layout.fillWidth: true
                Layout.margins: BrannockSpace.page
                spacing: BrannockSpace.s
                Item { Layout.fillWidth: true }
                BrannockActionButton {
                    objectName: "native-settings-sheet-close"
                    text: host.tr("关闭")
                    enabled: settings.closeEnabled
                    onClicked: settings.closeSheet()
                }
            }
        }

        // "Discard unsaved changes?" over the sheet.
        Item {
            anchors.fill: parent
            visible: settings.discardOpen
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
            }
            Rectangle {
                anchors.fill: parent
                radius: panel.radius
                color: "#000000"
                opacity: 0.15
            }
            Rectangle {
                objectName: settings.discardOpen ? "native-settings-discard-dialog" : ""
                anchors.centerIn: parent
                width: Math.min(360, parent.width - 2 * BrannockSpace.l)
                height: dialog.implicitHeight + 2 * BrannockSpace.l
                color: BrannockTheme.surface
                radius: BrannockRadius.container
                border.color: BrannockTheme.border
                ColumnLayout {
                    id: dialog
                    anchors.fill: parent
                    anchors.margins: BrannockSpace.l
                    spacing: BrannockSpace.m
                    BrannockText {
                        Layout.fillWidth: true
                        role: "heading"
                        text: host.tr("放弃未保存的修改？")
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: BrannockSpace.s
                        Item { Layout.fillWidth: true }
                        BrannockActionButton {
                            objectName: "native-settings-keep-editing"
                            text: host.tr("继续编辑")
                            onClicked: settings.keepEditing()
                        }
                        BrannockActionButton {
                            objectName: "native-settings-discard"
                            destructive: true
                            text: host.tr("放弃修改")
                            enabled: settings.discardEnabled
                            onClicked: settings.discardChanges()
                        }
                    }
                }
            }
        }
    }
}
