#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"
#include "ui/qt/KeyedListModel.h"

namespace kw {

class Executor;
class NativeHomeModel;
class NativeHomeStore;

// What the home page needs besides its model: the store it reads and the
// executor its loads and timer run on. The QML finds it as the context
// property "homeHost". Main thread only; the store and the executor
// outlive it.
class QmlHomeHost final : public QObject {
  Q_OBJECT

 public:
  QmlHomeHost(NativeHomeStore& store, Executor& main, QObject* parent = nullptr);
  ~QmlHomeHost() override;

  NativeHomeStore& store() const { return store_; }
  Executor& executor() const { return main_; }

  // The image source of the round avatar's picture for a mood under the
  // character's presentation resources; the neutral head when that picture
  // cannot be read; empty when neither can, and the view draws its symbol.
  static QString avatarSource(const std::filesystem::path& presentationRoot, std::string_view mood);

 private:
  NativeHomeStore& store_;
  Executor& main_;
};

// The home page's days, one row per entry of the model's day list, keyed by
// the entry's key (the logical day, with an occurrence suffix for a
// repeat; the role "dayKey"), each day's whole presentation the role
// "day". A day whose key stays keeps its delegate and so the done list's
// expansion.
class NativeHomeDaysModel final : public KeyedListModel {
  Q_OBJECT

 public:
  using Day = Item;

  explicit NativeHomeDaysModel(QObject* parent = nullptr) : KeyedListModel("dayKey", "day", parent) {}

  const std::vector<Day>& days() const { return items(); }
  // The model suffixes repeated days; a repeat that slips through keeps its
  // first day.
  void setDays(std::vector<Day> days) { setItems(std::move(days)); }
};

// The home page over NativeHomeModel: the latest-line bubble, the loading
// and failure rows, the analysis notice, the empty state, the days and the
// Earlier button, and the page's actions. The model lives from completion
// until the object goes. Scalar values are announced by `changed` once per
// turn of the executor and only when one of them changed; the days change
// at once, by difference.
class NativeHomePageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY changed)
  Q_PROPERTY(QObject* days READ days CONSTANT)

  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  Q_PROPERTY(bool showsBubble READ showsBubble NOTIFY changed)
  Q_PROPERTY(QString bubbleText READ bubbleText NOTIFY changed)
  Q_PROPERTY(QString avatarSource READ avatarSource NOTIFY changed)
  Q_PROPERTY(bool userAway READ userAway NOTIFY changed)
  Q_PROPERTY(bool showsLoadingRow READ showsLoadingRow NOTIFY changed)
  Q_PROPERTY(bool showsFailureRow READ showsFailureRow NOTIFY changed)
  // The analysis notice's message; empty without one.
  Q_PROPERTY(QString analysisNotice READ analysisNotice NOTIFY changed)
  Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY changed)
  // The empty state: symbol, title, detail, showsEnableButton, enableTitle.
  Q_PROPERTY(QVariantMap emptyState READ emptyState NOTIFY changed)
  Q_PROPERTY(bool showsEarlier READ showsEarlier NOTIFY changed)
  Q_PROPERTY(bool earlierEnabled READ earlierEnabled NOTIFY changed)
  Q_PROPERTY(QString earlierTitle READ earlierTitle NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool failed READ failed NOTIFY changed)
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  // What the page shows, as the performance check reads it; empty unless a
  // performance run observes the program.
  Q_PROPERTY(QVariant performanceContents READ performanceContents NOTIFY changed)

 public:
  explicit NativeHomePageState(QObject* parent = nullptr);
  ~NativeHomePageState() override;

  QObject* host() const;
  void setHost(QObject* host);
  QObject* days() { return &days_; }
  NativeHomeModel* model() const { return model_.get(); }

  bool visible() const { return shown_.visible; }
  bool showsBubble() const { return shown_.showsBubble; }
  QString bubbleText() const { return shown_.bubbleText; }
  QString avatarSource() const { return shown_.avatarSource; }
  bool userAway() const { return shown_.userAway; }
  bool showsLoadingRow() const { return shown_.showsLoadingRow; }
  bool showsFailureRow() const { return shown_.showsFailureRow; }
  QString analysisNotice() const { return shown_.analysisNotice; }
  bool showsEmptyState() const { return shown_.showsEmptyState; }
  QVariantMap emptyState() const { return shown_.emptyState; }
  bool showsEarlier() const { return shown_.showsEarlier; }
  bool earlierEnabled() const { return shown_.earlierEnabled; }
  QString earlierTitle() const { return shown_.earlierTitle; }
  bool loading() const { return shown_.loading; }
  bool failed() const { return shown_.failed; }
  bool loaded() const { return shown_.loaded; }
  QVariant performanceContents() const;

  Q_INVOKABLE void retry();
  Q_INVOKABLE void loadEarlier();
  Q_INVOKABLE void reply();
  Q_INVOKABLE void enableRecording();
  // A tap on a row or a just-seen entry of the day `dayKey`: the target
  // the row's map carries ("matterIndex", -1 for none, and "cardID").
  Q_INVOKABLE void open(const QString& dayKey, int matterIndex, const QString& cardID);
  // The done toggle's accessibility value in the interface language.
  Q_INVOKABLE QString doneToggleValue(bool expanded) const;
  // `font` in its semibold weight (the card's section headings).
  Q_INVOKABLE static QFont semibold(QFont font);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();

 private:
  void start();
  void modelChanged();
  void syncDays(bool force);
  void scheduleChanged();
  void announce();
  void refresh();
  QVariantList announcedValues() const;

  QPointer<QmlHomeHost> host_;
  bool complete_ = false;
  std::unique_ptr<NativeHomeModel> model_;
  NativeHomeDaysModel days_;
  // The model's days revision the days were last built from.
  std::uint64_t builtRevision_ = 0;
  bool built_ = false;
  struct Shown {
    bool visible = false;
    bool showsBubble = false;
    QString bubbleText;
    QString avatarSource;
    bool userAway = false;
    bool showsLoadingRow = false;
    bool showsFailureRow = false;
    QString analysisNotice;
    bool showsEmptyState = false;
    QVariantMap emptyState;
    bool showsEarlier = false;
    bool earlierEnabled = false;
    QString earlierTitle;
    bool loading = false;
    bool failed = false;
    bool loaded = false;
    QString performanceContents;
  };
  Shown shown_;
  QVariantList announced_;
  bool posted_ = false;
  ObserverSubscription modelSubscription_;
  ObserverSubscription languageSubscription_;
  Liveness liveness_;
};

}  // namespace kw
