import QtQuick
import Kelwick.Design

// A value picker whose selection is no option, opened: the selection is
// the marked first item above the options.
Item {
    width: 360
    height: 260
    function t(zh, en, ja) {
        return NativeLanguage.language === "en-US" ? en : NativeLanguage.language === "ja-JP" ? ja : zh
    }
    BrannockValuePicker {
        objectName: "picker@open"
        x: 24
        y: 24
        title: t("模型", "Model", "モデル")
        selection: "custom-model"
        options: [{ value: "fast", label: t("快速", "Fast", "高速") }, { value: "careful", label: t("细致", "Careful", "丁寧") }]
    }
}
