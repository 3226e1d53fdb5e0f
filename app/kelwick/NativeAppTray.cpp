#include "app/kelwick/NativeAppTray.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "support/localization/Localization.h"

namespace kw {

namespace {

QIcon starIcon() {
  QIcon icon;
  for (const int side : {16, 22, 32, 48}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double c = side / 2.0;
    const double outer = side * 0.45;
    const double inner = side * 0.13;
    QPainterPath star;
    star.moveTo(c, c - outer);
    star.lineTo(c + inner, c - inner);
    star.lineTo(c + outer, c);
    star.lineTo(c + inner, c + inner);
    star.lineTo(c, c + outer);
    star.lineTo(c - inner, c + inner);
    star.lineTo(c - outer, c);
    star.lineTo(c - inner, c - inner);
    star.closeSubpath();
    painter.setPen(QPen(QColor(40, 40, 40), side / 16.0));
    painter.setBrush(QColor(245, 245, 245));
    painter.drawPath(star);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon NativeAppTray::icon() {
  static const QString glyph = QStringLiteral(":/icons/iconTemplate.svg");
  if (QFile::exists(glyph)) {
    QIcon icon(glyph);
    if (!icon.isNull() && !icon.pixmap(22, 22).isNull()) return icon;
  }
  return starIcon();
}

NativeAppTray::NativeAppTray() : item_(std::make_unique<QSystemTrayIcon>()) {
  item_->setIcon(icon());
  item_->setToolTip(QString::fromStdString(kw::L("Kelwick")));
  QObject::connect(item_.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
    // Both buttons toggle the quick panel; a middle click or a double
    // click (which follows a click already handled) does nothing more.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::Context) return;
    if (onClick) onClick();
  });
  item_->show();
}

NativeAppTray::~NativeAppTray() = default;

QRect NativeAppTray::geometry() const { return item_->geometry(); }

bool NativeAppTray::shown() const { return item_->isVisible(); }

}  // namespace kw
