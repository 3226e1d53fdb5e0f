// The painted shape's geometry and strokes, drawn straight into an image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "ui/design/BrannockShape.h"

namespace kw {
namespace {

TEST(BrannockShape, ContinuousCornersStartEarlierAndAreFullerThanCircularOnes) {
  // Large enough that the differences are whole fractions of a point.
  const qreal r = 100;
  const QRectF rect(0, 0, 1000, 500);
  const QPainterPath continuous = BrannockShape::outline(rect, r, false);
  QPainterPath circular;
  circular.addRoundedRect(rect, r, r);
  struct Case {
    QPointF point;
    bool inContinuous;
    bool inCircular;
  };
  const Case cases[] = {
      // Just below the top edge 1.2 radii from the corner: a circular
      // corner is straight there already, a continuous one still curving.
      {{1.2 * r, 0.001 * r}, false, true},
      // Half a radius in and on the diagonal, the continuous corner is the
      // fuller one.
      {{0.5 * r, 0.12 * r}, true, false},
      {{0.28 * r, 0.28 * r}, true, false},
      // Far from the corners: inside both.
      {{500, 250}, true, true},
      {{500, 0.5}, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(continuous.contains(c.point), c.inContinuous) << c.point.x() << "," << c.point.y();
    EXPECT_EQ(circular.contains(c.point), c.inCircular) << c.point.x() << "," << c.point.y();
  }
  // Every corner alike: the shape is symmetric.
  for (const QPointF p : {QPointF(1.2 * r, 0.001 * r), QPointF(0.5 * r, 0.12 * r), QPointF(0.28 * r, 0.28 * r)}) {
    EXPECT_EQ(continuous.contains(QPointF(1000 - p.x(), p.y())), continuous.contains(p));
    EXPECT_EQ(continuous.contains(QPointF(p.x(), 500 - p.y())), continuous.contains(p));
    EXPECT_EQ(continuous.contains(QPointF(1000 - p.x(), 500 - p.y())), continuous.contains(p));
    EXPECT_EQ(continuous.contains(QPointF(p.y(), p.x())), continuous.contains(p)) << "the same along both edges";
  }
}

TEST(BrannockShape, ARadiusTooLargeForTheRectangleIsShortenedAndACapsuleIsRound) {
  // 28 high: corners may reach at most 14 along an edge.
  const QPainterPath small = BrannockShape::outline(QRectF(0, 0, 44, 28), 40, false);
  EXPECT_EQ(small.boundingRect(), QRectF(0, 0, 44, 28));
  EXPECT_TRUE(small.contains(QPointF(22, 1))) << "the top edge keeps a straight middle";
  EXPECT_TRUE(small.contains(QPointF(1, 14)));
  const QPainterPath capsule = BrannockShape::outline(QRectF(0, 0, 60, 20), 0, true);
  EXPECT_FALSE(capsule.contains(QPointF(1, 1)));
  EXPECT_TRUE(capsule.contains(QPointF(10, 10)));
  EXPECT_TRUE(BrannockShape::outline(QRectF(0, 0, 0, 10), 4, false).isEmpty());
}

QImage paint(BrannockShape& shape) {
  QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  shape.paint(&painter);
  return image;
}

TEST(BrannockShape, AnInsideStrokeStaysWithinTheBoundsAndACentredOneHalfLeavesThem) {
  BrannockShape shape;
  shape.setSize({40, 20});
  shape.setRadius(4);
  shape.setStrokeColor(Qt::red);
  shape.setStrokeWidth(2);
  const QImage inside = paint(shape);
  // Mid-height on the left edge: the 2-point line covers columns 0 and 1.
  EXPECT_EQ(inside.pixelColor(0, 10), QColor(Qt::red));
  EXPECT_EQ(inside.pixelColor(1, 10), QColor(Qt::red));
  EXPECT_EQ(inside.pixelColor(2, 10).alpha(), 0);

  shape.setStrokeAlignment(BrannockShape::Centred);
  const QImage centred = paint(shape);
  EXPECT_EQ(centred.pixelColor(0, 10), QColor(Qt::red));
  EXPECT_EQ(centred.pixelColor(1, 10).alpha(), 0) << "the other half lies outside the bounds";

  // With room around it (bleed) the centred line shows whole.
  shape.setBleed(1);
  const QImage bled = paint(shape);
  EXPECT_EQ(bled.pixelColor(0, 10), QColor(Qt::red));
  EXPECT_EQ(bled.pixelColor(1, 10), QColor(Qt::red));
}

TEST(BrannockShape, AGradientRunsFromTheTopColourToTheBottomOne) {
  BrannockShape shape;
  shape.setSize({40, 20});
  shape.setFillColor(Qt::green);
  shape.setGradientTop(QColor(255, 255, 255));
  shape.setGradientBottom(QColor(0, 0, 0));
  const QImage image = paint(shape);
  EXPECT_GT(image.pixelColor(20, 0).red(), 240);
  EXPECT_LT(image.pixelColor(20, 19).red(), 15);
  EXPECT_EQ(image.pixelColor(20, 10).green(), image.pixelColor(20, 10).red()) << "the gradient wins over the fill";
}

}  // namespace
}  // namespace kw
