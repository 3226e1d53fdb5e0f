import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelwick.Design
import Kelwick.FirstRun

// The sign-in card to the maker's hosted service: the e-mail and code
// fields, or on a Steam edition one button. In the first-run shape it is a
// whole page in the first-run frame; in the plain shape a bare column for
// the connection page and the settings. `signIn` is the card's
// NativeOfficialSignInState, which decides everything shown here.
Loader {
    id: root
    property QtObject signIn
    property bool plain: false

    function tr(key) { return signIn ? (signIn.language, signIn.text(key)) : "" }

    sourceComponent: plain ? plainShape : firstRunShape

    // The card takes the account's address each time it comes on screen.
    property QtObject shown: null
    function show() {
        if (shown === signIn) return
        if (shown) shown.disappear()
        shown = signIn
        if (shown) shown.appear()
    }
    Component.onCompleted: show()
    onSignInChanged: show()
    Component.onDestruction: if (shown) shown.disappear()

    // The address and code fields. Each shows the model's text and hands
    // every edit to it; a prefill or an emptied code reaches the field.
    Component {
        id: fields
        ColumnLayout {
            spacing: BrannockSpace.m
            BrannockInputField {
                id: emailField
                objectName: "sign-in-email"
                Layout.fillWidth: true
                placeholderText: root.tr("邮箱地址")
                Accessible.name: placeholderText
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                text: root.signIn ? root.signIn.email : ""
                onTextEdited: root.signIn.setEmail(text)
                onAccepted: root.signIn.pressSubmit()
            }
            BrannockInputField {
                id: codeField
                objectName: "sign-in-code"
                visible: root.signIn ? root.signIn.showsCode : false
                Layout.fillWidth: true
                placeholderText: root.tr("邮箱里的验证码")
                Accessible.name: placeholderText
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                text: root.signIn ? root.signIn.otp : ""
                onTextEdited: root.signIn.setOtp(text)
                onAccepted: root.signIn.pressSubmit()
            }
        }
    }

    Component {
        id: firstRunShape
        NativeFirstRunFrame {
            id: frame
            objectName: "native-first-run-sign-in-page"
            pose: "account"
            speech: root.signIn ? root.signIn.speech : []
            hasCard: root.signIn ? root.signIn.hasCard : false
            error: root.signIn && root.signIn.hasError ? root.signIn.errorLine : undefined
            busy: root.signIn ? root.signIn.busy : false
            onRetry: root.signIn.pressSubmit()

            BrannockCard {
                visible: frame.hasCard
                spacing: BrannockSpace.m
                enabled: !frame.busy
                Loader {
                    Layout.fillWidth: true
                    sourceComponent: fields
                }
            }

            actions: [
                BrannockActionButton {
                    id: primary
                    objectName: "native-first-run-sign-in"
                    Layout.fillWidth: true
                    prominent: true
                    size: "regular"
                    enabled: root.signIn ? root.signIn.primaryEnabled : false
                    text: root.signIn ? root.signIn.title : ""
                    contentItem: Item {
                        implicitWidth: primaryRow.implicitWidth
                        implicitHeight: primaryRow.implicitHeight
                        Row {
                            id: primaryRow
                            anchors.centerIn: parent
                            spacing: 8
                            BrannockSymbol {
                                id: progressSymbol
                                objectName: "native-first-run-sign-in-progress"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: root.signIn ? root.signIn.primaryShowsProgress : false
                                name: "progress"
                                size: 14
                                color: BrannockRules.actionLabel(primary.enabled, false, true)
                                RotationAnimation on rotation {
                                    from: 0
                                    to: 360
                                    duration: 1000
                                    loops: Animation.Infinite
                                    running: progressSymbol.visible && !frame.reduceMotion
                                }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: primary.text
                                font: primary.font
                                color: BrannockRules.actionLabel(primary.enabled, false, true)
                                textFormat: Text.PlainText
                            }
                        }
                    }
                    onClicked: root.signIn.pressSubmit()
                },
                Text {
                    objectName: "native-first-run-steam-note"
                    visible: root.signIn ? root.signIn.steamForm : false
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: root.tr("登录后我自己接好，不用你再点什么。")
                    font: frame.font(11)
                    color: BrannockTheme.secondary
                    textFormat: Text.PlainText
                },
                BrannockQuietButton {
                    id: legacyLink
                    objectName: "native-first-run-legacy-link"
                    readonly property bool chosen: root.signIn ? root.signIn.wantsImport : false
                    visible: root.signIn ? root.signIn.showsLegacyLink : false
                    Layout.alignment: Qt.AlignHCenter
                    enabled: root.signIn ? !root.signIn.busy : false
                    text: root.tr("我有 1.3.5 的资料")
                    font: frame.font(13, chosen)
                    Accessible.selected: chosen
                    contentItem: Text {
                        text: legacyLink.text
                        font: legacyLink.font
                        color: legacyLink.chosen ? BrannockTheme.action : BrannockTheme.secondary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                    }
                    onClicked: root.signIn.requestImport()
                }
            ]
        }
    }

    Component {
        id: plainShape
        ColumnLayout {
            spacing: BrannockSpace.m
            readonly property bool signedIn: root.signIn ? root.signIn.signedIn : false
            BrannockText {
                objectName: "sign-in-account"
                visible: parent.signedIn
                Layout.fillWidth: true
                text: root.signIn ? root.signIn.signedInText : ""
            }
            BrannockActionButton {
                objectName: "sign-in-connect"
                visible: parent.signedIn
                prominent: true
                size: "regular"
                enabled: root.signIn ? root.signIn.connectEnabled : false
                text: root.tr("连接官方 Cloud")
                onClicked: root.signIn.pressConnect()
            }
            Loader {
                visible: !parent.signedIn && !!root.signIn && !root.signIn.steamForm
                active: visible
                Layout.fillWidth: true
                sourceComponent: fields
            }
            BrannockActionButton {
                objectName: "sign-in-submit"
                visible: !parent.signedIn
                prominent: root.signIn ? root.signIn.plainButtonProminent : false
                size: "regular"
                enabled: root.signIn ? root.signIn.plainButtonEnabled : false
                text: root.signIn ? root.signIn.title : ""
                onClicked: root.signIn.pressSubmit()
            }
        }
    }
}
