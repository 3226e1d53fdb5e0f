import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// Value pickers, segmented controls, input fields and disclosure groups in
// their states.
Item {
    width: 760
    height: 560
    function t(zh, en, ja) {
        return NativeLanguage.language === "en-US" ? en : NativeLanguage.language === "ja-JP" ? ja : zh
    }
    readonly property var voices: [{ value: "warm", label: t("温暖", "Warm", "あたたかい") },
                                   { value: "calm", label: t("平静", "Calm", "おだやか") }]

    GridLayout {
        x: 24
        y: 24
        width: parent.width - 48
        columns: 4
        columnSpacing: BrannockSpace.l
        rowSpacing: BrannockSpace.m

        BrannockText { role: "meta"; text: "picker" }
        BrannockValuePicker { title: t("声音", "Voice", "声"); selection: "warm"; options: voices }
        BrannockValuePicker { objectName: "picker@hover"; title: t("声音", "Voice", "声"); selection: "calm"; options: voices }
        BrannockValuePicker { enabled: false; title: t("声音", "Voice", "声"); selection: "warm"; options: voices }

        BrannockText { role: "meta"; text: "picker" }
        BrannockValuePicker { title: "size"; selection: "S"; options: [{ value: "S", label: "S" }] }
        BrannockValuePicker { title: t("声音", "Voice", "声"); selection: "legacy"; options: voices }
        Item { implicitWidth: 1; implicitHeight: 1 }

        BrannockText { role: "meta"; text: "segments" }
        BrannockSegmentedControl {
            Layout.columnSpan: 3
            label: t("时间段", "Period", "期間")
            identifierPrefix: "native-review-period"
            selection: "day"
            options: [{ id: "day", title: t("日", "Day", "日") }, { id: "week", title: t("周", "Week", "週") },
                      { id: "month", title: t("月", "Month", "月") }]
            Item { objectName: "probe=inset"; x: 2; y: parent.height / 2; width: 1; height: 1 }
        }
        BrannockText { role: "meta"; text: "segments" }
        BrannockSegmentedControl {
            Layout.columnSpan: 3
            label: t("时间段", "Period", "期間")
            selection: "none"
            options: [{ id: "day", title: t("日", "Day", "日") }, { id: "week", title: t("周", "Week", "週") },
                      { id: "month", title: t("月", "Month", "月") }]
        }

        BrannockText { role: "meta"; text: "input" }
        BrannockInputField { placeholderText: t("输入名称", "Enter a name", "名前を入力") }
        BrannockInputField { objectName: "input@focus"; text: t("布兰诺克", "Brannock", "ブラノック") }
        BrannockInputField { enabled: false; text: t("只读", "Read only", "読み取り専用") }

        BrannockText { role: "meta"; text: "disclosure" }
        BrannockDisclosure {
            Layout.columnSpan: 3
            Layout.fillWidth: true
            title: t("高级选项", "Advanced", "詳細設定")
        }
        BrannockText { role: "meta"; text: "disclosure" }
        BrannockDisclosure {
            objectName: "disclosure@click"
            Layout.columnSpan: 3
            Layout.fillWidth: true
            title: t("高级选项", "Advanced", "詳細設定")
            expanded: false
            content: BrannockText { text: t("展开后的内容", "The content once open", "開いたときの内容") }
        }
    }
}
