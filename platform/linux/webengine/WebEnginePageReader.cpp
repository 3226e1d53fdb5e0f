#include "platform/linux/webengine/WebEnginePageReader.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QMetaObject>
#include <QOpenGLContext>
#include <QPointer>
#include <QUrl>
#include <QWebEngineCertificateError>
#include <QWebEngineClientCertificateSelection>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/linux/webengine/LoopbackPageProxy.h"

// Qt's global share context, which Qt WebEngine reads when its first page
// is made (exported by Qt GUI; its header is private).
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace kw::platform {

namespace {

// The engine is opened from a module once the application runs, too late
// for Qt WebEngine to make the global share context it expects before the
// application (it reads that context unchecked when its first page is
// made). Made here instead, once; when no OpenGL is to be had the context
// stays invalid, and the engine composes its pages in software.
void ensureShareContext() {
  if (qt_gl_global_share_context() != nullptr) return;
  auto* context = new QOpenGLContext(QCoreApplication::instance());
  context->create();
  qt_gl_set_global_share_context(context);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// Requests of other schemes (file, ftp, chrome-extension, ...) never leave
// the page.
class SchemeInterceptor final : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QString scheme = info.requestUrl().scheme().toLower();
    if (scheme != "http" && scheme != "https" && scheme != "data" && scheme != "blob") info.block(true);
  }
};

// A page that asks nobody anything: popups open nothing, dialogs are
// answered at once, and the main frame goes only where the reader allows.
class ReadPage final : public QWebEnginePage {
 public:
  ReadPage(QWebEngineProfile* profile, WebPage::Events* events) : QWebEnginePage(profile), events_(events) {}
  void detach() { events_ = nullptr; }

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isMainFrame) return true;  // the proxy and the interceptor judge frames' requests
    return events_ != nullptr && events_->allowNavigation &&
           events_->allowNavigation(url.toString(QUrl::FullyEncoded).toStdString());
  }
  QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
  void javaScriptAlert(const QUrl&, const QString&) override {}
  bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
  bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  WebPage::Events* events_;
};

class EnginePage final : public WebPage {
 public:
  EnginePage(WebPage::Events events, std::shared_ptr<LoopbackPageProxy> proxy)
      : events_(std::move(events)), proxy_(std::move(proxy)) {
    proxy_->acquire();
    // Off the record: no storage name, nothing on disk.
    profile_ = new QWebEngineProfile();
    profile_->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile_->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    interceptor_ = new SchemeInterceptor(profile_);
    profile_->setUrlRequestInterceptor(interceptor_);
    QWebEngineSettings* settings = profile_->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);

    view_ = new QWebEngineView();
    page_ = new ReadPage(profile_, &events_);
    page_->setParent(view_);
    view_->setPage(page_);
    view_->resize(1280, 900);

    QObject::connect(page_, &QWebEnginePage::loadingChanged, page_, [this](const QWebEngineLoadingInfo& info) {
      if (stopped_) return;
      if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
        if (events_.finished) events_.finished();
      } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
        const QString description = info.errorString().isEmpty() ? QStringLiteral("page_load_failed")
                                                                 : info.errorString();
        if (events_.failed) events_.failed(description.toStdString());
      }
    });
    QObject::connect(page_, &QWebEnginePage::renderProcessTerminated, page_,
                     [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                       if (!stopped_ && events_.terminated) events_.terminated();
                     });
    QObject::connect(page_, &QWebEnginePage::certificateError, page_,
                     [](QWebEngineCertificateError error) { error.rejectCertificate(); });
    QObject::connect(page_, &QWebEnginePage::authenticationRequired, page_,
                     [](const QUrl&, QAuthenticator* authenticator) { *authenticator = QAuthenticator(); });
    QObject::connect(page_, &QWebEnginePage::proxyAuthenticationRequired, page_,
                     [](const QUrl&, QAuthenticator* authenticator, const QString&) {
                       *authenticator = QAuthenticator();
                     });
    QObject::connect(page_, &QWebEnginePage::featurePermissionRequested, page_,
                     [page = page_](const QUrl& origin, QWebEnginePage::Feature feature) {
                       page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(page_, &QWebEnginePage::fileSystemAccessRequested, page_,
                     [](QWebEngineFileSystemAccessRequest request) { request.reject(); });
    QObject::connect(page_, &QWebEnginePage::registerProtocolHandlerRequested, page_,
                     [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    QObject::connect(page_, &QWebEnginePage::selectClientCertificate, page_,
                     [](QWebEngineClientCertificateSelection selection) { selection.selectNone(); });
  }

  ~EnginePage() override {
    stop();
    // After the events being delivered now: the page goes with its view,
    // before its profile, as Chromium requires.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [view = view_, profile = profile_] {
          delete view;
          delete profile;
        },
        Qt::QueuedConnection);
  }

  void load(const std::string& url) override { page_->load(QUrl(QString::fromStdString(url))); }

  void evaluate(const std::string& script, std::function<void(std::optional<std::string>)> done) override {
    // In a world of its own: the page's scripts cannot change what ours
    // calls.
    page_->runJavaScript(QString::fromStdString(script), QWebEngineScript::ApplicationWorld,
                         [alive = QPointer<QWebEnginePage>(page_), stopped = stoppedFlag_,
                          done = std::move(done)](const QVariant& value) {
                           if (!alive || *stopped) return;
                           if (value.typeId() == QMetaType::QString) {
                             done(value.toString().toStdString());
                           } else {
                             done(std::nullopt);
                           }
                         });
  }

  std::string currentURL() const override { return page_->url().toString(QUrl::FullyEncoded).toStdString(); }

  void stop() override {
    if (stopped_) return;
    stopped_ = true;
    *stoppedFlag_ = true;
    page_->detach();
    page_->triggerAction(QWebEnginePage::Stop);
    proxy_->release();
  }

 private:
  WebPage::Events events_;
  std::shared_ptr<LoopbackPageProxy> proxy_;
  QWebEngineProfile* profile_ = nullptr;
  SchemeInterceptor* interceptor_ = nullptr;
  ReadPage* page_ = nullptr;
  QWebEngineView* view_ = nullptr;
  bool stopped_ = false;
  std::shared_ptr<bool> stoppedFlag_ = std::make_shared<bool>(false);
};

}  // namespace

WebEnginePageReader::WebEnginePageReader(Vet vet) : vet_(std::move(vet)) {}

WebEnginePageReader::~WebEnginePageReader() = default;

std::unique_ptr<WebPage> WebEnginePageReader::open(WebPage::Events events) {
  if (!proxy_) {
    ensureShareContext();
    proxy_ = std::make_shared<LoopbackPageProxy>(vet_);
    // Every request of every page through the proxy, loopback included
    // (Chromium otherwise reaches 127.0.0.1 and localhost directly). Read
    // when the engine starts, with the first profile below.
    std::string flags;
    if (const char* given = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) flags = std::string(given) + " ";
    flags += "--proxy-server=http://127.0.0.1:" + std::to_string(proxy_->port()) + " --proxy-bypass-list=<-loopback>";
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  }
  return std::make_unique<EnginePage>(std::move(events), proxy_);
}

}  // namespace kw::platform
