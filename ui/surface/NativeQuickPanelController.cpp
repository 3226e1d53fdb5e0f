#include "ui/surface/NativeQuickPanelController.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "app/design/BrannockTokens.h"
#include "support/json/JSONValue.h"
#include "ui/surface/SurfacePainting.h"

namespace kw {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QLabel* makeLabel(QWidget* parent, double points, QFont::Weight weight, const BrannockColor& color) {
  auto* label = new QLabel(parent);
  label->setFont(SurfacePainting::font(points, weight));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, SurfacePainting::color(color));
  label->setPalette(palette);
  return label;
}

void setLabelColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

}  // namespace

// ---- NativeQuickPanelSwitch ----

NativeQuickPanelSwitch::NativeQuickPanelSwitch(QWidget* parent) : NativeActionButton(parent) {
  setCheckable(true);
  setFixedHeight(44);
  setMinimumWidth(44);
  setFont(SurfacePainting::font(13));
}

QSize NativeQuickPanelSwitch::sizeHint() const {
  return {std::max(44, NativeActionButton::sizeHint().width() + 48), 44};
}

bool NativeQuickPanelSwitch::accessibilityPerformPress() {
  if (!isEnabled()) return false;
  click();
  return true;
}

QRectF NativeQuickPanelSwitch::trackRect(const QRectF& frame) {
  return QRectF(frame.right() - 38, frame.center().y() - 9, 32, 18);
}

QRectF NativeQuickPanelSwitch::knobRect(const QRectF& track, bool on) {
  const double left = on ? track.right() - 16 : track.left() + 2;
  return QRectF(left, track.top() + 2, 14, 14);
}

void NativeQuickPanelSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame(rect());
  const bool enabled = isEnabled();
  // Title: wrapped, at most 32 points high, centred vertically.
  painter.setFont(font());
  painter.setPen(SurfacePainting::color(enabled ? BrannockTheme::ink() : BrannockTheme::secondary()));
  const double textWidth = std::max(0.0, frame.width() - 64);
  const QRectF bounding = painter.boundingRect(QRectF(0, 0, textWidth, 32), Qt::TextWordWrap, text());
  const double textHeight = std::min(32.0, bounding.height());
  const QRectF titleBox(frame.left() + 8, frame.center().y() - textHeight / 2, textWidth, textHeight);
  painter.drawText(titleBox, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, text());
  // Track and knob.
  const QRectF track = trackRect(frame);
  BrannockColor fill = BrannockTheme::controlBorder();
  if (!enabled) {
    fill = BrannockTheme::disabledControl();
  } else if (isChecked()) {
    fill = BrannockTheme::teal();
  }
  QPainterPath trackPath;
  trackPath.addRoundedRect(track, 9, 9);
  painter.fillPath(trackPath, SurfacePainting::color(fill, isDown() ? 0.65 : 1));
  painter.setPen(Qt::NoPen);
  painter.setBrush(SurfacePainting::color(BrannockTheme::surface(), enabled ? 1 : 0.8));
  painter.drawEllipse(knobRect(track, isChecked()));
}

// ---- NativeQuickPanelContentView ----

NativeQuickPanelContentView::NativeQuickPanelContentView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setObjectName(QStringLiteral("native-quick-panel"));
  setAccessibleName(QStringLiteral("native-quick-panel"));
}

void NativeQuickPanelContentView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (onClose) onClose();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_Q && (event->modifiers() & Qt::ControlModifier)) {
    if (onQuitKey) onQuitKey();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void NativeQuickPanelContentView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), SurfacePainting::color(BrannockTheme::paper()));
}

// ---- NativeQuickPanelController ----

NativeQuickPanelController::NativeQuickPanelController(std::function<void(Setting, bool)> onSetting,
                                                       std::function<void(Action)> onAction)
    : onSetting_(std::move(onSetting)), onAction_(std::move(onAction)) {
  popup_ = new QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint);
  auto* popupLayout = new QVBoxLayout(popup_);
  popupLayout->setContentsMargins(0, 0, 0, 0);
  popupLayout->setSizeConstraint(QLayout::SetFixedSize);
  content_ = new NativeQuickPanelContentView(popup_);
  content_->setFixedWidth(panelWidth);
  popupLayout->addWidget(content_);
  content_->onClose = [this] { close(); };

  const double l = BrannockSpace::l();
  auto* stack = new QVBoxLayout(content_);
  stack->setContentsMargins(int(l), int(l), int(l), int(l));
  stack->setSpacing(0);

  auto* title = makeLabel(content_, 15, QFont::DemiBold, BrannockTheme::ink());
  title->setText(QStringLiteral("Kelwick"));
  title->setWordWrap(true);
  stack->addWidget(title);
  stack->addSpacing(int(BrannockSpace::s()));

  stageLabel_ = makeLabel(content_, 13, QFont::Normal, BrannockTheme::secondary());
  // The spacing after the stage line goes with it when it hides.
  stageLabel_->setContentsMargins(0, 0, 0, int(BrannockSpace::s()));
  stageLabel_->hide();
  stack->addWidget(stageLabel_);

  auto* statusBlock = new QWidget(content_);
  auto* blockLayout = new QVBoxLayout(statusBlock);
  blockLayout->setContentsMargins(0, 0, 0, 0);
  blockLayout->setSpacing(0);
  auto* statusRow = new QHBoxLayout();
  statusRow->setSpacing(int(BrannockSpace::s()));
  statusDot_ = makeLabel(statusBlock, 8, QFont::Normal, BrannockTheme::secondary());
  statusDot_->setText(QStringLiteral("●"));
  statusDot_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  statusLabel_ = makeLabel(statusBlock, 13, QFont::Normal, BrannockTheme::secondary());
  statusLabel_->setWordWrap(true);
  statusLabel_->setObjectName(QStringLiteral("native-quick-panel-recording-status"));
  statusRow->addWidget(statusDot_, 0, Qt::AlignVCenter);
  statusRow->addWidget(statusLabel_, 1, Qt::AlignVCenter);
  blockLayout->addLayout(statusRow);
  auto* recovery = makeButton(Action::recordingRecovery);
  recovery->setTint(SurfacePainting::color(BrannockTheme::action()));
  blockLayout->addWidget(recovery);
  stack->addWidget(statusBlock);
  stack->addSpacing(int(l));

  auto* workspace = makeButton(Action::workspace);
  workspace->setFill(SurfacePainting::color(BrannockTheme::action()), BrannockRadius::control());
  workspace->setTint(Qt::white);
  stack->addWidget(workspace);
  stack->addSpacing(int(BrannockSpace::m()));
  stack->addWidget(makeSwitch(Setting::recording));
  stack->addSpacing(int(BrannockSpace::m()));
  stack->addWidget(makeSwitch(Setting::visible));
  stack->addWidget(makeButton(Action::quiet));
  stack->addWidget(makeButton(Action::stopSpeech));
  stack->addSpacing(int(BrannockSpace::s()));

  auto* separator = new QWidget(content_);
  separator->setFixedHeight(1);
  separator->setAutoFillBackground(true);
  QPalette separatorPalette = separator->palette();
  separatorPalette.setColor(QPalette::Window, SurfacePainting::color(BrannockTheme::border()));
  separator->setPalette(separatorPalette);
  stack->addWidget(separator);
  stack->addSpacing(int(BrannockSpace::xs()));

  auto* bottom = new QHBoxLayout();
  bottom->setSpacing(0);
  bottom->addWidget(makeButton(Action::settings), 0);
  bottom->addStretch(1);
  bottom->addSpacing(8);
  bottom->addWidget(makeButton(Action::quit), 0);
  stack->addLayout(bottom);
  content_->onQuitKey = [this] { buttons_.at(Action::quit)->click(); };

  // Everything starts off and disabled until the owner's first update.
  update(kw::JSONValue(), kw::JSONValue(), false, std::nullopt, false, NativeQuietState{}, false);
}

NativeQuickPanelController::~NativeQuickPanelController() { delete popup_.data(); }

NativeActionButton* NativeQuickPanelController::makeButton(Action action) {
  auto* button = new NativeActionButton(content_);
  const int tag = static_cast<int>(action);
  QObject::connect(button, &QAbstractButton::clicked, content_, [this, tag] { actionClicked(tag); });
  Qt::Alignment alignment = Qt::AlignLeft;
  if (action == Action::workspace) alignment = Qt::AlignHCenter;
  if (action == Action::quit) alignment = Qt::AlignRight;
  button->setAlignment(alignment | Qt::AlignVCenter);
  button->setFont(SurfacePainting::font(13, action == Action::workspace ? QFont::DemiBold : QFont::Normal));
  button->setTint(SurfacePainting::color(BrannockTheme::ink()));
  button->setIconName(NativeQuickPanel::iconName(action));
  button->setIconSize(17);
  button->setFixedHeight(44);
  button->setMinimumWidth(44);
  button->setObjectName(QStringLiteral("native-quick-panel-") +
                        QString::fromLatin1(NativeQuickPanel::caseName(action)));
  buttons_[action] = button;
  return button;
}

NativeQuickPanelSwitch* NativeQuickPanelController::makeSwitch(Setting setting) {
  auto* control = new NativeQuickPanelSwitch(content_);
  const int tag = static_cast<int>(setting);
  QObject::connect(control, &QAbstractButton::clicked, content_,
                   [this, tag, control] { settingChanged(tag, control->isChecked()); });
  control->setObjectName(QStringLiteral("native-quick-panel-") +
                         QString::fromLatin1(NativeQuickPanel::caseName(setting)));
  switches_[setting] = control;
  return control;
}

void NativeQuickPanelController::update(const kw::JSONValue& settings, const kw::JSONValue& permissions,
                                        bool brannockVisible, const std::optional<std::string>& stageDeviceLabel,
                                        bool speaking, const NativeQuietState& quiet, bool enabled) {
  const NativeQuickPanelState state =
      NativeQuickPanelState::make(settings, permissions, brannockVisible, stageDeviceLabel, speaking, quiet, enabled);
  stageLabel_->setText(state.stageLine ? qs(*state.stageLine) : QString());
  stageLabel_->setVisible(state.stageLine.has_value());
  for (Setting setting : NativeQuickPanel::settings) {
    auto found = switches_.find(setting);
    if (found == switches_.end()) continue;
    const auto& shown = state.at(setting);
    found->second->setText(qs(shown.title));
    found->second->setAccessibleName(qs(shown.title));
    found->second->setChecked(shown.on);
    found->second->setEnabled(shown.enabled);
  }
  statusLabel_->setText(qs(state.status));
  dotColor_ = SurfacePainting::color(state.dot);
  setLabelColor(statusDot_, dotColor_);
  for (Action action : NativeQuickPanel::actions) {
    auto found = buttons_.find(action);
    if (found == buttons_.end()) continue;
    const auto& shown = state.at(action);
    found->second->setText(qs(shown.title));
    found->second->setAccessibleName(qs(shown.title));
    found->second->setEnabled(shown.enabled);
  }
  buttons_.at(Action::recordingRecovery)->setVisible(state.recoveryShown);
  buttons_.at(Action::workspace)->setTitleColor(Qt::white);
  fitPopover();
}

void NativeQuickPanelController::fitPopover() {
  content_->adjustSize();
  if (popup_) popup_->adjustSize();
}

bool NativeQuickPanelController::isShown() const { return popup_ && popup_->isVisible(); }

void NativeQuickPanelController::close() {
  if (popup_) popup_->hide();
}

void NativeQuickPanelController::toggle(QWidget* anchor) {
  if (!anchor) return;
  toggleAt(QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()));
}

void NativeQuickPanelController::toggleAt(const QRect& anchor) {
  if (isShown()) {
    close();
    return;
  }
  const auto place = [&] {
    fitPopover();
    const QSize size = popup_->size();
    QPoint origin(anchor.center().x() - size.width() / 2, anchor.bottom() + 1);
    // Keep the panel on the anchor's screen.
    if (QScreen* screen = QGuiApplication::screenAt(anchor.center())) {
      const QRect area = screen->availableGeometry();
      origin.setX(std::clamp(origin.x(), area.left(), std::max(area.left(), area.right() - size.width() + 1)));
      if (origin.y() + size.height() > area.bottom() + 1) origin.setY(anchor.top() - size.height());
    }
    popup_->move(origin);
  };
  place();
  popup_->show();
  // Laid out again now that its labels are shown: a wrapped line measured
  // before the first showing can come out a few points taller than it is
  // drawn (a fallback font's line height), and the panel would change height
  // on its next update.
  const QSize measured = popup_->size();
  fitPopover();
  if (popup_->size() != measured) place();
  popup_->raise();
  popup_->activateWindow();
  content_->setFocus(Qt::PopupFocusReason);
}

void NativeQuickPanelController::settingChanged(int tag, bool on) {
  const auto setting = NativeQuickPanel::settingForTag(tag);
  if (!setting) return;
  // The switch keeps its new state; the next update sets it from the
  // settings.
  if (onSetting_) onSetting_(*setting, on);
}

void NativeQuickPanelController::actionClicked(int tag) {
  const auto action = NativeQuickPanel::actionForTag(tag);
  if (!action) return;
  if (NativeQuickPanel::closesPanelFirst(*action)) close();
  if (onAction_) onAction_(*action);
}

}  // namespace kw
