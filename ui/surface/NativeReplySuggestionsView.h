#pragma once

#include <QSizeF>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "app/surface/NativeReplySuggestionLayout.h"
#include "backend/chat/ChatReplySuggestion.h"
#include "support/async/Executor.h"
#include "support/async/Liveness.h"
#include "support/async/Spawn.h"
#include "ui/surface/NativeActionButton.h"

namespace kw {

// The column of reply chips beside the character: two to four suggested
// replies, one capsule each, revealed one after another. Presses anywhere
// but on a revealed chip are not its business (hitTest answers nothing), so
// the panel around it can let them through.
class NativeReplySuggestionsView : public QWidget {
 public:
  static constexpr auto revealStep = std::chrono::milliseconds(200);
  static constexpr int fadeMilliseconds = 240;

  NativeReplySuggestionsView(kw::Executor& executor, QWidget* parent = nullptr);
  ~NativeReplySuggestionsView() override;

  std::function<void(const kw::ChatReplySuggestion&)> onSelect;

  // Builds the chips that fit `maximumSize` and takes their size (zero
  // when fewer than two fit). Keeps the revealed count.
  void configure(const std::vector<kw::ChatReplySuggestion>& suggestions, const QSizeF& maximumSize);
  // Reveals the chips one by one from the first.
  void reveal();
  // Whether a point (Qt coordinates of this view) lies on a revealed chip.
  bool containsChip(const QPointF& point) const;
  // The chip button under a revealed chip's point, else nothing.
  QWidget* hitTest(const QPointF& point);

  const std::vector<kw::ChatReplySuggestion>& suggestions() const { return suggestions_; }
  QSizeF columnSize() const { return {layout_.columnWidth, layout_.columnHeight}; }
  std::size_t revealed() const { return revealed_; }
  const std::vector<NativeActionButton*>& chipButtons() const { return buttons_; }
  const std::vector<NativePetCapsule*>& chips() const { return chips_; }

  // The chip font: 13 points, medium.
  static QFont chipFont();

 private:
  void showEvent(QShowEvent* event) override;

  kw::Task<void> revealChips(double slide, kw::LivenessToken alive);
  void selectSuggestion(std::size_t index);
  void showChip(std::size_t index, double slide);
  void setChipReach(std::size_t index, double t, double slide);

  kw::Executor& executor_;
  kw::Liveness alive_;
  std::vector<kw::ChatReplySuggestion> suggestions_;
  NativeReplySuggestionLayout layout_;
  std::vector<NativePetCapsule*> chips_;
  std::vector<NativeActionButton*> buttons_;
  std::vector<std::unique_ptr<QVariantAnimation>> fades_;
  std::size_t revealed_ = std::numeric_limits<std::size_t>::max();
  kw::TaskHandle<void> revealTask_;
};

}  // namespace kw
