import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design

// The devices section of the account pane: every device authorised on the
// account, this computer first with its badge, each with its status, its
// revoke button and its details; "Load more" while pages remain, "Add
// Device…" for the pairing sheet, and a footer that warns when the list
// cannot be read. Labels are the backend's and are shown as plain text.
SettingsFocusRow {
    id: section
    objectName: "native-companion-settings"
    rowId: "devices"
    readonly property var s: companionDevices.state
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    Component.onCompleted: companionDevices.setAppeared(true)
    Component.onDestruction: companionDevices.setAppeared(false)

    SettingsFocusRow {
        rowId: "deviceDetails"
        ColumnLayout {
            Layout.fillWidth: true
            spacing: BrannockSpace.m

            BrannockText {
                Layout.leftMargin: BrannockSpace.xs
                role: "label"
                text: section.tr("设备")
            }

            BrannockCard {
                spacing: BrannockSpace.s

                BrannockEmpty {
                    objectName: "native-companion-empty"
                    visible: section.s.showsEmpty
                    icon: "desktopcomputer"
                    title: section.tr("还没有连接其他设备。")
                    detail: ""
                }

                Repeater {
                    model: section.s.rows
                    delegate: RowLayout {
                        id: row
                        required property var modelData
                        objectName: "native-companion-device-" + modelData.id
                        Layout.fillWidth: true
                        Layout.leftMargin: BrannockSpace.s
                        Layout.minimumHeight: 44
                        spacing: BrannockSpace.m

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: BrannockSpace.xs
                            BrannockText {
                                objectName: "native-companion-device-label-" + row.modelData.id
                                Layout.fillWidth: true
                                role: "body"
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                text: row.modelData.label
                            }
                            BrannockText {
                                objectName: "native-companion-device-detail-" + row.modelData.id
                                Layout.fillWidth: true
                                role: "meta"
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                text: row.modelData.detail
                            }
                        }
                        BrannockText {
                            objectName: "native-companion-device-badge"
                            visible: row.modelData.current
                            role: "meta"
                            color: BrannockTheme.teal
                            text: row.modelData.badge
                        }
                        BrannockActionButton {
                            objectName: "native-companion-revoke-" + row.modelData.id
                            visible: !row.modelData.revoked
                            prominent: false
                            destructive: true
                            size: "small"
                            enabled: !section.s.busy
                            text: section.tr("撤销授权")
                            onClicked: companionDevices.selectRevoke(row.modelData.id)
                        }
                        BrannockQuietButton {
                            id: info
                            objectName: "native-companion-info-" + row.modelData.id
                            Layout.preferredWidth: 44
                            Layout.preferredHeight: 44
                            Accessible.name: section.tr("设备详情")
                            contentItem: Item {
                                BrannockSymbol {
                                    anchors.centerIn: parent
                                    name: "info.circle"
                                    size: 14
                                    color: BrannockTheme.secondary
                                }
                            }
                            onClicked: companionDevices.showDetails(row.modelData.id)

                            DeviceDetailsPopover {
                                shown: section.s.detailDeviceID === row.modelData.id
                                shortId: row.modelData.shortId
                                expiry: row.modelData.expiry
                            }
                        }
                    }
                }

                SettingsFocusRow {
                    rowId: "moreDevices"
                    visible: section.s.hasMore
                    BrannockActionButton {
                        objectName: "native-companion-load-more"
                        prominent: false
                        size: "small"
                        enabled: !section.s.busy
                        text: section.tr("加载更多")
                        onClicked: companionDevices.loadMore()
                    }
                }

                SettingsFocusRow {
                    rowId: "addDevice"
                    RowLayout {
                        Layout.fillWidth: true
                        Item { Layout.fillWidth: true }
                        BrannockActionButton {
                            objectName: "native-companion-add"
                            prominent: false
                            size: "small"
                            enabled: section.s.addEnabled
                            text: section.tr("添加设备…")
                            onClicked: companionDevices.setPairingPresented(true)
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: BrannockSpace.xs
                spacing: BrannockSpace.xs
                BrannockText {
                    Layout.fillWidth: true
                    role: "meta"
                    wrapMode: Text.Wrap
                    text: section.tr("每台设备需单独授权。")
                }
                BrannockText {
                    objectName: "native-companion-warning"
                    Layout.fillWidth: true
                    visible: section.s.footerWarning !== ""
                    role: "meta"
                    color: BrannockTheme.warning
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: section.s.footerWarning
                }
            }
        }
    }

    // The revocation question, over the window.
    T.Dialog {
        id: revoke
        objectName: "native-companion-revoke-dialog"
        parent: T.Overlay.overlay
        modal: true
        focus: true
        closePolicy: T.Popup.CloseOnEscape
        x: parent ? Math.round((parent.width - width) / 2) : 0
        y: parent ? Math.round((parent.height - height) / 2) : 0
        width: parent ? Math.min(380, parent.width - 2 * BrannockSpace.l) : 380
        padding: BrannockSpace.l
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        visible: section.s.revokeOpen
        onClosed: companionDevices.dismissRevoke()

        T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
        background: BrannockShape {
            radius: BrannockRadius.container
            fillColor: BrannockTheme.surface
            strokeWidth: 1
            strokeColor: BrannockTheme.border
        }
        contentItem: ColumnLayout {
            spacing: BrannockSpace.m
            BrannockText {
                objectName: "native-companion-revoke-title"
                Layout.fillWidth: true
                role: "heading"
                wrapMode: Text.Wrap
                text: section.tr("撤销这台设备的授权？")
            }
            BrannockText {
                objectName: "native-companion-revoke-message"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: section.s.revokeLabel + "\n" + section.tr("这台设备将停止向服务发送新请求；其他设备的授权不受影响。")
            }
            Flow {
                Layout.fillWidth: true
                Layout.topMargin: BrannockSpace.s
                layoutDirection: Qt.RightToLeft
                spacing: BrannockSpace.s
                BrannockActionButton {
                    objectName: "native-companion-revoke-confirm"
                    destructive: true
                    size: "regular"
                    text: section.tr("撤销授权")
                    onClicked: companionDevices.confirmRevoke()
                }
                BrannockActionButton {
                    objectName: "native-companion-revoke-cancel"
                    size: "regular"
                    text: section.tr("取消")
                    onClicked: companionDevices.dismissRevoke()
                }
            }
        }
    }

    NativeDevicePairingSheet {}
}
