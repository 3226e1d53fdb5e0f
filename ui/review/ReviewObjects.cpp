#include "ui/review/ReviewObjects.h"

#include <QMetaObject>
#include <string>

#include "app/review/NativeReviewViewModel.h"
#include "support/localization/NativeLanguage.h"

namespace kw {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QStringList metricLinesOf(const NativeReviewPresentation& presentation) {
  QStringList lines;
  for (const auto& metric : presentation.metrics()) {
    std::string line = metric.title.empty() ? metric.value : metric.title + " · " + metric.value;
    for (const std::string* part : {&metric.detail, &metric.comparison}) {
      if (!part->empty()) line += " · " + *part;
    }
    lines.push_back(qs(line));
  }
  return lines;
}

}  // namespace

QmlReviewView::QmlReviewView(NativeReviewViewModel& model, QObject* parent) : QObject(parent), model_(model) {
  modelSubscription_ = model_.onChanged([this] { schedule(); });
  // The new language is in force when this is called: the texts are read at once.
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this](const std::string&) { refresh(); });
  refresh();
}

QmlReviewView::~QmlReviewView() = default;

void QmlReviewView::turn(int step) { model_.turn(step < 0 ? -1 : 1); }

void QmlReviewView::switchPeriod(const QString& period) { model_.switchPeriod(period.toStdString()); }

void QmlReviewView::retry() { model_.retry(); }

void QmlReviewView::schedule() {
  if (posted_) return;
  posted_ = true;
  // Queued on this object: a post that outlives it is dropped with it.
  QMetaObject::invokeMethod(
      this,
      [this] {
        posted_ = false;
        refresh();
      },
      Qt::QueuedConnection);
}

void QmlReviewView::refresh() {
  title_ = qs(model_.title());
  subtitle_ = qs(model_.subtitle().value_or(std::string()));
  period_ = qs(model_.period());
  canGoForward_ = model_.canGoForward();
  showsLoadingRow_ = model_.showsLoadingRow();
  failed_ = model_.failed();
  hasContent_ = !model_.response().isNull();
  metricLines_ = hasContent_ ? metricLinesOf(model_.presentation()) : QStringList();
  const auto fallback = model_.fallbackUpcoming();
  hasFallback_ = fallback.has_value();
  fallbackLines_.clear();
  if (fallback) {
    for (const auto& day : fallback->upcomingDays()) {
      for (const auto& item : day.items) {
        fallbackLines_.push_back(qs(item.time ? *item.time + "  " + item.title : item.title));
      }
    }
  }
  Q_EMIT changed();
}

}  // namespace kw
