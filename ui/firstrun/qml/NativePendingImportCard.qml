import QtQuick; import QtQuick.Layouts; ColumnLayout { property QtObject connection: null }
