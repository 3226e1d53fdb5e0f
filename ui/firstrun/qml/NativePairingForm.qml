import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.FirstRun

// The pairing form: the pasted invitation (several lines, taking paste by
// keyboard and by the middle button), its notice or the host it would
// connect to, the store's refusal of the last request, and the values typed
// by hand under "手动填写". Every field hands what it holds to the
// connection; what shows beside them is decided there.
ColumnLayout {
    id: form
    property QtObject connection
    // The first run's form carries the hint; the connection page shows it itself.
    property bool firstRun: false
    function tr(key) { return connection && connection.host ? (connection.host.language, connection.host.text(key)) : key }
    Layout.fillWidth: true
    spacing: BrannockSpace.m

    // 3 to 6 lines high; a longer text scrolls inside.
    Item {
        Layout.fillWidth: true
        implicitHeight: Math.min(Math.max(invitationField.implicitHeight, 3 * lineHeight + padding),
                                 6 * lineHeight + padding)
        readonly property real lineHeight: metrics.height
        readonly property real padding: invitationField.topPadding + invitationField.bottomPadding
        FontMetrics {
            id: metrics
            font: BrannockType.body
        }
        BrannockShape {
            anchors.fill: parent
            radius: BrannockRadius.control
            fillColor: BrannockTheme.inset
        }
        Flickable {
            id: invitationScroll
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: invitationField.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            T.TextArea.flickable: T.TextArea {
                id: invitationField
                objectName: "native-backend-invitation"
                font: BrannockType.body
                color: BrannockTheme.ink
                placeholderText: form.tr("粘贴邀请")
                placeholderTextColor: BrannockTheme.secondary
                selectionColor: BrannockTheme.highlight
                selectedTextColor: BrannockTheme.ink
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                leftPadding: BrannockSpace.m
                rightPadding: BrannockSpace.m
                topPadding: BrannockSpace.s
                bottomPadding: BrannockSpace.s
                Accessible.name: form.tr("粘贴邀请")
                Text {
                    x: invitationField.leftPadding
                    y: invitationField.topPadding
                    width: invitationField.width - invitationField.leftPadding - invitationField.rightPadding
                    visible: !invitationField.length && !invitationField.preeditText
                    text: invitationField.placeholderText
                    font: invitationField.font
                    color: invitationField.placeholderTextColor
                    elide: Text.ElideRight
                }
                Component.onCompleted: if (form.connection) text = form.connection.invitation
                onTextChanged: if (form.connection) form.connection.setInvitation(text)
            }
        }
        BrannockInputBorder {
            anchors.fill: parent
            anchors.margins: -bleed
            focused: invitationField.activeFocus
        }
    }

    BrannockNotice {
        objectName: "native-backend-invitation-invalid"
        visible: form.connection !== null && form.connection.invitationInvalid
        isError: true
        text: "这不是有效的邀请"
    }
    BrannockNotice {
        objectName: "native-backend-pairing-rejection"
        visible: form.connection !== null && form.connection.rejectionLine !== ""
        isError: true
        text: form.connection ? form.connection.rejectionLine : ""
    }
    BrannockText {
        objectName: "native-backend-pairing-target"
        visible: text !== ""
        Layout.fillWidth: true
        role: "meta"
        wrapMode: Text.Wrap
        text: form.connection ? form.connection.targetLine : ""
    }

    BrannockDisclosure {
        objectName: "native-backend-manual"
        Layout.fillWidth: true
        title: form.tr("手动填写")
        content: ColumnLayout {
            spacing: BrannockSpace.s
            BrannockInputField {
                objectName: "native-backend-endpoint"
                Layout.fillWidth: true
                placeholderText: form.tr("服务地址")
                Accessible.name: placeholderText
                inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
                Component.onCompleted: text = form.connection.endpoint
                onTextEdited: form.connection.setEndpoint(text)
            }
            BrannockInputField {
                objectName: "native-backend-challenge"
                Layout.fillWidth: true
                placeholderText: form.tr("配对请求标识")
                Accessible.name: placeholderText
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                Component.onCompleted: text = form.connection.challengeId
                onTextEdited: form.connection.setChallengeId(text)
            }
            BrannockInputField {
                objectName: "native-backend-pairing-code"
                Layout.fillWidth: true
                placeholderText: form.tr("八位配对码")
                Accessible.name: placeholderText
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                Component.onCompleted: text = form.connection.code
                onTextEdited: form.connection.setCode(text)
            }
            BrannockInputField {
                Layout.fillWidth: true
                placeholderText: form.tr("设备名称")
                Accessible.name: placeholderText
                Component.onCompleted: text = form.connection.label
                onTextEdited: form.connection.setLabel(text)
            }
        }
    }

    BrannockText {
        visible: form.firstRun
        Layout.fillWidth: true
        role: "meta"
        wrapMode: Text.Wrap
        text: form.tr("邀请来自服务器上的 operator pair 命令，或已连接设备的「添加设备」。")
    }
}
