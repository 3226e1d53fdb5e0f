import QtQuick
import Kelwick.Design

// The frame of every page the workbench keeps: the page host tells it
// whether it is exposed to accessibility; hidden pages are not.
Rectangle {
    property bool pageAccessible: true
    color: BrannockTheme.paper
    Accessible.ignored: !pageAccessible
}
