#include "ui/surface/PetContainer.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStyleHints>
#include <chrono>
#include <cmath>
#include <limits>

#include "app/design/BrannockTokens.h"
#include "character/render/NativePetRendering.h"
#include "support/json/JSONValue.h"
#include "support/localization/Localization.h"
#include "ui/pet/NativePetView.h"
#include "ui/pet/WindowShape.h"
#include "ui/surface/SurfacePainting.h"

namespace kw {

namespace rules = NativePetContainerRules;

namespace {

kw::Clock::Duration doubleClickInterval() {
  return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// ---- NativeAttentionBadge ----

NativeAttentionBadge::NativeAttentionBadge(kw::Executor& executor, QWidget* parent)
    : QWidget(parent), executor_(executor) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(qs(kw::L("Brannock 想说句话")));
  hide();
  fade_.setEasingCurve(QEasingCurve::Linear);
  QObject::connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    alpha_ = value.toDouble();
    update();
  });
  pulse_.setStartValue(0.0);
  pulse_.setEndValue(1.0);
  pulse_.setDuration(1500);
  pulse_.setLoopCount(-1);
  pulse_.setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(&pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    const double t = value.toDouble();
    pulseScale_ = 0.92 + (1.24 - 0.92) * t;
    pulseOpacity_ = 0.68 * (1 - t);
    update();
  });
}

NativeAttentionBadge::~NativeAttentionBadge() {
  if (fadeEnd_ != 0) executor_.cancelTimer(fadeEnd_);
}

void NativeAttentionBadge::setDiscGeometry(const QRectF& disc) {
  setGeometry(disc.adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom).toAlignedRect());
}

QRectF NativeAttentionBadge::discGeometry() const {
  return QRectF(geometry()).adjusted(ringRoom, ringRoom, -ringRoom, -ringRoom);
}

void NativeAttentionBadge::animateAlpha(double to, double seconds) {
  fade_.stop();
  if (seconds <= 0) {
    alpha_ = to;
    update();
    return;
  }
  fade_.setStartValue(alpha_);
  fade_.setEndValue(to);
  fade_.setDuration(static_cast<int>(std::lround(seconds * 1000)));
  fade_.start();
}

void NativeAttentionBadge::setAttentionVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  const bool reduced = SurfacePainting::reduceMotion();
  if (visible) {
    show();
    animateAlpha(1, reduced ? 0 : 0.16);
    if (!reduced) pulse_.start();
    return;
  }
  pulse_.stop();
  pulseOpacity_ = 0;
  const double seconds = reduced ? 0 : 0.14;
  animateAlpha(0, seconds);
  if (fadeEnd_ != 0) executor_.cancelTimer(fadeEnd_);
  // The view hides when the fade-out ends, unless a show came in between.
  // The destructor cancels the timer, so `this` outlives it.
  fadeEnd_ = executor_.postAfter(
      std::chrono::duration_cast<kw::Clock::Duration>(std::chrono::duration<double>(seconds)), [this] {
        fadeEnd_ = 0;
        if (!visible_) hide();
      });
}

void NativeAttentionBadge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(alpha_);
  const QRectF disc = QRectF(rect()).adjusted(ringRoom, ringRoom, -ringRoom, -ringRoom);
  const QColor accent = SurfacePainting::color(BrannockTheme::bubbleAccent());
  if (pulseOpacity_ > 0) {
    const QRectF ring = disc.adjusted(-5, -5, 5, 5);
    const QPointF centre = ring.center();
    painter.save();
    painter.translate(centre);
    painter.scale(pulseScale_, pulseScale_);
    painter.translate(-centre);
    QColor ringColor = accent;
    ringColor.setAlphaF(static_cast<float>(pulseOpacity_));
    painter.setPen(QPen(ringColor, 1));
    painter.drawEllipse(ring);
    painter.restore();
  }
  const QRectF body = disc.adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient fill(body.topLeft(), body.bottomLeft());
  fill.setColorAt(0, SurfacePainting::color(BrannockTheme::bubbleFillTop()));
  fill.setColorAt(1, SurfacePainting::color(BrannockTheme::bubbleFillBottom()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawEllipse(body);
  // A soft highlight toward the upper left.
  QRadialGradient gloss(
      QPointF(body.center().x() - 0.36 * body.width() / 2, body.center().y() - 0.52 * body.height() / 2),
      body.width() / 2);
  gloss.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.78f));
  gloss.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
  painter.setBrush(gloss);
  painter.drawEllipse(body);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(SurfacePainting::color(BrannockTheme::bubbleBorder()), 1));
  painter.drawEllipse(body);
  painter.setPen(accent);
  painter.setFont(SurfacePainting::font(22, QFont::Black));
  const QRectF markBox(disc.left(), disc.top() + (disc.height() - 26) / 2 - 1, disc.width(), 26);
  painter.drawText(markBox, Qt::AlignCenter, QStringLiteral("!"));
}

// ---- NativeCaptionLabel ----

NativeCaptionLabel::NativeCaptionLabel(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(SurfacePainting::font(11));
}

void NativeCaptionLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setAccessibleName(text);
  update();
}

void NativeCaptionLabel::paintEvent(QPaintEvent*) {
  if (text_.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(font());
  const QFontMetricsF metrics(font());
  constexpr double padding = 8;
  const QString shown = QFontMetrics(font()).elidedText(text_, Qt::ElideRight, std::max(0, width() - 2 * int(padding)));
  // A pill around the text: whatever the desktop behind, the ink keeps its
  // contrast against it.
  const double pillWidth = std::min(double(width()), metrics.horizontalAdvance(shown) + 2 * padding);
  const QRectF pill((width() - pillWidth) / 2, 0, pillWidth, height());
  QPainterPath backing;
  backing.addRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pill.height() / 2, pill.height() / 2);
  painter.fillPath(backing, SurfacePainting::color(rules::captionBacking()));
  painter.setPen(QPen(SurfacePainting::color(BrannockTheme::bubbleBorder()), 1));
  painter.drawPath(backing);
  painter.setPen(SurfacePainting::color(rules::captionInk()));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, shown);
}

// ---- PetContainer ----

PetContainer::PetContainer(const QRect& frame, NativePetRendering& rendererIn, kw::Executor& executor, QWidget* parent)
    : QWidget(parent),
      renderer(rendererIn),
      microphone(nullptr),
      typingButton(nullptr),
      workspaceButton(nullptr),
      controls(nullptr),
      attentionBadge(nullptr),
      caption(nullptr),
      gestures_(executor, doubleClickInterval()),
      lastHover_(-std::numeric_limits<double>::infinity()) {
  setGeometry(frame);
  if (NativePetView* view = NativePetView::of(renderer.view())) {
    rendererView_ = view;
    view->setParent(this);
    view->setGeometry(rect());
    // Presses on the character are the container's gestures.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    view->show();
  }
  controls = new NativePetCapsule(this);
  caption = new NativeCaptionLabel(this);
  attentionBadge = new NativeAttentionBadge(executor, this);
  microphone = new NativeVoiceButton(controls);
  typingButton = new NativePetControlButton(controls);
  workspaceButton = new NativePetControlButton(controls);
  for (NativeActionButton* button :
       {static_cast<NativeActionButton*>(microphone), static_cast<NativeActionButton*>(typingButton),
        static_cast<NativeActionButton*>(workspaceButton)}) {
    button->setTint(SurfacePainting::color(BrannockTheme::bubbleInk()));
    button->setFont(SurfacePainting::font(15, QFont::DemiBold));
    // The icons keep a margin inside their square; this matches a 15-point
    // symbol.
    button->setIconSize(19);
  }
  typingButton->setIconName("keyboard");
  QObject::connect(typingButton, &QAbstractButton::clicked, this, [this] { typeMessage(); });
  typingButton->onMouseDown = [this] {
    if (onInputBegan) onInputBegan();
  };
  workspaceButton->setIconName("list.clipboard");
  QObject::connect(workspaceButton, &QAbstractButton::clicked, this, [this] { work(); });
  microphone->onPress = [this](bool pressed) {
    if (pressed && onInputBegan) onInputBegan();
    if (onMicrophone) onMicrophone(pressed);
  };
  gestures_.onTouchBegan = [this] {
    if (onTouchBegan) onTouchBegan();
  };
  gestures_.onTap = [this] {
    if (onTap) onTap();
  };
  gestures_.onDoubleTap = [this] {
    if (onDoubleTap) onDoubleTap();
  };
  gestures_.onDragBegan = [this] {
    if (onDragBegan) onDragBegan();
  };
  gestures_.onDragEnded = [this] {
    if (onDragEnded) onDragEnded();
  };
  localize(false);
  controls->hide();
  caption->hide();
}

PetContainer::~PetContainer() = default;

rules::Activity PetContainer::activity() const {
  return {recording_, transcribing, microphone->pressed(), speechVisible};
}

void PetContainer::localize(bool isRecording) {
  recording_ = isRecording;
  const std::string language = kw::NativeLocalization::language();
  const QString voice = qs(kw::L(recording_ ? "结束录音" : "语音"));
  microphone->setAccessibleName(voice);
  microphone->setToolTip(voice);
  const QString typing = qs(rules::typingLabel(language));
  typingButton->setAccessibleName(typing);
  typingButton->setToolTip(typing);
  workspaceButton->setAccessibleName(qs(kw::L("工作台")));
  workspaceButton->setToolTip(qs(kw::L("打开 Brannock 工作台")));
  refreshCopy(false, false);
}

void PetContainer::configureHotkey(const kw::JSONValue& settings, bool globalHotkey) {
  hotkey_ = rules::hotkeyLabel(settings, globalHotkey);
  refreshCopy(false, false);
}

void PetContainer::refreshCopy(bool workspaceHovered, bool typingHovered) {
  const rules::Activity state = activity();
  const std::string icon = rules::microphoneIcon(state, hotkey_);
  microphone->setIconName(icon);
  microphone->setText(icon.empty() ? qs(hotkey_.value_or("")) : QString());
  const auto hovered = typingHovered      ? rules::Hovered::typing
                       : workspaceHovered ? rules::Hovered::workspace
                                          : rules::Hovered::none;
  caption->setText(qs(rules::caption(state, hovered, hotkey_, kw::NativeLocalization::language())));
  microphone->setToolTip(qs(kw::L(recording_ ? "结束录音" : "语音")));
}

NativeRect PetContainer::controlsFrame() const {
  return SurfacePainting::fromQt(QRectF(controls->geometry()), height());
}

void PetContainer::layoutCapsule() {
  const NativeRect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
  const NativeRect frame = rules::capsuleFrame(renderer.controlsAnchor(), bounds);
  // An unchanged layout touches nothing: this runs on every pointer poll.
  if (controlsTargetFrame_ == frame) return;
  controlsTargetFrame_ = frame;
  controls->setGeometry(SurfacePainting::toQt(frame, height()).toRect());
  const double side = rules::buttonSize;
  NativeActionButton* buttons[] = {microphone, typingButton, workspaceButton};
  for (int i = 0; i < 3; ++i) {
    const NativeRect inside = rules::buttonFrame(i);
    buttons[i]->setGeometry(SurfacePainting::toQt(inside, side).toRect());
  }
}

void PetContainer::updateHover(const NativePoint& point, bool inside, double now) {
  if (inside) lastHover_ = now;
  const rules::Activity state = activity();
  const bool shown = rules::controlsShown(state, inside, now, lastHover_);
  controls->setVisible(shown);
  if (!shown) caption->hide();
  if (attentionBadge->attentionVisible()) positionAttentionBadge();
  layoutCapsule();
  const NativeRect capsule = *controlsTargetFrame_;
  const bool captionVisible = rules::captionShown(state, shown, capsule, point);
  const NativeRect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
  caption->setGeometry(SurfacePainting::toQt(rules::captionFrame(capsule, bounds), height()).toRect());
  caption->setVisible(captionVisible);
  const NativePoint local{point.x - capsule.x, point.y - capsule.y};
  refreshCopy(rules::contains(rules::buttonFrame(2), local), rules::contains(rules::buttonFrame(1), local));
}

void PetContainer::positionAttentionBadge() {
  const NativeRect bounds{0, 0, static_cast<double>(width()), static_cast<double>(height())};
  attentionBadge->setDiscGeometry(SurfacePainting::toQt(rules::badgeFrame(renderer.modelFrame(), bounds), height()));
}

QWidget* PetContainer::hitTest(const QPointF& point) {
  if (!controls->isHidden() && QRectF(controls->geometry()).adjusted(-5, -5, 5, 5).contains(point)) {
    QWidget* child = childAt(point.toPoint());
    return child ? child : this;
  }
  if (attentionBadge->attentionVisible() && attentionBadge->discGeometry().adjusted(-6, -6, 6, 6).contains(point)) {
    // The badge itself never takes a press: what lies under it does.
    QWidget* child = childAt(point.toPoint());
    return child ? child : this;
  }
  if (QRectF(rect()).contains(point)) return this;
  return nullptr;
}

void PetContainer::typeMessage() {
  if (onTyping) onTyping();
}

void PetContainer::work() {
  if (onWorkspace) onWorkspace();
}

void PetContainer::openReview() {
  if (onReview) onReview();
}

void PetContainer::resizeEvent(QResizeEvent* event) {
  if (rendererView_) rendererView_->setGeometry(rect());
  controlsTargetFrame_.reset();
  QWidget::resizeEvent(event);
}

void PetContainer::showEvent(QShowEvent* event) {
  // Without a compositing manager the window shows only what is drawn: the
  // character's frame, and these whenever they are up.
  WindowShape& shape = WindowShape::of(*this);
  for (QWidget* part : {static_cast<QWidget*>(controls), static_cast<QWidget*>(caption),
                        static_cast<QWidget*>(attentionBadge)}) {
    shape.follow(*part);
  }
  QWidget::showEvent(event);
}

void PetContainer::pressed(QMouseEvent* event, int clickCount) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  lastClickCount_ = clickCount;
  const QPointF screen = event->globalPosition();
  std::optional<NativePoint> origin;
  if (QWidget* top = window(); top->windowHandle()) origin = NativePoint{double(top->x()), double(top->y())};
  gestures_.mouseDown(clickCount, {screen.x(), screen.y()}, origin);
  event->accept();
}

void PetContainer::mousePressEvent(QMouseEvent* event) { pressed(event, 1); }

// Qt reports the second press of a double click here instead.
void PetContainer::mouseDoubleClickEvent(QMouseEvent* event) { pressed(event, 2); }

void PetContainer::mouseMoveEvent(QMouseEvent* event) {
  const QPointF screen = event->globalPosition();
  if (auto origin = gestures_.mouseDragged({screen.x(), screen.y()})) {
    window()->move(static_cast<int>(std::lround(origin->x)), static_cast<int>(std::lround(origin->y)));
  }
  event->accept();
}

void PetContainer::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  gestures_.setDoubleClickInterval(doubleClickInterval());
  gestures_.mouseUp(lastClickCount_);
  event->accept();
}

void PetContainer::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* workbench = menu.addAction(qs(kw::L("打开 Brannock 工作台")));
  QObject::connect(workbench, &QAction::triggered, this, [this] { work(); });
  const QString recap = qs(kw::L("回顾"));
  QAction* review = menu.addAction(recap);
  const QPixmap chart =
      SurfacePainting::icon("chart.bar.xaxis", palette().color(QPalette::WindowText), 16, devicePixelRatioF());
  if (!chart.isNull()) review->setIcon(QIcon(chart));
  review->setToolTip(recap);
  QObject::connect(review, &QAction::triggered, this, [this] { openReview(); });
  menu.exec(event->globalPos());
}

}  // namespace kw
