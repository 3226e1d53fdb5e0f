#include "ui/demo/NativeDemoRenderer.h"

#include <QBuffer>
#include <QCursor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "support/base/NativeError.h"
#include "support/files/AtomicWrite.h"
#include "ui/pet/ReduceMotionSetting.h"

namespace kw {

namespace {

bool isWarmMood(const std::string& mood) {
  static const char* const warm[] = {"warm", "content", "excited", "affectionate", "proud", "playful"};
  return std::any_of(std::begin(warm), std::end(warm), [&mood](const char* name) { return mood == name; });
}

double secondsOfUptime() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The widget the character is painted in; the renderer draws each frame.
class NativeDemoRenderer::View final : public QWidget {
 public:
  View(NativeDemoRenderer& renderer, QWidget* parent) : QWidget(parent), renderer_(renderer) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    renderer_.draw(painter);
  }

 private:
  NativeDemoRenderer& renderer_;
};

NativeDemoRenderer::NativeDemoRenderer(const QRect& frame, QWidget* parent)
    : NativeDemoRenderer(frame, Environment{}, parent) {}

NativeDemoRenderer::NativeDemoRenderer(const QRect& frame, Environment environment, QWidget* parent)
    : environment_(std::move(environment)), view_(new View(*this, parent)) {
  if (!environment_.uptime) environment_.uptime = secondsOfUptime;
  if (!environment_.reduceMotion) {
    reduceMotionSetting_ = std::make_unique<ReduceMotionSetting>();
    environment_.reduceMotion = [setting = reduceMotionSetting_.get()] { return setting->reduced(); };
  }
  if (!environment_.pointer) {
    environment_.pointer = [this]() -> std::optional<NativePoint> {
      const View* view = view_.data();
      if (view == nullptr || view->window()->windowHandle() == nullptr) return std::nullopt;
      const QPointF local = view->mapFromGlobal(QCursor::pos());
      return NativePoint{local.x(), view->height() - local.y()};
    };
  }
  view_->setGeometry(frame);
  view_->hide();
  QObject::connect(&timer_, &QTimer::timeout, view_.data(), [this] { frameTick(); });
}

NativeDemoRenderer::~NativeDemoRenderer() {
  timer_.stop();
  delete view_.data();
}

QWidget* NativeDemoRenderer::widget() const { return view_.data(); }

double NativeDemoRenderer::now() const { return environment_.uptime(); }

NativeRect NativeDemoRenderer::modelFrame() const {
  const double viewWidth = view_->width();
  const double w = std::min(scale_ * 480, viewWidth * 0.8);
  return {viewWidth / 2 - w / 2, 70, w, 1.25 * w};
}

NativePoint NativeDemoRenderer::controlsAnchor() const {
  const NativeRect frame = modelFrame();
  return {frame.midX(), frame.y};
}

int NativeDemoRenderer::effectiveFPS() const {
  if (!adaptive_) return requestedFPS_;
  return away_ && !speaking_ && !interacting_ ? 12 : 30;
}

void NativeDemoRenderer::restartTimer() {
  timer_.stop();
  if (!visible_) return;
  timer_.start(static_cast<int>(std::lround(1000.0 / effectiveFPS())));
}

void NativeDemoRenderer::redrawIfVisible() {
  if (visible_) view_->update();
}

void NativeDemoRenderer::frameTick() {
  if (!visible_) return;
  if (followMouse_) {
    if (const std::optional<NativePoint> pointer = environment_.pointer()) {
      const NativeRect frame = modelFrame();
      gaze_ = {std::clamp((pointer->x - frame.midX()) / 60, -4.0, 4.0),
               std::clamp((pointer->y - frame.midY()) / 60, -3.0, 3.0)};
    }
  }
  view_->update();
}

void NativeDemoRenderer::setVisible(bool visible) {
  visible_ = visible;
  view_->setVisible(visible);
  restartTimer();
  redrawIfVisible();
}

void NativeDemoRenderer::setAdaptiveRendering() {
  adaptive_ = true;
  restartTimer();
}

void NativeDemoRenderer::setRenderFPS(int fps) {
  adaptive_ = false;
  requestedFPS_ = std::clamp(fps, 1, 60);
  restartTimer();
}

void NativeDemoRenderer::setInteracting(bool interacting) {
  interacting_ = interacting;
  restartTimer();
  redrawIfVisible();
}

void NativeDemoRenderer::setFollowMouse(bool follow) {
  followMouse_ = follow;
  if (!follow) gaze_ = {0, 0};
  redrawIfVisible();
}

void NativeDemoRenderer::setMotionEnabled(bool enabled) {
  motionEnabled_ = enabled;
  redrawIfVisible();
}

void NativeDemoRenderer::setModelScale(double scale) {
  // Not-a-number compares false both ways; it keeps the smallest scale.
  scale_ = std::isnan(scale) ? 0.25 : std::clamp(scale, 0.25, 1.0);
  redrawIfVisible();
}

void NativeDemoRenderer::setUserAway(bool away) {
  away_ = away;
  restartTimer();
  redrawIfVisible();
}

void NativeDemoRenderer::setMood(const std::string& mood, const std::string& intensity) {
  mood_ = mood;
  intensity_ = intensity;
  redrawIfVisible();
}

void NativeDemoRenderer::setSpeechActive(bool active) {
  speaking_ = active;
  restartTimer();
  redrawIfVisible();
}

void NativeDemoRenderer::setSpeechLevel(float level) {
  level_ = std::isnan(level) ? 0.0f : std::clamp(level, 0.0f, 1.0f);
  redrawIfVisible();
}

void NativeDemoRenderer::setSpeechMood(const std::optional<std::string>& mood) {
  speechMood_ = mood;
  redrawIfVisible();
}

void NativeDemoRenderer::setReaction(const std::optional<std::string>& reaction) {
  eyeFrom_ = eyeOpen_;
  reactionChangedAt_ = now();
  reaction_ = reaction;
  redrawIfVisible();
}

std::uint8_t NativeDemoRenderer::pixelAlpha(NativePoint point) {
  const NativeRect body = modelFrame();
  if (point.x < body.x || point.x > body.x + body.width || point.y < body.y || point.y > body.y + body.height) {
    return 0;
  }
  // Inside the rectangle: outside only in a corner, beyond its arc.
  const double radius = std::min(0.38 * body.width, std::min(body.width, body.height) / 2);
  const double dx = std::max({body.x + radius - point.x, 0.0, point.x - (body.x + body.width - radius)});
  const double dy = std::max({body.y + radius - point.y, 0.0, point.y - (body.y + body.height - radius)});
  return dx * dx + dy * dy <= radius * radius ? 255 : 0;
}

void NativeDemoRenderer::draw(QPainter& painter) {
  const double height = view_->height();
  // From view points (origin bottom left) to Qt's top-left coordinates.
  const auto flipped = [height](double x, double y, double w, double h) { return QRectF(x, height - y - h, w, h); };

  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(QRectF(0, 0, view_->width(), height), Qt::transparent);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);

  const NativeRect body = modelFrame();
  const double w = body.width;
  const double h = body.height;
  painter.setBrush(QColor::fromRgbF(0.95f, 0.76f, 0.43f, away_ ? 0.65f : 1.0f));
  painter.drawRoundedRect(flipped(body.x, body.y, w, h), 0.38 * w, 0.38 * w);

  const std::string& mouthMood = speechMood_ ? *speechMood_ : mood_;
  const double k = environment_.reduceMotion() ? 1.0 : std::clamp((now() - reactionChangedAt_) / 0.38, 0.0, 1.0);
  const double target = motionEnabled_ && reaction_ == "slow_blink" ? 0.15 : 1.0;
  eyeOpen_ = eyeFrom_ + (target - eyeFrom_) * (1 - std::pow(1 - k, 3));
  const double openness = speaking_ ? 1.0 : eyeOpen_;
  const double sink = (1 - openness) * 4;

  const QColor eyeColour = QColor::fromRgbF(0.18f, 0.18f, 0.18f, 1.0f);
  painter.setBrush(eyeColour);
  const double eyeHeight = away_ ? 3 : 12 * openness;
  const double eyeY = gaze_.y + body.y + 0.63 * h - sink;
  painter.drawEllipse(flipped(gaze_.x + body.x + 0.32 * w - 5, eyeY, 10, eyeHeight));
  painter.drawEllipse(flipped(gaze_.x + body.x + 0.68 * w - 5, eyeY, 10, eyeHeight));

  const double mouthHeight = speaking_ ? std::max(level_ * 30.0, 4.0) : 4.0;
  QColor mouthColour = eyeColour;
  if (isWarmMood(mouthMood)) {
    mouthColour = QColor(255, 59, 48);
    mouthColour.setAlphaF(0.7f);
  }
  painter.setBrush(mouthColour);
  painter.drawRoundedRect(flipped(body.midX() - 12, body.y + 0.43 * h - sink, 24, mouthHeight), 5, 5);

  ++frames_;
  if (onFrame_) onFrame_();
}

bool NativeDemoRenderer::saveSnapshot(const std::filesystem::path& file) {
  QImage image(view_->size(), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return false;
  {
    QPainter painter(&image);
    draw(painter);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  try {
    kw::atomicWrite(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

kw::JSONValue::Object NativeDemoRenderer::diagnostics() {
  return {{"renderer", rendererStatus()}, {"frames", frames_},
          {"active", visible_},           {"mood", mood_},
          {"intensity", intensity_},      {"speechLevel", static_cast<double>(level_)},
          {"parametersSupported", false}, {"fps", static_cast<std::int64_t>(effectiveFPS())},
          {"followMouse", followMouse_},  {"interacting", interacting_}};
}

kw::JSONValue NativeDemoRenderer::parameterCatalog() {
  return kw::JSONValue::object({{"supported", false}, {"parameters", kw::JSONValue::Array{}}});
}

void NativeDemoRenderer::parameterAction(const kw::JSONValue::Object&) {
  throw kw::NativeError("renderer_parameters_unsupported");
}

void NativeDemoRenderer::shutdown() {
  visible_ = false;
  view_->hide();
  timer_.stop();
  onFrame_ = nullptr;
  onError_ = nullptr;
}

}  // namespace kw
