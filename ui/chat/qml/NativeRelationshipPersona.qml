import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Chat

// The relationship style: its name over the grid of the four styles, with
// the axis words and a teal marker at the character's point. The grid is
// one element for assistive technologies, "性格" with the point in words.
ColumnLayout {
    id: persona
    property NativeRelationshipSheetState sheet
    readonly property real boxWidth: 210 - BrannockSpace.s
    spacing: BrannockSpace.m

    BrannockText {
        objectName: "native-relationship-style"
        role: "heading"
        text: persona.sheet ? persona.sheet.styleLabel : ""
    }
    RowLayout {
        objectName: "native-relationship-grid"
        spacing: BrannockSpace.s
        Accessible.role: Accessible.Graphic
        Accessible.name: (NativeLanguage.language, NativeLanguage.text("性格"))
        Accessible.description: persona.sheet ? persona.sheet.coordinates : ""

        ColumnLayout {
            id: verticalWords
            Layout.preferredHeight: 210
            Layout.alignment: Qt.AlignVCenter
            spacing: 0
            Accessible.ignored: true
            BrannockText {
                Layout.alignment: Qt.AlignRight
                role: "meta"
                text: (NativeLanguage.language, NativeLanguage.text("带刺"))
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: BrannockSpace.s }
            BrannockText {
                Layout.alignment: Qt.AlignRight
                role: "meta"
                text: (NativeLanguage.language, NativeLanguage.text("温柔"))
            }
        }
        Item {
            id: box
            objectName: "native-relationship-box"
            Layout.preferredWidth: persona.boxWidth
            Layout.preferredHeight: 210
            Accessible.ignored: true
            BrannockShape {
                anchors.fill: parent
                radius: BrannockRadius.container
                fillColor: BrannockTheme.surface
            }
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 1
                height: parent.height
                color: BrannockTheme.border
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: BrannockTheme.border
            }
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: BrannockSpace.m
                spacing: 0
                RowLayout {
                    Layout.fillWidth: true
                    BrannockText { role: "meta"; text: (NativeLanguage.language, NativeLanguage.text("relationshipStyle.cool-tsun")) }
                    Item { Layout.fillWidth: true }
                    BrannockText { role: "meta"; text: (NativeLanguage.language, NativeLanguage.text("relationshipStyle.boyish")) }
                }
                Item { Layout.fillHeight: true }
                RowLayout {
                    Layout.fillWidth: true
                    BrannockText { role: "meta"; text: (NativeLanguage.language, NativeLanguage.text("relationshipStyle.amaenbo")) }
                    Item { Layout.fillWidth: true }
                    BrannockText { role: "meta"; text: (NativeLanguage.language, NativeLanguage.text("relationshipStyle.inu-genki")) }
                }
            }
            Rectangle {
                objectName: "native-relationship-marker"
                width: 12
                height: 12
                radius: 6
                color: BrannockTheme.teal
                x: box.width * (persona.sheet ? persona.sheet.markerX : 0.5) - width / 2
                y: box.height * (persona.sheet ? persona.sheet.markerY : 0.5) - height / 2
            }
        }
    }
    RowLayout {
        Layout.fillWidth: false
        spacing: BrannockSpace.s
        Accessible.ignored: true
        // The grid's first column, empty: it sizes nothing of its own.
        Item { Layout.preferredWidth: verticalWords.width }
        RowLayout {
            Layout.fillWidth: false
            Layout.preferredWidth: persona.boxWidth
            BrannockText { role: "meta"; text: (NativeLanguage.language, NativeLanguage.text("等你开口")) }
            Item { Layout.fillWidth: true }
            BrannockText { role: "meta"; text: (NativeLanguage.language, NativeLanguage.text("主动找你")) }
        }
    }
}
