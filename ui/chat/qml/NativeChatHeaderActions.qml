import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Chat

// The relationship chip (bond bar and summary) and the search button.
RowLayout {
    id: actions
    property NativeChatPageState page
    property bool compact: false
    spacing: compact ? 0 : BrannockSpace.s

    BrannockQuietButton {
        id: chip
        objectName: "native-relationship-open"
        Accessible.name: (NativeLanguage.language, NativeLanguage.text("关系"))
        leftPadding: BrannockSpace.m
        rightPadding: BrannockSpace.m
        topPadding: BrannockSpace.s
        bottomPadding: BrannockSpace.s
        onClicked: actions.page.openRelationship()
        contentItem: RowLayout {
            spacing: BrannockSpace.s
            NativeBondBar {
                objectName: "native-chat-bond-bar"
                Layout.preferredWidth: actions.compact ? 40 : 68
                Layout.preferredHeight: 5
                fill: actions.page.bondFill
            }
            BrannockText {
                objectName: "native-chat-bond-summary"
                role: "meta"
                color: BrannockTheme.ink
                text: actions.compact ? actions.page.compactSummary : actions.page.wideSummary
            }
            BrannockSymbol {
                name: "chevron.right"
                size: 11
                color: BrannockTheme.secondary
                Accessible.ignored: true
            }
        }
        background: BrannockShape {
            capsule: true
            fillColor: BrannockRules.quietFill(chip.enabled, chip.down, chip.hovering)
            strokeWidth: 1
            strokeColor: BrannockTheme.controlBorder
        }
    }
    BrannockQuietButton {
        objectName: "native-chat-search"
        Accessible.name: (NativeLanguage.language, NativeLanguage.text("搜索消息"))
        implicitWidth: 44
        implicitHeight: 44
        onClicked: actions.page.openSearch()
        contentItem: Item {
            // A magnifying glass: a ring and its handle.
            Rectangle {
                x: 14
                y: 13
                width: 13
                height: 13
                radius: 6.5
                color: "transparent"
                border.width: 1.6
                border.color: BrannockTheme.ink
            }
            Rectangle {
                x: 26
                y: 24
                width: 7
                height: 1.8
                radius: 0.9
                rotation: 45
                transformOrigin: Item.Left
                color: BrannockTheme.ink
            }
        }
    }
}
