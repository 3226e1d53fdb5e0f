import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// The seven surfaces: cards plain and continuous, a section, a page
// header, an empty state, notices, a loading row and the speech bubble.
Item {
    width: 760
    height: 620
    function t(zh, en, ja) {
        return NativeLanguage.language === "en-US" ? en : NativeLanguage.language === "ja-JP" ? ja : zh
    }

    RowLayout {
        x: 24
        y: 24
        width: parent.width - 48
        spacing: BrannockSpace.xl
        ColumnLayout {
            Layout.preferredWidth: 340
            Layout.alignment: Qt.AlignTop
            spacing: BrannockSpace.l
            BrannockPageHeader {
                title: t("设置", "Settings", "設定")
                subtitle: t("这些选项只影响这台电脑上的布兰诺克。", "These options change Brannock on this computer only.",
                            "これらの設定はこのコンピュータのブラノックだけに適用されます。")
            }
            BrannockCard {
                spacing: BrannockSpace.s
                BrannockText {
                    text: t("普通卡片", "A plain card", "通常のカード")
                    Item { objectName: "probe=surface"; x: -8; y: -8; width: 1; height: 1 }
                }
                BrannockText { role: "meta"; text: t("16 点内边距，12 点圆角和边框", "16-point margin, 12-point corners and a border", "16 ポイントの余白、12 ポイントの角と枠線") }
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: continuousCard.implicitHeight + 24
                BrannockSurfaces.continuous: true
                BrannockCard {
                    id: continuousCard
                    width: parent.width
                    spacing: BrannockSpace.s
                    BrannockText { text: t("连续表面中的卡片", "A card on a continuous surface", "連続した面の上のカード") }
                    BrannockText { role: "meta"; text: t("无内边距，下方 12 点处有一条细线", "No margin; a hairline 12 points below", "余白なし、12 ポイント下に細線") }
                }
            }
            BrannockSection {
                title: t("今日", "Today", "今日")
                detail: "42"
                trailing: t("全部", "All", "すべて")
                trailingAction: function() {}
                BrannockText { text: t("章节内容", "Section content", "セクションの内容") }
            }
            BrannockSection {
                title: t("本周", "This week", "今週")
                trailing: "7 / 12"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: BrannockSpace.l
            BrannockEmpty {
                icon: "tray"
                title: t("还没有记录", "Nothing recorded yet", "まだ記録がありません")
                detail: t("开始工作后，这里会显示你的活动。", "Your activity shows here once you start working.",
                          "作業を始めると、ここにアクティビティが表示されます。")
            }
            BrannockNotice {
                text: t("连接成功后会自动同步。", "It syncs by itself once connected.", "接続されると自動で同期します。")
            }
            BrannockNotice {
                isError: true
                text: t("无法连接到服务。请检查网络后重试，这段较长的说明会换行显示，图标保持在顶部。",
                        "The service cannot be reached. Check the network and try again; this longer text wraps and the icon stays at the top.",
                        "サービスに接続できません。ネットワークを確認してもう一度お試しください。長い文は折り返され、アイコンは上に残ります。")
            }
            BrannockLoading {
                text: t("正在加载…", "Loading…", "読み込み中…")
            }
            Item {
                Layout.fillWidth: true
                implicitHeight: 96
                NativeSpeechBubbleBackground {
                    anchors.fill: parent
                }
                Text {
                    anchors.fill: parent
                    anchors.margins: BrannockSpace.l
                    text: t("今天也一起加油吧！", "Let's keep going today!", "今日も一緒にがんばろう！")
                    font: BrannockType.body
                    color: BrannockTheme.bubbleInk
                    wrapMode: Text.Wrap
                }
                Item {
                    objectName: "probe=bubbleFillTop"
                    x: parent.width - 20
                    y: 2
                    width: 1
                    height: 1
                }
            }
        }
    }
}
