import QtQuick
import QtQuick.Layouts
import Kelwick.Design

// How the character should address the user: one field over the page's
// `address`. The page's model cleans what is typed (no control, format or
// separator characters, at most 80 UTF-16 units); the field shows what it
// keeps at once, so a pasted line break is gone before the next key.
BrannockInputField {
    id: field
    objectName: "native-address-text"
    property QtObject page
    Layout.fillWidth: true
    placeholderText: ""
    Accessible.name: page ? (page.host.language, page.host.text("想让我怎么称呼你呢？")) : ""

    function sync() {
        if (!page || text === page.address) return
        const cursor = Math.min(cursorPosition, page.address.length)
        text = page.address
        cursorPosition = cursor
    }
    Component.onCompleted: sync()
    onTextEdited: {
        page.setAddress(text)
        sync()
    }
    onAccepted: page.submitAbout()
    Connections {
        target: field.page
        function onChanged() { field.sync() }
    }
}
