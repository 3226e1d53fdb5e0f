import QtQuick; import QtQuick.Layouts; ColumnLayout { property QtObject signIn: null; property bool plain: false }
