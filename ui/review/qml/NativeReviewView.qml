import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Review

// The review window's page: the header with the previous and next period
// buttons, the title and the Day/Week control; the loading row while the
// page has nothing cached; the failure notice with Retry; and the page's
// content. Everything it shows comes from `reviewView`.
Rectangle {
    id: root
    color: BrannockTheme.paper

    ColumnLayout {
        objectName: "native-review-window"
        anchors.fill: parent
        anchors.margins: BrannockSpace.page
        spacing: BrannockSpace.xl

        RowLayout {
            Layout.fillWidth: true
            spacing: BrannockSpace.l

            RowLayout {
                Layout.alignment: Qt.AlignTop
                spacing: BrannockSpace.s

                BrannockQuietButton {
                    objectName: "native-review-previous"
                    Layout.alignment: Qt.AlignVCenter
                    text: (NativeLanguage.language, NativeLanguage.text("上一期"))
                    Accessible.name: text
                    contentItem: Item {
                        implicitWidth: 14
                        implicitHeight: 14
                        BrannockSymbol {
                            anchors.centerIn: parent
                            name: "chevron.right"
                            rotation: 180
                            size: 14
                            color: BrannockTheme.ink
                        }
                    }
                    onClicked: reviewView.turn(-1)
                }
                ColumnLayout {
                    Layout.alignment: Qt.AlignVCenter
                    spacing: BrannockSpace.xs
                    BrannockText {
                        objectName: "native-review-title"
                        role: "title"
                        text: reviewView.title
                    }
                    BrannockText {
                        objectName: "native-review-subtitle"
                        role: "meta"
                        visible: reviewView.subtitle !== ""
                        text: reviewView.subtitle
                    }
                }
                BrannockQuietButton {
                    id: next
                    objectName: "native-review-next"
                    Layout.alignment: Qt.AlignVCenter
                    enabled: reviewView.canGoForward
                    text: (NativeLanguage.language, NativeLanguage.text("下一期"))
                    Accessible.name: text
                    contentItem: Item {
                        implicitWidth: 14
                        implicitHeight: 14
                        BrannockSymbol {
                            anchors.centerIn: parent
                            name: "chevron.right"
                            size: 14
                            color: next.foreground
                        }
                    }
                    onClicked: reviewView.turn(1)
                }
            }
            BrannockSegmentedControl {
                Layout.alignment: Qt.AlignTop | Qt.AlignLeft
                Layout.preferredWidth: 144
                selection: reviewView.period
                options: (NativeLanguage.language, [
                    {id: "day", title: NativeLanguage.text("日")},
                    {id: "week", title: NativeLanguage.text("周")}
                ])
                label: (NativeLanguage.language, NativeLanguage.text("回顾"))
                identifierPrefix: "native-review-period"
                onPicked: id => reviewView.switchPeriod(id)
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: BrannockSpace.l
            }
        }

        BrannockLoading {
            objectName: "native-review-loading"
            visible: reviewView.showsLoadingRow
            text: (NativeLanguage.language, NativeLanguage.text("正在读取回顾…"))
        }

        ColumnLayout {
            visible: reviewView.failed
            Layout.fillWidth: true
            spacing: BrannockSpace.s
            BrannockNotice {
                objectName: "native-review-notice"
                text: "回顾读取失败"
                isError: true
            }
            BrannockActionButton {
                objectName: "native-review-retry"
                text: (NativeLanguage.language, NativeLanguage.text("重试"))
                onClicked: reviewView.retry()
            }
        }

        NativeReviewContent {
            visible: reviewView.hasContent
            Layout.fillWidth: true
            Layout.fillHeight: true
            content: reviewView.content
        }

        Item {
            visible: !reviewView.hasContent
            Layout.fillHeight: true
        }
    }
}
