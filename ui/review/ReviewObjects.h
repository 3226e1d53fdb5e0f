#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "support/base/ObserverList.h"

namespace kw {

class NativeReviewViewModel;

// The review view's model as its QML reads it: the header (title, subtitle,
// period, whether forward is possible), the loading row, the failure notice
// and the page content, computed once per change. Texts are in the
// interface language. The model announces changes; they are read again on
// the next turn of the event loop and `changed` fires once then. Main thread
// only; the model outlives it.
class QmlReviewView final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
  Q_PROPERTY(QString period READ period NOTIFY changed)
  Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
  Q_PROPERTY(bool showsLoadingRow READ showsLoadingRow NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool hasContent READ hasContent NOTIFY changed)
  // The page content of the shown document (NativeReviewContentModel, as
  // maps and lists with colours resolved); empty without a document. It
  // announces itself only when it differs: every new value rebuilds the
  // page's panels.
  Q_PROPERTY(QVariantMap content READ content NOTIFY contentChanged)

 public:
  explicit QmlReviewView(NativeReviewViewModel& model, QObject* parent = nullptr);
  ~QmlReviewView() override;

  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }
  QString period() const { return period_; }
  bool canGoForward() const { return canGoForward_; }
  bool showsLoadingRow() const { return showsLoadingRow_; }
  bool failed() const { return failed_; }
  bool hasContent() const { return hasContent_; }
  QVariantMap content() const { return content_; }

  Q_INVOKABLE void turn(int step);
  Q_INVOKABLE void switchPeriod(const QString& period);
  Q_INVOKABLE void retry();

  // Reads the model now (the gallery's scenes draw at once).
  void refresh();

 Q_SIGNALS:
  void changed();
  void contentChanged();

 private:
  void schedule();

  NativeReviewViewModel& model_;
  QString title_;
  QString subtitle_;
  QString period_;
  bool canGoForward_ = false;
  bool showsLoadingRow_ = false;
  bool failed_ = false;
  bool hasContent_ = false;
  QVariantMap content_;
  bool posted_ = false;
  ObserverSubscription modelSubscription_;
  ObserverSubscription languageSubscription_;
};

}  // namespace kw
