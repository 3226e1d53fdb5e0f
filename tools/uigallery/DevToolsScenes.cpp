#include "tools/uigallery/DevToolsScenes.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <chrono>

#include "app/devtools/NativeCharacterLabModel.h"
#include "app/devtools/NativeDeveloperToolsModel.h"
#include "app/devtools/NativeLiveParameterModel.h"
#include "app/devtools/NativeLogViewModel.h"
#include "support/async/ManualExecutor.h"
#include "support/json/JSON.h"
#include "support/localization/NativeLanguage.h"
#include "tests/app/devtools/FakeDeveloperStore.h"
#include "ui/devtools/DevToolsEngine.h"
#include "ui/devtools/DevToolsObjects.h"

namespace kw {
namespace {

using namespace std::chrono_literals;
using Store = testing::FakeDeveloperStore;

void turn(ManualExecutor& executor) {
  for (int i = 0; i < 4; ++i) {
    executor.advance(50ms);
    for (int j = 0; j < 5; ++j) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

// The adapter a page's QML made, searched through objects and items.
template <class T>
T* adapter(QObject* in) {
  if (auto* found = qobject_cast<T*>(in)) return found;
  for (QObject* child : in->children()) {
    if (T* found = adapter<T>(child)) return found;
  }
  if (auto* item = qobject_cast<QQuickItem*>(in)) {
    for (QQuickItem* child : item->childItems()) {
      if (T* found = adapter<T>(child)) return found;
    }
  }
  return nullptr;
}

QQuickItem* named(QQuickItem* in, const QString& name) {
  if (in->objectName() == name && in->isVisible()) return in;
  for (QQuickItem* child : in->childItems()) {
    if (QQuickItem* found = named(child, name)) return found;
  }
  return nullptr;
}

// The demo profile: a bound backend, the character resting "content" with
// its relationship coordinates, the renderer's parameters and two notes.
void demo(Store& store) {
  store.status = "已连接";
  store.settingsDocument = parseJSON(R"({"aiProvider": "openai", "debug": {"activitySamplingMinTextDeltaRatio": 0.2}})");
  store.session = NativeDeveloperStore::Session{"http://127.0.0.1:8790/", {"activity", "chat", "diagnostics", "memory"}};
  store.snapshotDocument = parseJSON(R"({"character": {"state": {"currentMood": "content",
      "relationshipStyleX": -12, "relationshipStyleY": 18}}})");
  store.answers["app.info"] = [](const JSONValue::Object&) {
    return parseJSON(R"({"version": "1.4.0", "buildNumber": "88", "distribution": "direct",
        "releaseChannel": "stable", "shortCommitSha": "3f9c2ab"})");
  };
  store.answers["window.param.catalog"] = [](const JSONValue::Object&) {
    return parseJSON(R"({"parameters": [
        {"id": "ParamAngleX", "name": "Angle X", "minimum": -30, "maximum": 30, "defaultValue": 0, "value": 4.5, "held": false},
        {"id": "ParamEyeLOpen", "name": "Eye L Open", "minimum": 0, "maximum": 1, "defaultValue": 1, "value": 1, "held": true},
        {"id": "ParamMouthForm", "name": "Mouth Form", "minimum": -1, "maximum": 1, "defaultValue": 0, "value": 0.2, "held": false}]})");
  };
  store.answers["window.param.notes"] = [](const JSONValue::Object&) {
    return parseJSON(R"({"notes": [{"id": "ParamAngleX", "note": "Turns the head; reads well above 10.", "assessment": "useful"}]})");
  };
  store.answers["diagnostics.logs"] = [](const JSONValue::Object& params) {
    return JSONValue::object({{"level", params.at("level")}, {"correlationId", params.at("correlationId")},
                              {"client", parseJSON(R"({"entries": [{"event": "app.launch"}], "truncated": false})")},
                              {"backendIssue", JSONValue("backend_not_connected")}});
  };
  store.answers["logs.clear"] = [](const JSONValue::Object&) { return parseJSON(R"({"ok": true})"); };
  store.diagnostics = [](const std::string& level, const std::string& id) {
    return parseJSON(R"({"level": ")" + level + R"(", "correlationId": ")" + id + R"(",
      "client": {"entries": [
        {"event": "chat.send", "time": "09:30:12", "levelLabel": "info", "code": "ok", "operationId": "op-7f3a"},
        {"event": "activity.upload_failed", "time": "09:31:40", "levelLabel": "WARN", "code": "timeout",
         "requestId": "rq-19c2", "detail": {"route": "/v1/activity/batches", "attempt": 2, "retry": true}},
        {"event": "chat.reply", "time": "09:31:58", "levelLabel": "info", "code": "ok", "operationId": "op-7f3a"}],
        "truncated": true},
      "clientIssue": null,
      "backend": {"entries": [
        {"event": "chat.turn", "time": "09:30:13", "levelLabel": "info", "operationId": "op-7f3a"}], "truncated": false},
      "backendIssue": "backend_diagnostics_unavailable"})");
  };
}

void developer(const char* workspace, QObject& root, ManualExecutor& executor) {
  auto* window = adapter<QmlDeveloperWindow>(&root);
  if (!window) return;
  window->select(QString::fromLatin1(workspace));
  turn(executor);
  if (QLatin1String(workspace) == QLatin1String("live")) {
    if (auto* lab = adapter<QmlLiveParameters>(&root)) {
      lab->select(QStringLiteral("ParamAngleX"));
      lab->setValue(12.5);
      lab->setHold(true);
    }
  }
  if (QLatin1String(workspace) == QLatin1String("character")) window->applyCharacterPatch();
  turn(executor);
}

}  // namespace

const std::vector<DevToolsGalleryScene>& devToolsGalleryScenes() {
  static const std::vector<DevToolsGalleryScene> scenes = {
      {"developer-runtime", "diagnostics", demo, [](QObject& root, ManualExecutor& e) { developer("runtime", root, e); }},
      {"developer-activity", "diagnostics", demo, [](QObject& root, ManualExecutor& e) { developer("activity", root, e); }},
      {"developer-character", "diagnostics", demo, [](QObject& root, ManualExecutor& e) { developer("character", root, e); }},
      {"developer-trace", "diagnostics", demo, [](QObject& root, ManualExecutor& e) {
         if (auto* window = adapter<QmlDeveloperWindow>(&root)) window->setCorrelationID(QStringLiteral("op-7f3a"));
         developer("trace", root, e);
       }},
      {"developer-live", "diagnostics", demo, [](QObject& root, ManualExecutor& e) { developer("live", root, e); }},
      {"character-lab", "lab", demo, [](QObject& root, ManualExecutor& e) {
         if (auto* lab = adapter<QmlCharacterLab>(&root)) lab->preview(QStringLiteral("angry"), QStringLiteral("strong"));
         turn(e);
       }},
      {"logs", "logs", demo, [](QObject& root, ManualExecutor& e) {
         auto* view = adapter<QmlLogView>(&root);
         if (!view) return;
         turn(e);
         if (auto* item = qobject_cast<QQuickItem*>(&root)) {
           if (QQuickItem* header = named(item, QStringLiteral("native-logs-details-client-1-header"))) {
             QMetaObject::invokeMethod(header, "clicked");
           }
         }
         view->askClear();
         turn(e);
       }},
  };
  return scenes;
}

bool renderDevToolsScene(const DevToolsGalleryScene& scene, const std::string& language,
                         const std::filesystem::path& output, const GalleryPictureHooks& hooks) {
  NativeLanguage::shared().apply(language);
  Store store;
  store.commandDelay = 5ms;
  store.diagnosticsDelay = 5ms;
  if (scene.prepare) scene.prepare(store);
  ManualExecutor executor;
  QQuickWidget view;
  installDeveloperTools(view, store, executor);
  view.rootContext()->setContextProperty(QStringLiteral("devtoolsSheet"), QString::fromStdString(scene.sheet));
  if (!hooks.load(view, QUrl(QStringLiteral("qrc:/gallery/DevToolsSheet.qml")))) return false;
  view.show();
  turn(executor);
  if (scene.drive) scene.drive(*view.rootObject(), executor);
  turn(executor);
  return hooks.write(view, executor, output / (scene.name + "-" + language + ".png"));
}

}  // namespace kw
