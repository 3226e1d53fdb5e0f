#include "ui/surface/NativeSpeechBubble.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "app/design/BrannockTokens.h"
#include "app/chatpage/NativeRelationshipText.h"
#include "support/async/Spawn.h"
#include "support/localization/Localization.h"
#include "ui/pet/WindowShape.h"
#include "ui/surface/SurfacePainting.h"

namespace kw {

namespace {

constexpr double sideInset = 20;
constexpr double topInset = 20;
constexpr double bottomInset = 32;
constexpr double bodyPaddingX = 14;
constexpr double bodyPaddingY = 10;
constexpr double rowSpacing = 6;
constexpr double mainLineSpacing = 5.4;
constexpr double asideLineSpacing = 4.55;
constexpr double tailWidth = 16;
constexpr double tailHeight = 8;
constexpr double tailDrop = 7;

QString qs(const std::string& text) { return QString::fromStdString(text); }

QFont bodyFont() { return SurfacePainting::font(BrannockType::body()); }
QFont asideFont() { return SurfacePainting::font(BrannockType::meta()); }
QFont metaSemibold() { return SurfacePainting::font(BrannockType::meta(), QFont::DemiBold); }

// Lines of a paragraph wrapped to `width`, each centred; the extra spacing
// goes between lines only.
struct Paragraph {
  std::vector<std::pair<QString, double>> lines;  // text, width
  double lineHeight = 0;
  double spacing = 0;
  double height() const {
    if (lines.empty()) return lineHeight;
    const double n = static_cast<double>(lines.size());
    return n * lineHeight + (n - 1) * spacing;
  }
};

Paragraph wrap(const QString& text, const QFont& font, double width, double spacing) {
  Paragraph paragraph;
  const QFontMetricsF metrics(font);
  paragraph.lineHeight = metrics.height();
  paragraph.spacing = spacing;
  // Explicit line breaks start new paragraphs of the text.
  const QStringList parts = text.split(QChar('\n'));
  for (const QString& part : parts) {
    QTextLayout layout(part, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool any = false;
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(width);
      any = true;
      const QString piece = part.mid(line.textStart(), line.textLength());
      paragraph.lines.emplace_back(piece, line.naturalTextWidth());
    }
    layout.endLayout();
    if (!any) paragraph.lines.emplace_back(QString(), 0);
  }
  return paragraph;
}

void drawParagraph(QPainter& painter, const Paragraph& paragraph, const QRectF& box, const QFont& font,
                   const QColor& color) {
  painter.setFont(font);
  painter.setPen(color);
  double y = box.top();
  for (const auto& [text, width] : paragraph.lines) {
    const QRectF line(box.left(), y, box.width(), paragraph.lineHeight);
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text.trimmed());
    y += paragraph.lineHeight + paragraph.spacing;
  }
}

QPainterPath tailPath(const QRectF& rect, bool outline) {
  // A triangle pointing down; the outline leaves its top side open.
  QPainterPath path;
  path.moveTo(rect.topLeft());
  path.lineTo(rect.center().x(), rect.bottom());
  path.lineTo(rect.topRight());
  if (!outline) path.closeSubpath();
  return path;
}

}  // namespace

// ---- NativeBubbleActionButton ----

NativeBubbleActionButton::NativeBubbleActionButton(QWidget* parent) : NativeActionButton(parent) {
  setFont(metaSemibold());
}

QSize NativeBubbleActionButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 24)),
          static_cast<int>(std::ceil(metrics.height() + 10))};
}

bool NativeBubbleActionButton::hitButton(const QPoint& pos) const {
  QPainterPath capsule;
  capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
  return capsule.contains(QPointF(pos));
}

void NativeBubbleActionButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) painter.setOpacity(0.5);
  const BrannockColor teal = BrannockTheme::teal();
  const double fill = isDown() ? 0.22 : hovered() ? 0.16 : 0.10;
  const QRectF outer = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath capsule;
  capsule.addRoundedRect(outer, outer.height() / 2, outer.height() / 2);
  painter.fillPath(capsule, SurfacePainting::color(teal, fill));
  painter.setPen(QPen(SurfacePainting::color(teal, 0.35), 1));
  painter.drawPath(capsule);
  painter.setFont(font());
  painter.setPen(SurfacePainting::color(teal));
  painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---- NativeSpeechBubble ----

NativeSpeechBubble::NativeSpeechBubble(NativeBubbleModel& model, kw::Executor& executor, kw::NativeLanguage& language,
                                       QWidget* parent)
    : QWidget(parent), model_(model), executor_(executor) {
  setAttribute(Qt::WA_TranslucentBackground);
  setMouseTracking(true);
  const char* offerIds[] = {"native-capability-offer-accept", "native-capability-offer-decline"};
  for (int i = 0; i < 2; ++i) {
    auto* button = new NativeBubbleActionButton(this);
    button->setObjectName(QString::fromLatin1(offerIds[i]));
    const bool accepted = i == 0;
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, accepted] { kw::spawn(executor_, model_.answerCapabilityOffer(accepted)); });
    offerButtons_[static_cast<std::size_t>(i)] = button;
  }
  agentButton_ = new NativeBubbleActionButton(this);
  agentButton_->setObjectName(QStringLiteral("native-agent-wait-open"));
  QObject::connect(agentButton_, &QAbstractButton::clicked, this, [this] {
    if (model_.onOpenAgent) model_.onOpenAgent();
  });
  const char* bondIds[] = {"native-bond-stage-reply", "native-bond-stage-dismiss"};
  for (int i = 0; i < 2; ++i) {
    auto* button = new NativeActionButton(this);
    button->setObjectName(QString::fromLatin1(bondIds[i]));
    button->setFont(bodyFont());
    QObject::connect(button, &QAbstractButton::clicked, this, [this, i] {
      const auto& action = i == 0 ? model_.onReply : model_.onDismiss;
      if (action) action();
    });
    bondButtons_[static_cast<std::size_t>(i)] = button;
  }
  modelChanges_ = model_.onChange([this] { relayout(); });
  languageChanges_ = language.onIdentifier([this](const std::string&) { relayout(); });
  relayout();
}

NativeSpeechBubble::~NativeSpeechBubble() = default;

QSize NativeSpeechBubble::sizeHint() const {
  return {static_cast<int>(std::ceil(layout_.size.width())), static_cast<int>(std::ceil(layout_.size.height()))};
}

QString NativeSpeechBubble::bondLine() const {
  const auto& stage = model_.bondStage();
  if (!stage) return {};
  return qs(kw::L("关系 %@ → %@ · %@",
                  {nativeRelationshipNumber(stage->previousBond), nativeRelationshipNumber(stage->nextBond),
                   nativeBondStageLabel(stage->enteredStage)}));
}

bool NativeSpeechBubble::brightened() const { return model_.hovered() && model_.opensChat(); }

void NativeSpeechBubble::relayout() {
  Layout layout;
  const double contentWidth = bodyWidth - 2 * bodyPaddingX;
  const double bodyTop = topInset;
  double y = bodyTop + bodyPaddingY;
  const Paragraph main = wrap(qs(model_.mainText()), bodyFont(), contentWidth, mainLineSpacing);
  layout.mainText = QRectF(sideInset + bodyPaddingX, y, contentWidth, main.height());
  y = layout.mainText.bottom();
  if (!model_.asideText().empty()) {
    const Paragraph aside = wrap(qs(model_.asideText()), asideFont(), contentWidth, asideLineSpacing);
    layout.asideText = QRectF(sideInset + bodyPaddingX, y + rowSpacing, contentWidth, aside.height());
    y = layout.asideText.bottom();
  }
  const double centreX = sideInset + bodyWidth / 2;
  auto placeRow = [&](QRectF& row, const std::vector<QAbstractButton*>& buttons, double spacing) {
    double width = 0;
    double height = 0;
    for (QAbstractButton* button : buttons) {
      const QSize hint = button->sizeHint();
      width += hint.width();
      height = std::max(height, static_cast<double>(hint.height()));
    }
    width += spacing * static_cast<double>(buttons.size() - 1);
    row = QRectF(centreX - width / 2, y + rowSpacing + 2, width, height);
    double x = row.left();
    for (QAbstractButton* button : buttons) {
      const QSize hint = button->sizeHint();
      button->setGeometry(QRectF(x, row.top() + (height - hint.height()) / 2, hint.width(), hint.height()).toRect());
      button->show();
      x += hint.width() + spacing;
    }
    y = row.bottom();
  };
  offerButtons_[0]->setText(qs(kw::L("好啊")));
  offerButtons_[1]->setText(qs(kw::L("不用")));
  agentButton_->setText(qs(kw::L("去看看")));
  if (model_.capabilityOffer()) {
    placeRow(layout.offerRow, {offerButtons_[0], offerButtons_[1]}, BrannockSpace::s());
  } else {
    for (auto* button : offerButtons_) button->hide();
  }
  // The whole row is disabled while an answer is in flight.
  for (auto* button : offerButtons_) button->setEnabled(!model_.capabilityOfferBusy());
  if (model_.agentHostApp()) {
    placeRow(layout.agentRow, {agentButton_}, 0);
  } else {
    agentButton_->hide();
  }
  layout.body = QRectF(sideInset, bodyTop, bodyWidth, y + bodyPaddingY - bodyTop);
  double bottom = layout.body.bottom();
  if (model_.bondStage()) {
    const double inset = BrannockSpace::s();
    const QFontMetricsF meta(asideFont());
    const QRectF box(sideInset, bottom + BrannockSpace::m(), bodyWidth, 0);
    layout.bondLine = QRectF(box.left() + inset, box.top() + inset, bodyWidth - 2 * inset, meta.height());
    bondButtons_[0]->setText(qs(kw::L("回她")));
    bondButtons_[1]->setText(qs(kw::L("好")));
    for (auto* button : bondButtons_) button->setTint(SurfacePainting::color(BrannockTheme::ink()));
    const QSize reply = bondButtons_[0]->sizeHint();
    const QSize dismiss = bondButtons_[1]->sizeHint();
    const double rowWidth = reply.width() + BrannockSpace::m() + dismiss.width();
    layout.bondButtons = QRectF(centreX - rowWidth / 2, layout.bondLine.bottom() + BrannockSpace::s(), rowWidth, 44);
    bondButtons_[0]->setGeometry(
        QRectF(layout.bondButtons.left(), layout.bondButtons.top(), reply.width(), 44).toRect());
    bondButtons_[1]->setGeometry(
        QRectF(layout.bondButtons.right() - dismiss.width(), layout.bondButtons.top(), dismiss.width(), 44).toRect());
    for (auto* button : bondButtons_) button->show();
    layout.bondBox = QRectF(box.left(), box.top(), bodyWidth, layout.bondButtons.bottom() + inset - box.top());
    bottom = layout.bondBox.bottom();
  } else {
    for (auto* button : bondButtons_) button->hide();
  }
  layout.size = QSizeF(2 * sideInset + bodyWidth, bottom + bottomInset);
  layout_ = layout;
  const NativeRect frame{layout.body.x(), layout.body.y(), layout.body.width(), layout.body.height()};
  if (!(model_.bubbleFrame == frame)) model_.bubbleFrame = frame;
  resize(sizeHint());
  updateGeometry();
  update();
}

bool NativeSpeechBubble::onBody(const QPointF& point) const {
  QPainterPath body;
  const double radius = BrannockRadius::floating();
  body.addRoundedRect(layout_.body, radius, radius);
  return body.contains(point);
}

void NativeSpeechBubble::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const double radius = BrannockRadius::floating();
  QPainterPath body;
  body.addRoundedRect(layout_.body, radius, radius);
  const QRectF tail(layout_.body.center().x() - tailWidth / 2, layout_.body.bottom() - tailHeight + tailDrop, tailWidth,
                    tailHeight);

  // The floating shadow: the body's outline spread in faint layers.
  const BrannockShadow shadow = BrannockShadow::floating();
  if (shadow.radius > 0) {
    const int steps = static_cast<int>(std::ceil(shadow.radius));
    for (int i = steps; i >= 1; --i) {
      QPainterPath layer;
      const QRectF grownBody = layout_.body.adjusted(-i / 2.0, -i / 2.0 + shadow.y, i / 2.0, i / 2.0 + shadow.y);
      layer.addRoundedRect(grownBody, radius + i / 2.0, radius + i / 2.0);
      painter.fillPath(layer, SurfacePainting::color(shadow.color, 1.0 / steps));
    }
  }

  QLinearGradient fill(layout_.body.topLeft(), layout_.body.bottomLeft());
  fill.setColorAt(0, SurfacePainting::color(BrannockTheme::bubbleFillTop()));
  fill.setColorAt(1, SurfacePainting::color(BrannockTheme::bubbleFillBottom()));
  painter.fillPath(body, fill);
  painter.setPen(QPen(SurfacePainting::color(BrannockTheme::bubbleBorder()), 1));
  painter.drawPath(body);
  // The tail's fill covers the body's border between its upper corners;
  // only its slanted sides are stroked.
  painter.fillPath(tailPath(tail, false), SurfacePainting::color(BrannockTheme::bubbleFillBottom()));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(tailPath(tail, true));
  if (brightened()) {
    // Brightness up by 0.04: the same amount added to every channel.
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.fillPath(body, QColor::fromRgbF(0.04f, 0.04f, 0.04f, 1));
    painter.restore();
  }

  const double contentWidth = bodyWidth - 2 * bodyPaddingX;
  drawParagraph(painter, wrap(qs(model_.mainText()), bodyFont(), contentWidth, mainLineSpacing), layout_.mainText,
                bodyFont(), SurfacePainting::color(BrannockTheme::bubbleInk()));
  if (!layout_.asideText.isEmpty()) {
    drawParagraph(painter, wrap(qs(model_.asideText()), asideFont(), contentWidth, asideLineSpacing), layout_.asideText,
                  asideFont(), SurfacePainting::color(BrannockTheme::bubbleAside()));
  }
  if (!layout_.bondBox.isEmpty()) {
    QPainterPath box;
    box.addRoundedRect(layout_.bondBox, BrannockRadius::control(), BrannockRadius::control());
    painter.fillPath(box, SurfacePainting::color(BrannockTheme::paper()));
    painter.setFont(asideFont());
    painter.setPen(SurfacePainting::color(BrannockTheme::secondary()));
    painter.drawText(layout_.bondLine, Qt::AlignCenter | Qt::TextSingleLine, bondLine());
  }
}

void NativeSpeechBubble::showEvent(QShowEvent* event) {
  // Without a compositing manager its panel shows only what it draws.
  WindowShape::of(*this).follow(*this);
  QWidget::showEvent(event);
}

void NativeSpeechBubble::mouseMoveEvent(QMouseEvent* event) {
  if (model_.opensChat() && onBody(event->position())) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  QWidget::mouseMoveEvent(event);
}

void NativeSpeechBubble::mousePressEvent(QMouseEvent* event) {
  pressedOnBody_ = event->button() == Qt::LeftButton && onBody(event->position());
  if (pressedOnBody_) {
    event->accept();
  } else {
    event->ignore();
  }
}

void NativeSpeechBubble::mouseReleaseEvent(QMouseEvent* event) {
  const bool click = pressedOnBody_ && onBody(event->position());
  pressedOnBody_ = false;
  if (click && model_.opensChat() && model_.onOpenChat) model_.onOpenChat();
  event->accept();
}

}  // namespace kw
