import QtQuick
import Kelwick.Design
import Kelwick.Home

// One correction receipt on the paper colour, as a conversation shows it.
Rectangle {
    color: BrannockTheme.paper
    NativeCorrectionReceipt {
        x: BrannockSpace.page
        y: BrannockSpace.page
        width: parent.width - 2 * BrannockSpace.page
        correction: receiptCorrection
    }
}
