#include "ui/surface/NativeReplySuggestionsView.h"

#include <QFontMetricsF>

#include "app/design/BrannockTokens.h"
#include "support/async/Cancellation.h"
#include "support/async/CancellationError.h"
#include "support/async/Sleep.h"
#include "ui/pet/WindowShape.h"
#include "ui/surface/SurfacePainting.h"

namespace kw {

NativeReplySuggestionsView::NativeReplySuggestionsView(kw::Executor& executor, QWidget* parent)
    : QWidget(parent), executor_(executor) {
  setAttribute(Qt::WA_TranslucentBackground);
  resize(0, 0);
}

NativeReplySuggestionsView::~NativeReplySuggestionsView() {
  if (revealTask_) revealTask_.cancel();
}

QFont NativeReplySuggestionsView::chipFont() { return SurfacePainting::font(13, QFont::Medium); }

void NativeReplySuggestionsView::configure(const std::vector<kw::ChatReplySuggestion>& suggestions,
                                           const QSizeF& maximumSize) {
  fades_.clear();
  for (NativePetCapsule* chip : chips_) delete chip;
  chips_.clear();
  buttons_.clear();
  suggestions_.clear();

  std::vector<std::string> texts;
  texts.reserve(suggestions.size());
  for (const auto& suggestion : suggestions) texts.push_back(suggestion.text);
  const QFontMetricsF metrics(chipFont());
  layout_ = NativeReplySuggestionLayout::make(
      texts, maximumSize.width(), maximumSize.height(), [&metrics](std::string_view text) {
        return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      });
  resize(static_cast<int>(std::ceil(layout_.viewWidth)), static_cast<int>(std::ceil(layout_.viewHeight)));
  for (std::size_t i = 0; i < layout_.accepted.size(); ++i) {
    const auto& suggestion = suggestions[layout_.accepted[i]];
    suggestions_.push_back(suggestion);
    auto* chip = new NativePetCapsule(this);
    chip->setGeometry(SurfacePainting::toQt(layout_.chips[i], height()).toRect());
    auto* button = new NativeActionButton(chip);
    button->setGeometry(chip->rect());
    const QString title = QString::fromStdString(suggestion.text);
    button->setText(title);
    button->setFont(chipFont());
    button->setTint(SurfacePainting::color(BrannockTheme::bubbleInk()));
    button->setAccessibleName(title);
    QObject::connect(button, &QAbstractButton::clicked, this, [this, i] { selectSuggestion(i); });
    const bool hiddenYet = i >= revealed_;
    chip->setOpacity(hiddenYet ? 0 : 1);
    button->setOpacity(hiddenYet ? 0 : 1);
    // A chip not yet revealed lets presses through.
    button->setAttribute(Qt::WA_TransparentForMouseEvents, hiddenYet);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents, hiddenYet);
    chip->show();
    chips_.push_back(chip);
    buttons_.push_back(button);
    fades_.push_back(nullptr);
  }
}

void NativeReplySuggestionsView::setChipReach(std::size_t index, double t, double slide) {
  NativePetCapsule* chip = chips_[index];
  const QRectF laid = SurfacePainting::toQt(layout_.chips[index], height());
  // Down by the slide distance at the start, back in place at the end.
  chip->move(static_cast<int>(std::lround(laid.x())), static_cast<int>(std::lround(laid.y() + slide * (1 - t))));
  chip->setOpacity(t);
  buttons_[index]->setOpacity(t);
}

void NativeReplySuggestionsView::showChip(std::size_t index, double slide) {
  chips_[index]->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  buttons_[index]->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  setChipReach(index, 0, slide);
  auto fade = std::make_unique<QVariantAnimation>();
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setDuration(fadeMilliseconds);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(fade.get(), &QVariantAnimation::valueChanged, this,
                   [this, index, slide](const QVariant& value) { setChipReach(index, value.toDouble(), slide); });
  fade->start();
  fades_[index] = std::move(fade);
}

void NativeReplySuggestionsView::reveal() {
  if (revealTask_) revealTask_.cancel();
  revealed_ = 0;
  for (std::size_t i = 0; i < chips_.size(); ++i) {
    fades_[i].reset();
    setChipReach(i, 0, 0);
    chips_[i]->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    buttons_[i]->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }
  const double slide = SurfacePainting::reduceMotion() ? 0 : BrannockSpace::s();
  revealTask_ = kw::spawn(executor_, revealChips(slide, alive_.token()));
}

kw::Task<void> NativeReplySuggestionsView::revealChips(double slide, kw::LivenessToken alive) {
  for (std::size_t i = 0;; ++i) {
    if (!alive || i >= chips_.size()) co_return;
    if (i > 0) {
      try {
        co_await kw::sleep(revealStep);
      } catch (const kw::CancellationError&) {
        co_return;
      }
      if (!alive || i >= chips_.size()) co_return;
    }
    if (co_await kw::isCancelled()) co_return;
    revealed_ = i + 1;
    showChip(i, slide);
  }
}

bool NativeReplySuggestionsView::containsChip(const QPointF& point) const {
  return layout_.containsChip(SurfacePainting::fromQt(point, height()), revealed_);
}

QWidget* NativeReplySuggestionsView::hitTest(const QPointF& point) {
  if (!containsChip(point)) return nullptr;
  QWidget* child = childAt(point.toPoint());
  return child ? child : this;
}

void NativeReplySuggestionsView::showEvent(QShowEvent* event) {
  // Without a compositing manager its panel shows only the chips drawn.
  WindowShape::of(*this).follow(*this);
  QWidget::showEvent(event);
}

void NativeReplySuggestionsView::selectSuggestion(std::size_t index) {
  if (index < suggestions_.size() && onSelect) onSelect(suggestions_[index]);
}

}  // namespace kw
