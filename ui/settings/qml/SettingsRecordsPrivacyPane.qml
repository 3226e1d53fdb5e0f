import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Settings

// The records and privacy pane: the former-profile replacement, the way
// back into onboarding, recording with the screen permission, AI
// organising and sharing, screenshots, memory, the excluded applications,
// the calendar, music and the advanced intervals. Every control shows what
// the store holds and asks for a change; nothing is kept here.
SettingsPaneScaffold {
    id: pane
    readonly property var values: paneState.view
    function tr(key) { return (NativeLanguage.language, NativeLanguage.text(key)) }

    title: tr("记录与隐私")
    status: values.status || ""
    statusColor: values.statusColor || BrannockTheme.secondary

    NativeRecordsPaneState {
        id: paneState
        host: settings
    }

    NativeLegacyProfileReplacement {
        values: pane.values
        records: paneState
    }

    BrannockCard {
        objectName: "native-settings-onboarding"
        visible: pane.values.onboardingRow === true
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: BrannockSpace.s
            Layout.rightMargin: BrannockSpace.s
            spacing: BrannockSpace.m
            BrannockText {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignVCenter
                wrapMode: Text.Wrap
                text: pane.tr("尚未完成入住")
            }
            BrannockActionButton {
                objectName: "native-settings-complete-onboarding"
                size: "small"
                text: pane.tr("完成入住引导")
                onClicked: paneState.requestOnboarding()
            }
        }
    }

    // Recording: no header.
    ColumnLayout {
        Layout.fillWidth: true
        spacing: BrannockSpace.s
        BrannockCard {
            spacing: BrannockSpace.s
            SettingsToggleRow {
                rowId: "debug.activitySamplingEnabled"
                title: pane.tr("自动记录")
                checked: pane.values.recordingOn === true
                onToggled: (value) => paneState.setRecording(value)
            }
            SettingsFocusRow {
                rowId: "permissions"
                visible: pane.values.screenRow === true
                BrannockSettingsRow {
                    Layout.leftMargin: BrannockSpace.s
                    Layout.rightMargin: BrannockSpace.s
                    title: pane.tr("屏幕录制")
                    BrannockText {
                        color: BrannockTheme.warning
                        text: pane.tr("未允许")
                    }
                    BrannockActionButton {
                        objectName: "native-settings-screen-permission"
                        size: "small"
                        text: pane.tr("设置…")
                        onClicked: paneState.openScreenPermission()
                    }
                }
            }
        }
        SettingsFooter {
            text: pane.tr("记录也包括前台应用名和窗口标题。标题里可能有文件名、网页标题或聊天对象的名字，上传前会先在这台电脑上清理：网址只留域名，路径只留文件名，长串数字会遮掉。")
        }
    }

    BrannockSettingsGroup {
        title: pane.tr("整理与分享")
        SettingsToggleRow {
            rowId: "debug.activitySemanticAnalysisEnabled"
            title: pane.tr("AI 整理活动")
            checked: pane.values.analysisOn !== false
            onToggled: (value) => paneState.setAnalysis(value)
        }
        SettingsFocusRow {
            rowId: "sharing"
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                title: pane.tr("AI 数据分享")
                BrannockText {
                    objectName: "native-settings-sharing-state"
                    color: pane.values.sharingAllowed === true ? BrannockTheme.teal : BrannockTheme.warning
                    text: pane.values.sharingAllowed === true ? pane.tr("已允许") : pane.tr("未允许")
                }
                BrannockActionButton {
                    objectName: "native-settings-sharing-manage"
                    size: "small"
                    text: pane.tr("管理…")
                    onClicked: paneState.manageSharing()
                }
            }
        }
        SettingsFocusRow {
            rowId: "activityAnalysis.summary"
            visible: pane.values.analysisModelRow === true
            BrannockSettingsRow {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                title: pane.tr("整理用的模型")
                BrannockText {
                    objectName: "native-settings-analysis-model"
                    Layout.maximumWidth: 220
                    horizontalAlignment: Text.AlignRight
                    wrapMode: Text.Wrap
                    text: pane.values.analysisModelSummary || ""
                }
                BrannockActionButton {
                    objectName: "native-settings-analysis-model-change"
                    size: "small"
                    text: pane.tr("更改")
                    onClicked: paneState.changeAnalysisModel()
                }
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: BrannockSpace.s
        BrannockSettingsGroup {
            title: pane.tr("截图")
            SettingsFocusRow {
                rowId: "debug.activitySamplingArtifactMode"
                SettingsRadioGroup {
                    objectName: "native-settings-artifact-mode"
                    Layout.leftMargin: BrannockSpace.s
                    Layout.rightMargin: BrannockSpace.s
                    title: pane.tr("截图保存")
                    labelFont: BrannockType.body
                    options: pane.values.artifactModes || []
                    selection: pane.values.artifactMode
                    namePrefix: "native-settings-artifact-mode-"
                    onPicked: (value) => paneState.setArtifactMode(value)
                }
            }
            SettingsFocusRow {
                rowId: "debug.activitySamplingArtifactRetentionDays"
                visible: pane.values.retentionShown === true
                BrannockSettingsRow {
                    Layout.leftMargin: BrannockSpace.s
                    Layout.rightMargin: BrannockSpace.s
                    title: pane.tr("能往回核对多久")
                    BrannockValuePicker {
                        objectName: "native-settings-retention"
                        title: pane.tr("能往回核对多久")
                        options: pane.values.retentions || []
                        selection: pane.values.retention
                        onPicked: (value) => {
                            selection = Qt.binding(() => pane.values.retention)
                            paneState.setRetention(value)
                        }
                    }
                }
            }
        }
        SettingsFooter {
            text: pane.tr("过了这个期限，截图和原始证据会清理掉；活动记录和回顾一直保留。")
        }
    }

    // Shown only while the backend can clear memory; hidden and shown
    // again, the section starts afresh.
    SettingsFocusRow {
        rowId: "remembered"
        visible: pane.values.memoryShown === true
        Loader {
            Layout.fillWidth: true
            active: pane.values.memoryShown === true
            sourceComponent: SettingsMemorySection {}
        }
    }

    NativeCapturePrivacySettings {
        values: pane.values
        records: paneState
    }

    Loader {
        Layout.fillWidth: true
        active: pane.values.calendarShown === true
        visible: active
        sourceComponent: NativeCalendarSettings {
            values: pane.values
            records: paneState
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: BrannockSpace.s
        BrannockSettingsGroup {
            title: pane.tr("音乐")
            SettingsToggleRow {
                rowId: "musicListeningEnabled"
                enabled: pane.values.musicEnabled === true
                title: pane.tr("让她知道我在听什么")
                checked: pane.values.musicOn === true
                onToggled: (value) => paneState.setMusic(value)
            }
        }
        SettingsFooter {
            text: pane.tr("只认 Apple Music 和 Spotify 的歌名和歌手。一首歌听满一分钟她才知道，两小时后就忘掉。")
        }
    }

    BrannockSettingsGroup {
        objectName: "native-settings-records-advanced"
        visible: pane.values.advancedShown === true
        title: pane.tr("高级")
        SettingsFocusRow {
            rowId: "debug.activitySamplingIntervalSeconds"
            SettingsRadioGroup {
                objectName: "native-settings-sampling-interval"
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                enabled: pane.values.samplingIntervalEnabled === true
                title: pane.tr("多久看一次屏幕")
                labelFont: BrannockType.body
                options: pane.values.samplingIntervals || []
                selection: pane.values.samplingInterval
                namePrefix: "native-settings-sampling-interval-"
                onPicked: (value) => paneState.setSamplingInterval(value)
            }
        }
        SettingsFocusRow {
            rowId: "debug.activityAutoOrganizeIntervalMinutes"
            SettingsOrganizingIntervalMenu {
                Layout.leftMargin: BrannockSpace.s
                Layout.rightMargin: BrannockSpace.s
                enabled: pane.values.organizingIntervalEnabled === true
            }
        }
    }
}
