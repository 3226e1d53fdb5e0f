#include "ui/dragassist/NativePermissionDragPanelView.h"

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QUrl>

#include "support/localization/Localization.h"
#include "ui/pet/NativePetView.h"

namespace kw {

namespace {

QString catalogText(std::string_view key) {
  return QString::fromStdString(kw::NativeLocalization::text(key, kw::NativeLocalization::language()));
}

QString programName() {
  const QString display = QGuiApplication::applicationDisplayName();
  return display.isEmpty() ? QStringLiteral("Kelwick") : display;
}

constexpr int rowTop = 36;  // label top 10, its line, then 8

}  // namespace

NativePermissionDragPanelView::NativePermissionDragPanelView(NativePermissionDragAssistant& assistant)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      assistant_(assistant),
      label_(new QLabel(this)),
      close_(new QToolButton(this)),
      icon_(new QLabel(this)),
      name_(new QLabel(this)) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setObjectName("native-permission-drag-panel");
  resize(400, 92);

  const QString prompt = catalogText("把我拖进上面的列表");
  label_->setText(prompt);
  QFont font = label_->font();
  font.setPixelSize(13);
  label_->setFont(font);
  label_->setForegroundRole(QPalette::PlaceholderText);
  // Presses on the texts land on the panel, which starts the drag.
  label_->setAttribute(Qt::WA_TransparentForMouseEvents);

  close_->setText(QStringLiteral("✕"));
  close_->setAutoRaise(true);
  close_->setFixedSize(18, 18);
  close_->setAccessibleDescription(catalogText("关闭"));
  close_->setObjectName("native-permission-drag-close");
  QObject::connect(close_, &QToolButton::clicked, [this] { assistant_.closeClicked(); });

  icon_->setPixmap(QApplication::windowIcon().pixmap(32, 32));
  icon_->setFixedSize(32, 32);
  icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
  name_->setText(programName());
  QFont nameFont = name_->font();
  nameFont.setPixelSize(13);
  nameFont.setWeight(QFont::Medium);
  name_->setFont(nameFont);
  name_->setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(prompt);
}

NativeRect NativePermissionDragPanelView::frame() const {
  const QRect g = geometry();
  return {double(g.x()), NativePetView::primaryScreenHeight() - g.y() - g.height(), double(g.width()),
          double(g.height())};
}

void NativePermissionDragPanelView::setFrame(const NativeRect& frame) {
  const double top = NativePetView::primaryScreenHeight() - frame.y - frame.height;
  setGeometry(int(std::lround(frame.x)), int(std::lround(top)), int(std::lround(frame.width)),
              int(std::lround(frame.height)));
}

void NativePermissionDragPanelView::orderFront() {
  show();
  raise();
}

void NativePermissionDragPanelView::orderOut() { hide(); }

void NativePermissionDragPanelView::resizeEvent(QResizeEvent*) {
  const int w = width();
  const int lineHeight = label_->sizeHint().height();
  close_->move(w - 10 - 18, 10 + (lineHeight - 18) / 2);
  label_->setGeometry(14, 10, std::max(0, close_->x() - 8 - 14), lineHeight);
  const int rowHeight = std::max(0, height() - 8 - rowTop);
  icon_->move(8 + 8, rowTop + (rowHeight - 32) / 2);
  name_->setGeometry(icon_->x() + 32 + 10, rowTop, std::max(0, w - 8 - 8 - (icon_->x() + 42)), rowHeight);
}

void NativePermissionDragPanelView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  QPainterPath surface;
  surface.addRoundedRect(rect(), 12, 12);
  painter.fillPath(surface, palette().window());
  // The row: a quiet rounded field the user drags.
  QColor rowColour = palette().text().color();
  rowColour.setAlphaF(0.1f);
  QPainterPath row;
  row.addRoundedRect(QRectF(8, rowTop, width() - 16, height() - 8 - rowTop), 8, 8);
  painter.fillPath(row, rowColour);
}

void NativePermissionDragPanelView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressedAt_ = event->position().toPoint();
}

void NativePermissionDragPanelView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton) || dragging_) return;
  if ((event->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) return;
  startDrag();
}

void NativePermissionDragPanelView::startDrag() {
  dragging_ = true;
  auto* mime = new QMimeData;
  mime->setUrls({QUrl::fromLocalFile(QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath())});
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  drag->setPixmap(icon_->pixmap());
  dragEnded(drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction));
}

void NativePermissionDragPanelView::dragEnded(Qt::DropAction action) {
  dragging_ = false;
  if (action != Qt::IgnoreAction) assistant_.dismiss("dropped");
}

}  // namespace kw
