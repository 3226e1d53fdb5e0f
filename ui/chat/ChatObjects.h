#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/chatpage/NativeChatHeader.h"
#include "app/chatpage/NativeChatRows.h"
#include "app/chatpage/NativeChatTimeline.h"
#include "support/async/Liveness.h"
#include "support/base/ObserverList.h"
#include "support/json/JSONValue.h"
#include "ui/qt/KeyedListModel.h"

namespace kw {

class Executor;
class NativeChatPageModel;
class NativeChatPageStore;

// What the chat page needs besides the store's chat view: where the
// character's pictures are, the quiet line, and the application's actions
// a row's menu and links use. The QML finds it as the context property
// "chatHost". Main thread only; the store and the executor outlive it.
class QmlChatHost final : public QObject {
  Q_OBJECT
  // The quiet state's message; empty while there is none.
  Q_PROPERTY(QString quietMessage READ quietMessage NOTIFY quietMessageChanged)

 public:
  QmlChatHost(NativeChatPageStore& store, Executor& main, std::filesystem::path presentationRoot,
              QObject* parent = nullptr);
  ~QmlChatHost() override;

  NativeChatPageStore& store() const { return store_; }
  Executor& executor() const { return main_; }
  const std::filesystem::path& presentationRoot() const { return presentationRoot_; }

  // The application reads a text aloud; without it no row offers "朗读".
  std::function<void(const std::string& text)> readAloud;
  // Attaches a quoted message to the composer (title, summary).
  std::function<void(const std::string& title, const std::string& summary)> quote;
  // Opens a link of a message; by default the desktop's handler does.
  std::function<void(const QUrl& url)> openLink;
  // Milliseconds since 1970 now, and the calendar the day rules count in.
  std::function<double()> now;
  NativeChatCalendar calendar = NativeChatCalendar::current();

  QString quietMessage() const { return quietMessage_; }
  void setQuietMessage(const QString& message);

  // The image source of the round avatar's picture for a mood, or of a
  // row's cropped head for a path relative to the presentation resources;
  // the neutral head when the picture cannot be read; empty when neither
  // can, and the view draws its symbol.
  QString avatarSource(std::string_view mood) const;
  QString headSource(std::string_view relativePath) const;

  // The opacity of typing dot `index` now.
  Q_INVOKABLE double typingDotOpacity(int index, bool reduceMotion) const;

 Q_SIGNALS:
  void quietMessageChanged();

 private:
  NativeChatPageStore& store_;
  Executor& main_;
  const std::filesystem::path presentationRoot_;
  QString quietMessage_;
};

// The chat log's timeline rows, keyed by their items' timeline ids (the
// role "rowID"), each row's whole presentation the role "row".
class NativeChatRowsModel final : public KeyedListModel {
  Q_OBJECT

 public:
  using Row = Item;

  explicit NativeChatRowsModel(QObject* parent = nullptr) : KeyedListModel("rowID", "row", parent) {}

  const std::vector<Row>& rows() const { return items(); }
  void setRows(std::vector<Row> rows) { setItems(std::move(rows)); }
};

// The presentation of one message row for the QML: side, avatar, texts
// (plain and as rich text with links), tooltip, menu and the spoken form
// ("whole", "typing" or "revealing").
QVariantMap nativeChatMessageRowMap(const QmlChatHost& host, const JSONValue& item, bool showsAvatar,
                                    bool canReadAloud, const NativeSpokenRowDisplay& spoken = {});

// The chat page over NativeChatPageModel: what the header, the notices, the
// log and its rows show, and the page's actions. On screen from completion
// until the object goes. Scalar values are announced by `changed` once per
// turn of the executor, and at once before a scroll; the rows change at
// once, so that the scroll requests that follow them find the new rows
// laid out. The scroll and focus requests are signals the view performs.
class NativeChatPageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(QObject* host READ host WRITE setHost NOTIFY changed)
  Q_PROPERTY(QObject* rows READ rows CONSTANT)

  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  // The header.
  Q_PROPERTY(QString mood READ mood NOTIFY changed)
  Q_PROPERTY(QString moodLabel READ moodLabel NOTIFY changed)
  Q_PROPERTY(QString avatarSource READ avatarSource NOTIFY changed)
  Q_PROPERTY(QString weather READ weather NOTIFY changed)
  Q_PROPERTY(QVariantList bondFill READ bondFill NOTIFY changed)
  Q_PROPERTY(QString wideSummary READ wideSummary NOTIFY changed)
  Q_PROPERTY(QString compactSummary READ compactSummary NOTIFY changed)
  Q_PROPERTY(bool relationshipOpen READ relationshipOpen NOTIFY changed)
  Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY changed)
  // The failure notice: its text, empty without one.
  Q_PROPERTY(QString notice READ notice NOTIFY changed)
  Q_PROPERTY(bool preparing READ preparing NOTIFY changed)
  // The log.
  Q_PROPERTY(bool showsLoadEarlier READ showsLoadEarlier NOTIFY changed)
  Q_PROPERTY(QString loadEarlierTitle READ loadEarlierTitle NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool showsLoadingRow READ showsLoadingRow NOTIFY changed)
  Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY changed)
  // The rows the log makes up: empty maps when absent.
  Q_PROPERTY(QVariantMap pendingRow READ pendingRow NOTIFY changed)
  Q_PROPERTY(QVariantMap arrivingRow READ arrivingRow NOTIFY changed)
  Q_PROPERTY(bool showsTypingIndicator READ showsTypingIndicator NOTIFY changed)
  Q_PROPERTY(bool showsNewMessages READ showsNewMessages NOTIFY changed)
  Q_PROPERTY(bool chatInputFocused READ chatInputFocused NOTIFY changed)

 public:
  explicit NativeChatPageState(QObject* parent = nullptr);
  ~NativeChatPageState() override;

  QObject* host() const;
  void setHost(QObject* host);
  QObject* rows() { return &rows_; }
  NativeChatPageModel* model() const { return model_.get(); }

  bool visible() const;
  QString mood() const;
  QString moodLabel() const;
  QString avatarSource() const;
  QString weather() const;
  QVariantList bondFill() const;
  QString wideSummary() const;
  QString compactSummary() const;
  bool relationshipOpen() const;
  bool searchOpen() const;
  QString notice() const;
  bool preparing() const;
  bool showsLoadEarlier() const;
  QString loadEarlierTitle() const;
  bool loading() const;
  bool showsLoadingRow() const;
  bool showsEmpty() const;
  QVariantMap pendingRow() const;
  QVariantMap arrivingRow() const;
  bool showsTypingIndicator() const;
  bool showsNewMessages() const;
  bool chatInputFocused() const;

  // The log's geometry, in its own coordinates.
  Q_INVOKABLE void setViewportHeight(double height);
  Q_INVOKABLE void setContentGeometry(double top, double bottom, double height);

  Q_INVOKABLE void retry();
  Q_INVOKABLE void loadEarlier();
  Q_INVOKABLE void showNewMessages();
  Q_INVOKABLE void openRelationship();
  Q_INVOKABLE void openSearch();
  Q_INVOKABLE void closeSheets();
  Q_INVOKABLE void setChatInputFocused(bool focused);
  // A row's menu: "朗读" and "引用" act on the message's whole text.
  Q_INVOKABLE void readAloud(const QString& text);
  Q_INVOKABLE void quote(const QString& text);
  // A link of a message; only http, https and mailto addresses open.
  Q_INVOKABLE void openLink(const QString& url);

  void classBegin() override {}
  void componentComplete() override;

 Q_SIGNALS:
  void changed();
  // Scroll the end spacer to the bottom, without animation.
  void scrollToEnd();
  // Scroll the row with `id` to the centre; an empty id scrolls to the end.
  void revealRow(const QString& id);
  // Give the composer's field the keyboard focus.
  void focusComposer();

 private:
  void start();
  void modelChanged();
  void syncRows(bool force);
  void scheduleChanged();
  // Announces the scalar values now, in place of a pending announcement.
  void announce();
  // Reads what the properties show, once for each announcement: the
  // model computes several of them from the whole timeline.
  void refresh();
  // The values of the properties `changed` announces, as last announced.
  QVariantList announcedValues() const;

  QPointer<QmlChatHost> host_;
  bool complete_ = false;
  std::unique_ptr<NativeChatPageModel> model_;
  NativeChatRowsModel rows_;
  // What the rows were last built from: the timeline's revision, and for
  // each row a hash of its item, the item before it and, for the last row,
  // the spoken reply.
  std::optional<std::uint64_t> builtRevision_;
  std::unordered_map<QString, std::uint64_t> builtKeys_;
  std::string builtNowPeriod_;
  NativeSpokenReplyState builtSpoken_;
  bool builtCanReadAloud_ = false;
  // The request counters already performed.
  std::int64_t endScrollNow_ = 0;
  std::int64_t scrollRequest_ = 0;
  std::int64_t revealRequest_ = 0;
  std::int64_t focusGrants_ = 0;
  struct Shown {
    bool visible = false;
    NativeChatHeaderPresentation header;
    QString avatarSource;
    QString notice;
    bool showsEmpty = false;
    QVariantMap pendingRow;
    QVariantMap arrivingRow;
    bool showsTypingIndicator = false;
  };
  Shown shown_;
  QVariantList announced_;
  bool posted_ = false;
  ObserverSubscription modelSubscription_;
  ObserverSubscription languageSubscription_;
  Liveness liveness_;
};

}  // namespace kw
