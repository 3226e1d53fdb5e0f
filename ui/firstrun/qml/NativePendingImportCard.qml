import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// An import that an interruption or a restart left unfinished: the store's
// notice, or the default line when it has none, over the migration's id,
// which the user can select and copy for support. `connection` is the
// connect step's object; both texts are decided there.
BrannockCard {
    id: card
    objectName: "native-backend-pending-import"
    property QtObject connection
    spacing: BrannockSpace.m

    BrannockText {
        objectName: "native-backend-pending-import-line"
        Layout.fillWidth: true
        role: "meta"
        wrapMode: Text.Wrap
        text: card.connection && card.connection.pendingImportLine !== undefined
              ? card.connection.pendingImportLine : ""
    }
    TextEdit {
        objectName: "native-backend-pending-import-id"
        Layout.fillWidth: true
        readOnly: true
        selectByMouse: true
        selectByKeyboard: true
        activeFocusOnPress: true
        wrapMode: TextEdit.WrapAnywhere
        textFormat: TextEdit.PlainText
        font: Qt.font({ family: "DejaVu Sans Mono", pixelSize: BrannockType.meta.pixelSize })
        color: BrannockTheme.secondary
        selectionColor: BrannockTheme.highlight
        selectedTextColor: BrannockTheme.ink
        text: card.connection && card.connection.pendingMigrationId !== undefined
              ? card.connection.pendingMigrationId : ""
    }
}
