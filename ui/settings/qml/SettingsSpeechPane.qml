import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The speech pane: how Brannock sounds, when it speaks of its own accord,
// and the push-to-talk key with the permissions voice input needs.
SettingsPaneScaffold {
    id: pane
    readonly property var values: settings.values
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    title: tr("声音与开口")

    BrannockSettingsGroup {
        title: pane.tr("声音")
        SettingsFocusRow {
            rowId: "ttsVolume"
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                title: pane.tr("音量")
                SettingsSlider {
                    objectName: "native-settings-volume-slider"
                    Layout.maximumWidth: 160
                    Layout.preferredWidth: 160
                    from: 0
                    to: 1
                    step: 0.05
                    stored: pane.values.volume
                    Accessible.name: pane.tr("语音音量")
                    onWritten: (v) => settings.setNumber("ttsVolume", v)
                }
                Text {
                    objectName: "native-settings-volume-text"
                    Layout.preferredWidth: 38
                    horizontalAlignment: Text.AlignRight
                    text: pane.values.volumeText
                    font: BrannockType.body
                    color: BrannockTheme.ink
                }
            }
        }
        SettingsFocusRow {
            rowId: "speechOutputMode"
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                title: pane.tr("输出方式")
                BrannockSegmentedControl {
                    id: output
                    label: pane.tr("输出方式")
                    identifierPrefix: "native-settings-output"
                    options: pane.values.outputChoices
                    selection: pane.values.outputMode
                    onPicked: (id) => {
                        selection = Qt.binding(() => pane.values.outputMode)
                        settings.setText("speechOutputMode", id)
                    }
                }
            }
        }
        SettingsFocusRow {
            rowId: "voice.preview"
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                BrannockActionButton {
                    objectName: "native-settings-voice-preview"
                    size: "small"
                    text: pane.values.previewLabel
                    onClicked: settings.preview()
                }
            }
        }
    }

    BrannockSettingsGroup {
        title: pane.tr("主动说话")
        SettingsToggleRow {
            rowId: "proactive.enabled"
            title: pane.values.proactiveLabel
            checked: pane.values.proactiveEnabled
            onToggled: (value) => settings.setNestedFlag("proactive", "enabled", value)
        }
        SettingsFocusRow {
            rowId: "proactive.interrupt"
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                title: pane.tr("打扰方式")
                BrannockSegmentedControl {
                    label: pane.tr("打扰方式")
                    identifierPrefix: "native-settings-interrupt"
                    options: pane.values.interruptChoices
                    selection: pane.values.interrupt
                    onPicked: (id) => {
                        selection = Qt.binding(() => pane.values.interrupt)
                        settings.setNestedText("proactive", "interrupt", id)
                    }
                }
            }
        }
        SettingsFocusRow {
            rowId: "proactive.silenceAfterUserMinutes"
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                title: pane.tr("你说完话后，她不主动开口")
                Text {
                    objectName: "native-settings-silence-text"
                    text: pane.values.silenceText
                    font: BrannockType.body
                    color: BrannockTheme.ink
                }
                // A stepper of whole minutes from 0 to 120.
                BrannockQuietButton {
                    objectName: "native-settings-silence-less"
                    text: "−"
                    enabled: pane.values.silence > 0
                    Accessible.name: pane.tr("你说完话后，她不主动开口")
                    Accessible.description: pane.values.silenceText
                    onClicked: settings.setNestedNumber("proactive", "silenceAfterUserMinutes",
                                                        Math.max(0, Math.min(120, pane.values.silence - 1)))
                }
                BrannockQuietButton {
                    objectName: "native-settings-silence-more"
                    text: "+"
                    enabled: pane.values.silence < 120
                    Accessible.name: pane.tr("你说完话后，她不主动开口")
                    Accessible.description: pane.values.silenceText
                    onClicked: settings.setNestedNumber("proactive", "silenceAfterUserMinutes",
                                                        Math.max(0, Math.min(120, pane.values.silence + 1)))
                }
            }
        }
        SettingsToggleRow {
            title: pane.tr("全屏、演示或通话时不开口")
            checked: pane.values.quietAutomatic
            onToggled: (value) => settings.setFlag("quietAutomaticEnabled", value)
        }
    }

    BrannockSettingsGroup {
        title: pane.tr("语音输入")
        SettingsToggleRow {
            visible: pane.values.globalHotkey
            rowId: "voiceHotkeyEnabled"
            title: pane.tr("全局语音快捷键")
            checked: pane.values.hotkeyEnabled
            onToggled: (value) => settings.setToggle(rowId, value)
        }
        SettingsFocusRow {
            visible: pane.values.globalHotkey
            rowId: "voiceHotkey"
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                title: pane.tr("快捷键")
                BrannockValuePicker {
                    objectName: "native-settings-hotkey"
                    title: pane.tr("快捷键")
                    options: pane.values.hotkeyChoices
                    selection: pane.values.hotkey
                    onPicked: (value) => {
                        selection = Qt.binding(() => pane.values.hotkey)
                        settings.setText("voiceHotkey", value)
                    }
                }
            }
        }
        SettingsPermissionRow {
            visible: pane.values.microphoneRow
            kind: "microphone"
            title: pane.tr("麦克风")
        }
        SettingsPermissionRow {
            visible: pane.values.accessibilityRow
            kind: "accessibility"
            title: pane.tr("辅助功能")
        }
    }
}
