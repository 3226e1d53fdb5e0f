#include "ui/workbench/WorkbenchView.h"

#include <QQmlContext>
#include <QQmlEngine>

#include "app/firstrun/NativeDeviceLabel.h"
#include "store/NativeConnectionStore.h"
#include "store/NativeDetailStore.h"
#include "store/NativeFirstRunStore.h"
#include "store/NativeHomeStore.h"
#include "store/NativeStore.h"
#include "ui/chat/ChatEngine.h"
#include "ui/chat/ChatObjects.h"
#include "ui/design/DesignEngine.h"
#include "ui/design/DesignObjects.h"
#include "ui/design/UiProbe.h"
#include "ui/firstrun/ConnectObjects.h"
#include "ui/firstrun/FirstRunEngine.h"
#include "ui/firstrun/FirstRunObjects.h"
#include "ui/home/DetailObjects.h"
#include "ui/home/HomeEngine.h"
#include "ui/home/HomeObjects.h"
#include "ui/workbench/WorkbenchImageProvider.h"
#include "ui/workbench/WorkbenchObjects.h"

// Written by the build from the module's types.
void qml_register_types_Kelwick_Workbench();

namespace kw {

void prepareWorkbenchEngine(QQmlEngine& engine) {
  prepareDesignEngine(engine);
  prepareFirstRunEngine(engine);
  prepareChatEngine(engine);
  prepareHomeEngine(engine);
  // The module lives in a static library: its registration is called here,
  // which also keeps the linker from dropping it.
  static const bool registered = [] {
    qml_register_types_Kelwick_Workbench();
    return true;
  }();
  (void)registered;
  if (engine.imageProvider(QStringLiteral("workbench")) == nullptr) {
    engine.addImageProvider(QStringLiteral("workbench"), new WorkbenchImageProvider);
  }
}

WorkbenchView::WorkbenchView(NativeWorkbenchStore& store, NativeLanguage& language, Executor& main, QWidget* parent)
    : QQuickWidget(parent), workbench_(std::make_unique<QmlWorkbench>(store, language, main)) {
  prepareWorkbenchEngine(*engine());
  setResizeMode(QQuickWidget::SizeRootObjectToView);
  setClearColor(QmlBrannockTheme::color(QStringLiteral("paper")));
  rootContext()->setContextProperty(QStringLiteral("workbenchModel"), workbench_.get());
  if (auto* firstRun = dynamic_cast<NativeFirstRunStore*>(&store)) {
    firstRun_ = std::make_unique<QmlFirstRunHost>(*firstRun, main);
  }
  rootContext()->setContextProperty(QStringLiteral("firstRunHost"), firstRun_.get());
  if (auto* connection = dynamic_cast<NativeConnectionStore*>(&store)) {
    connect_ = std::make_unique<QmlConnectHost>(*connection, main, nativeDeviceLabel());
  }
  rootContext()->setContextProperty(QStringLiteral("connectHost"), connect_.get());
  if (auto* chat = dynamic_cast<NativeChatPageStore*>(&store)) {
    auto* program = dynamic_cast<NativeStore*>(&store);
    chat_ = std::make_unique<QmlChatHost>(*chat, main, program ? program->presentationRoot : std::filesystem::path());
    if (program) {
      // The program's store reads aloud, quotes and keeps the quiet state.
      chat_->readAloud = [program](const std::string& text) {
        if (program->onReadChatText) program->onReadChatText(text);
      };
      chat_->quote = [program](const std::string& title, const std::string& summary) {
        program->attachChatReference(title, summary, {});
      };
      QmlChatHost* host = chat_.get();
      quietSubscription_ = program->quietState().subscribe([host](const NativeQuietState& quiet) {
        const std::optional<std::string> message = quiet.message();
        host->setQuietMessage(message ? QString::fromStdString(*message) : QString());
      });
      const std::optional<std::string> message = program->quietState()->message();
      chat_->setQuietMessage(message ? QString::fromStdString(*message) : QString());
    }
  }
  rootContext()->setContextProperty(QStringLiteral("chatHost"), chat_.get());
  if (auto* home = dynamic_cast<NativeHomeStore*>(&store)) home_ = std::make_unique<QmlHomeHost>(*home, main);
  rootContext()->setContextProperty(QStringLiteral("homeHost"), home_.get());
  if (auto* detail = dynamic_cast<NativeDetailStore*>(&store)) detail_ = std::make_unique<QmlDetailHost>(*detail, main);
  rootContext()->setContextProperty(QStringLiteral("detailHost"), detail_.get());
  setSource(QUrl(QStringLiteral("qrc:/Kelwick/Workbench/WorkbenchRoot.qml")));
  if (status() != QQuickWidget::Ready) {
    for (const auto& error : errors()) qWarning("%s", qPrintable(error.toString()));
  }
  UiProbe::watch(*this);
}

WorkbenchView::~WorkbenchView() {
  // The QML goes before the object it binds to.
  setSource(QUrl());
  engine()->collectGarbage();
}

void WorkbenchView::showEvent(QShowEvent* event) {
  QQuickWidget::showEvent(event);
  workbench_->shown();
}

}  // namespace kw
