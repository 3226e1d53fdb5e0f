import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// Settings groups with rows, switch rows in their states and sliders.
Item {
    width: 620
    height: 720
    function t(zh, en, ja) {
        return NativeLanguage.language === "en-US" ? en : NativeLanguage.language === "ja-JP" ? ja : zh
    }
    ColumnLayout {
        x: 24
        y: 24
        width: parent.width - 48
        spacing: BrannockSpace.xl
        BrannockSettingsGroup {
            title: t("通用", "General", "一般")
            BrannockSettingsRow {
                title: t("界面语言", "Interface language", "表示言語")
                BrannockValuePicker {
                    title: t("界面语言", "Interface language", "表示言語")
                    selection: "zh-CN"
                    options: [{ value: "zh-CN", label: "简体中文" }, { value: "en-US", label: "English" },
                              { value: "ja-JP", label: "日本語" }]
                }
            }
            BrannockSettingsRow {
                title: t("导出资料", "Export the profile", "プロファイルを書き出す")
                detail: t("把后端保存的全部记录写入你选择的文件夹。这一行的说明较长，会换到下一行。",
                          "Writes every record the backend keeps into a folder you choose. This detail is long and wraps onto another line.",
                          "バックエンドが保存しているすべての記録を選んだフォルダに書き出します。この説明は長いので折り返されます。")
                BrannockActionButton { size: "small"; text: t("导出…", "Export…", "書き出す…") }
            }
            BrannockSettingsToggle {
                title: t("开机时启动", "Start at login", "ログイン時に起動")
                checked: true
            }
            BrannockSettingsToggle {
                objectName: "toggleHover@hover"
                title: t("显示说话气泡", "Show speech bubbles", "吹き出しを表示")
                detail: t("角色说话时在桌面上显示文字。", "Shows the character's words on the desktop.", "キャラクターの言葉をデスクトップに表示します。")
            }
            BrannockSettingsToggle {
                objectName: "toggleFocus@focus"
                title: t("减少打扰", "Fewer interruptions", "通知を減らす")
                checked: true
            }
            BrannockSettingsToggle {
                enabled: false
                title: t("语音（不可用）", "Voice (unavailable)", "音声（利用不可）")
                checked: true
            }
        }
        BrannockSettingsGroup {
            title: t("语音", "Speech", "音声")
            BrannockSettingsRow {
                title: t("语速", "Rate", "速度")
                BrannockSlider { from: 0; to: 1; step: 0.05; value: 0.5 }
            }
            BrannockSettingsRow {
                title: t("音量", "Volume", "音量")
                BrannockSlider { objectName: "slider@focus"; from: 0; to: 200; value: 150 }
            }
            BrannockSettingsRow {
                title: t("音高（停用）", "Pitch (disabled)", "ピッチ（無効）")
                BrannockSlider { enabled: false; from: 0; to: 1; value: 0.3 }
            }
        }
    }
}
