import QtQuick
import QtQuick.Layouts
import Kelwick.Design
import Kelwick.Settings

// The routes sheet's content: "Assign models by task" over one row per
// routing task, in task order. The drafts live as long as the sheet; the
// rows report their unsaved and saving states to the sheet's Close and
// Escape.
SettingsPaneScaffold {
    id: pane
    objectName: "native-model-routing"
    property NativeModelRouting routing: NativeModelRouting { host: settings }
    title: pane.routing.state.title || ""

    BrannockCard {
        spacing: BrannockSpace.xs
        Repeater {
            model: pane.routing.ids
            delegate: SettingsModelRouteRow {
                required property string modelData
                taskId: modelData
                routing: pane.routing
            }
        }
    }
}
