import QtQuick; import QtQuick.Templates as T; T.Dialog { property string message; property string confirmTitle; property bool destructive: false; modal: true }
