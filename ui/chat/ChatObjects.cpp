#include "ui/chat/ChatObjects.h"

#include <QDesktopServices>
#include <QHash>
#include <algorithm>
#include <bit>
#include <chrono>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/chatpage/NativeChatHeader.h"
#include "app/chatpage/NativeChatPageModel.h"
#include "app/design/BrannockPresentation.h"
#include "app/design/BrannockText.h"
#include "app/workbench/NativeInterfaceImages.h"
#include "backend/clientrules/TextRules.h"
#include "store/NativeChatPageStore.h"
#include "support/async/Executor.h"
#include "support/localization/NativeLanguage.h"

namespace kw {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// What the correction receipt reads of a correction, as plain values: rows
// are compared by value when the list changes, and a plain map compares
// equal to its copy.
QVariantMap correctionMap(const JSONValue& correction) {
  QVariantMap map;
  for (const char* key : {"summary", "undoToken", "state"}) {
    if (const JSONValue* value = correction.find(key); value && value->isString()) {
      map.insert(QLatin1String(key), qt(value->text()));
    }
  }
  return map;
}

QString providedSource(const char* kind, const std::filesystem::path& file) {
  return QStringLiteral("image://chat/") + QLatin1String(kind) + QLatin1Char('/') +
         QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(file.string()).mid(1), "/"));
}

std::uint64_t mix(std::uint64_t seed, std::uint64_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::uint64_t hashText(std::string_view text) { return std::hash<std::string_view>{}(text); }

// A hash of a JSON value's content, for telling cheaply whether a row's item
// changed. Equal values written differently (a canonically equivalent text)
// may hash apart: that only rebuilds a row.
std::uint64_t hashJSON(const JSONValue& value) {
  std::uint64_t seed = static_cast<std::uint64_t>(value.kind()) + 1;
  if (const JSONValue::Object* object = value.object()) {
    for (const auto& [key, member] : *object) seed = mix(mix(seed, hashText(key)), hashJSON(member));
  } else if (const JSONValue::Array* array = value.array()) {
    for (const JSONValue& element : *array) seed = mix(seed, hashJSON(element));
  } else if (const std::string* text = value.string()) {
    seed = mix(seed, hashText(*text));
  } else if (const std::optional<double> number = value.number()) {
    seed = mix(seed, std::bit_cast<std::uint64_t>(*number));
  } else if (const std::optional<bool> flag = value.boolean()) {
    seed = mix(seed, *flag ? 2 : 1);
  }
  return seed;
}

double systemMilliseconds() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

// --- Host ---

QmlChatHost::QmlChatHost(NativeChatPageStore& store, Executor& main, std::filesystem::path presentationRoot,
                         QObject* parent)
    : QObject(parent), store_(store), main_(main), presentationRoot_(std::move(presentationRoot)) {
  openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  now = systemMilliseconds;
}

QmlChatHost::~QmlChatHost() = default;

void QmlChatHost::setQuietMessage(const QString& message) {
  if (message == quietMessage_) return;
  quietMessage_ = message;
  Q_EMIT quietMessageChanged();
}

QString QmlChatHost::avatarSource(std::string_view mood) const {
  for (const std::string& relative : {nativeBrannockMoodAvatarPath(mood), std::string(nativeNeutralMoodHeadPath)}) {
    const std::filesystem::path file = presentationRoot_ / relative;
    if (NativeInterfaceImages::image(file)) return providedSource("file", file);
  }
  return {};
}

QString QmlChatHost::headSource(std::string_view relativePath) const {
  for (const std::string_view relative : {relativePath, nativeNeutralMoodHeadPath}) {
    const std::filesystem::path file = presentationRoot_ / relative;
    if (NativeInterfaceImages::moodHead(file)) return providedSource("head", file);
  }
  return {};
}

double QmlChatHost::typingDotOpacity(int index, bool reduceMotion) const {
  // The dots' wave counts from 1 January 2001.
  constexpr double referenceDate = 978307200;
  return nativeChatTypingDotOpacity(index, (now ? now() : systemMilliseconds()) / 1000 - referenceDate, reduceMotion);
}

// --- Rows ---

QVariantMap nativeChatMessageRowMap(const QmlChatHost& host, const JSONValue& item, bool showsAvatar,
                                    bool canReadAloud, const NativeSpokenRowDisplay& spoken) {
  const NativeChatRowPresentation row = nativeChatRowPresentation(item, showsAvatar, canReadAloud && host.readAloud);
  const std::string text = brannockMessageText(item);
  std::string main;
  std::string aside;
  if (spoken.form == NativeSpokenRowForm::revealing) {
    main = spoken.main;
    aside = spoken.aside;
  } else {
    clientrules::text::SplitResult split = clientrules::text::split(text);
    main = std::move(split.displayText);
    aside = std::move(split.asideText);
  }
  QString avatar;
  if (row.showsAvatar) avatar = row.moodHeadPath ? host.headSource(*row.moodHeadPath) : host.avatarSource("neutral");
  const JSONValue* createdAt = brannockMessageSource(item).find("createdAt");
  const NativeChatLinkedText mainLinked = nativeChatLinkedText(main);
  // A bubble without a link shows its text as plain text: no markup to
  // build or parse for most rows.
  const bool hasLinks =
      std::any_of(mainLinked.runs.begin(), mainLinked.runs.end(), [](const NativeChatTextRun& run) { return !!run.url; });
  return {
      {QStringLiteral("kind"), QStringLiteral("message")},
      {QStringLiteral("userSide"), row.userSide},
      {QStringLiteral("showsAvatar"), row.showsAvatar},
      {QStringLiteral("avatarSource"), avatar},
      {QStringLiteral("text"), qt(text)},
      {QStringLiteral("main"), qt(main)},
      {QStringLiteral("aside"), qt(aside)},
      {QStringLiteral("mainHtml"), qt(mainLinked.html())},
      {QStringLiteral("asideHtml"), qt(nativeChatLinkedText(aside).html())},
      {QStringLiteral("hasLinks"), hasLinks},
      {QStringLiteral("tooltip"), createdAt ? qt(brannockClock(*createdAt)) : QString()},
      {QStringLiteral("offersReadAloud"), row.offersReadAloud},
      {QStringLiteral("form"), spoken.form == NativeSpokenRowForm::typing      ? QStringLiteral("typing")
                               : spoken.form == NativeSpokenRowForm::revealing ? QStringLiteral("revealing")
                                                                              : QStringLiteral("whole")},
  };
}

// --- The page ---

NativeChatPageState::NativeChatPageState(QObject* parent) : QObject(parent) {}

NativeChatPageState::~NativeChatPageState() {
  if (model_) model_->disappear();
}

QObject* NativeChatPageState::host() const { return host_; }

void NativeChatPageState::setHost(QObject* host) {
  auto* typed = qobject_cast<QmlChatHost*>(host);
  if (typed == host_ || model_) return;
  host_ = typed;
  start();
  Q_EMIT changed();
}

void NativeChatPageState::componentComplete() {
  complete_ = true;
  start();
}

void NativeChatPageState::start() {
  if (!complete_ || !host_ || model_) return;
  model_ = std::make_unique<NativeChatPageModel>(host_->store(), host_->executor());
  modelSubscription_ = model_->onChanged([this] { modelChanged(); });
  languageSubscription_ = NativeLanguage::shared().onIdentifier([this, alive = liveness_.token()](const std::string&) {
    if (!alive) return;
    syncRows(true);
    scheduleChanged();
  });
  syncRows(true);
  refresh();
  announced_ = announcedValues();
  Q_EMIT changed();
}

void NativeChatPageState::modelChanged() {
  syncRows(false);
  // "At once" requests are served here, after the rows changed; the others
  // one turn later, as the log's rules ask. A scroll measures the log as it
  // stands, so what its other children bind to (the load-earlier button,
  // the loading row, the made-up rows) is announced first: announced a turn
  // after the scroll, it would move the end out of view again.
  const bool endNow = model_->endScrollNow() != endScrollNow_;
  if (endNow) {
    endScrollNow_ = model_->endScrollNow();
    announce();
    Q_EMIT scrollToEnd();
  }
  auto alive = liveness_.token();
  if (model_->scrollRequest() != scrollRequest_) {
    scrollRequest_ = model_->scrollRequest();
    host_->executor().post([this, alive] {
      if (!alive) return;
      if (posted_) announce();
      Q_EMIT scrollToEnd();
    });
  }
  if (model_->revealRequest() != revealRequest_) {
    revealRequest_ = model_->revealRequest();
    const QString target = model_->revealTargetID() ? qt(*model_->revealTargetID()) : QString();
    host_->executor().post([this, alive, target] {
      if (!alive) return;
      if (posted_) announce();
      Q_EMIT revealRow(target);
    });
  }
  if (model_->focusGrants() != focusGrants_) {
    focusGrants_ = model_->focusGrants();
    Q_EMIT focusComposer();
  }
  if (!endNow) scheduleChanged();
}

void NativeChatPageState::syncRows(bool force) {
  if (!model_ || !host_) return;
  const NativeSpokenReplyState spoken = model_->spokenReply();
  const bool canReadAloud = model_->canReadAloud();
  // The model reports every geometry change: the rows are looked at again
  // only when what they show may have changed.
  if (!force && builtRevision_ == model_->timelineRevision() && builtSpoken_ == spoken &&
      builtCanReadAloud_ == canReadAloud) {
    return;
  }
  const double now = host_->now ? host_->now() : 0;
  const NativeChatCalendar& calendar = host_->calendar;
  // The separators' labels name the day relative to now's.
  const std::string nowPeriod = nativeChatPeriodKey(JSONValue::object({{"createdAt", JSONValue(now)}}), calendar);
  if (builtCanReadAloud_ != canReadAloud || builtNowPeriod_ != nowPeriod) force = true;
  builtRevision_ = model_->timelineRevision();
  builtSpoken_ = spoken;
  builtCanReadAloud_ = canReadAloud;
  builtNowPeriod_ = nowPeriod;
  if (force) builtKeys_.clear();

  // A row is built again only when its item, the item before it (the
  // separator, the avatar and the gap depend on it) or, for the last row,
  // the spoken reply changed; the others keep their presentation.
  QHash<QString, int> current;
  current.reserve(rows_.count());
  for (int i = 0; i < rows_.count(); ++i) current.insert(rows_.rows()[static_cast<std::size_t>(i)].key, i);
  const std::vector<const JSONValue*>& items = model_->items();
  std::unordered_map<QString, std::uint64_t> keys;
  keys.reserve(items.size());
  std::vector<NativeChatRowsModel::Row> rows;
  rows.reserve(items.size());
  std::uint64_t previousHash = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const JSONValue& item = *items[i];
    const JSONValue* previous = i > 0 ? items[i - 1] : nullptr;
    const bool last = i + 1 == items.size();
    const std::uint64_t itemHash = hashJSON(item);
    std::uint64_t key = mix(itemHash, previousHash);
    if (last) {
      key = mix(mix(mix(key, spoken.text ? hashText(*spoken.text) : 0), hashText(spoken.main)), hashText(spoken.aside));
    }
    previousHash = itemHash;
    QString id = qt(model_->itemID(i));
    if (const auto built = builtKeys_.find(id); built != builtKeys_.end() && built->second == key) {
      if (const auto at = current.constFind(id); at != current.constEnd()) {
        rows.push_back({id, rows_.rows()[static_cast<std::size_t>(*at)].presentation});
        keys.emplace(std::move(id), key);
        continue;
      }
    }
    QVariantMap row;
    if (const std::optional<JSONValue> correction = nativeBrannockCorrection(item)) {
      row = {{QStringLiteral("kind"), QStringLiteral("receipt")},
             {QStringLiteral("summary"), qt(correction->text("summary", ""))},
             {QStringLiteral("correction"), correctionMap(*correction)}};
    } else if (item.text("kind", "") == "system") {
      const JSONValue* createdAt = item.find("createdAt");
      row = {{QStringLiteral("kind"), QStringLiteral("system")},
             {QStringLiteral("icon"), qt(nativeBrannockSystemIcon(item))},
             {QStringLiteral("text"), qt(item.text("text", ""))},
             {QStringLiteral("time"), createdAt ? qt(brannockClock(*createdAt)) : QString()}};
    } else {
      row = nativeChatMessageRowMap(*host_, item, nativeChatShowsAvatar(item, previous, calendar), canReadAloud,
                                    last ? nativeSpokenRowDisplay(item, spoken) : NativeSpokenRowDisplay{});
    }
    row.insert(QStringLiteral("separator"), nativeChatShowsTimeSeparator(item, previous, calendar)
                                                ? qt(nativeChatTimeSeparatorLabel(item, now, calendar))
                                                : QString());
    row.insert(QStringLiteral("topMargin"), previous ? nativeChatMessageSpacing(item, previous, calendar) : 0.0);
    keys.emplace(id, key);
    rows.push_back({std::move(id), std::move(row)});
  }
  builtKeys_ = std::move(keys);
  rows_.setRows(std::move(rows));
}

void NativeChatPageState::scheduleChanged() {
  if (posted_ || !host_) return;
  posted_ = true;
  host_->executor().post([this, alive = liveness_.token()] {
    // Announced early for a scroll: nothing is left to announce.
    if (!alive || !posted_) return;
    announce();
  });
}

void NativeChatPageState::announce() {
  posted_ = false;
  refresh();
  // Every property shares the one signal, and every binding of the page
  // runs again on it: announce only a change.
  QVariantList announced = announcedValues();
  if (announced == announced_) return;
  announced_ = std::move(announced);
  Q_EMIT changed();
}

void NativeChatPageState::refresh() {
  if (!model_ || !host_) {
    shown_ = {};
    return;
  }
  const NativeChatPageReading reading = host_->store().chatPageReading();
  const JSONValue* character = reading.snapshot.find("character");
  shown_.visible = reading.brannockVisible;
  shown_.header = nativeChatHeaderPresentation(model_->state(), character ? character->text("bondStage", "") : "");
  shown_.avatarSource = host_->avatarSource(shown_.header.mood);
  const std::optional<std::string> notice = model_->notice();
  shown_.notice = notice ? qt(*notice) : QString();
  shown_.showsEmpty = model_->showsEmpty();
  const std::optional<JSONValue> pending = model_->pendingItem();
  shown_.pendingRow = pending ? nativeChatMessageRowMap(*host_, *pending, true, false) : QVariantMap();
  const std::optional<JSONValue> arriving = model_->arrivingReplyItem();
  shown_.arrivingRow = arriving ? nativeChatMessageRowMap(*host_, *arriving, true, false) : QVariantMap();
  shown_.showsTypingIndicator = model_->showsTypingIndicator();
}

QVariantList NativeChatPageState::announcedValues() const {
  return {visible(),          mood(),          moodLabel(),        avatarSource(),        weather(),
          bondFill(),         wideSummary(),   compactSummary(),   relationshipOpen(),    searchOpen(),
          notice(),           preparing(),     showsLoadEarlier(), loadEarlierTitle(),    loading(),
          showsLoadingRow(),  showsEmpty(),    pendingRow(),       arrivingRow(),         showsTypingIndicator(),
          showsNewMessages(), chatInputFocused()};
}

bool NativeChatPageState::visible() const { return shown_.visible; }
QString NativeChatPageState::mood() const { return qt(shown_.header.mood); }
QString NativeChatPageState::moodLabel() const { return qt(shown_.header.moodLabel); }
QString NativeChatPageState::avatarSource() const { return shown_.avatarSource; }
QString NativeChatPageState::weather() const { return qt(shown_.header.weather); }
QVariantList NativeChatPageState::bondFill() const {
  QVariantList fill;
  for (const double segment : shown_.header.bondFill) fill.append(segment);
  return fill;
}
QString NativeChatPageState::wideSummary() const { return qt(shown_.header.wideSummary); }
QString NativeChatPageState::compactSummary() const { return qt(shown_.header.compactSummary); }

bool NativeChatPageState::relationshipOpen() const { return model_ && model_->relationshipOpen(); }
bool NativeChatPageState::searchOpen() const { return model_ && model_->searchOpen(); }
QString NativeChatPageState::notice() const { return shown_.notice; }
bool NativeChatPageState::preparing() const { return model_ && model_->preparing(); }
bool NativeChatPageState::showsLoadEarlier() const { return model_ && model_->showsLoadEarlier(); }
QString NativeChatPageState::loadEarlierTitle() const { return model_ ? qt(model_->loadEarlierTitle()) : QString(); }
bool NativeChatPageState::loading() const { return model_ && model_->loading(); }
bool NativeChatPageState::showsLoadingRow() const { return model_ && model_->showsLoadingRow(); }
bool NativeChatPageState::showsEmpty() const { return shown_.showsEmpty; }

QVariantMap NativeChatPageState::pendingRow() const { return shown_.pendingRow; }
QVariantMap NativeChatPageState::arrivingRow() const { return shown_.arrivingRow; }
bool NativeChatPageState::showsTypingIndicator() const { return shown_.showsTypingIndicator; }
bool NativeChatPageState::showsNewMessages() const { return model_ && model_->showsNewMessages(); }
bool NativeChatPageState::chatInputFocused() const { return model_ && model_->chatInputFocused(); }

void NativeChatPageState::setViewportHeight(double height) {
  if (model_) model_->setViewportHeight(height);
}
void NativeChatPageState::setContentGeometry(double top, double bottom, double height) {
  if (model_) model_->setContentGeometry(top, bottom, height);
}
void NativeChatPageState::retry() {
  if (model_) model_->retry();
}
void NativeChatPageState::loadEarlier() {
  if (model_) model_->loadEarlier();
}
void NativeChatPageState::showNewMessages() {
  if (model_) model_->showNewMessages();
}
void NativeChatPageState::openRelationship() {
  if (model_) model_->openRelationship();
}
void NativeChatPageState::openSearch() {
  if (model_) model_->openSearch();
}
void NativeChatPageState::closeSheets() {
  if (model_) model_->closeSheets();
}
void NativeChatPageState::setChatInputFocused(bool focused) {
  if (model_) model_->setChatInputFocused(focused);
}

void NativeChatPageState::readAloud(const QString& text) {
  if (host_ && host_->readAloud) host_->readAloud(text.toStdString());
}

void NativeChatPageState::quote(const QString& text) {
  if (!host_ || !host_->quote) return;
  const std::string whole = text.toStdString();
  host_->quote(nativeChatQuoteTitle(whole), whole);
}

void NativeChatPageState::openLink(const QString& url) {
  const QUrl link(url, QUrl::StrictMode);
  const QString scheme = link.scheme().toLower();
  // The rows mark only these; anything else in an anchor is not ours.
  if (!link.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                          scheme != QLatin1String("mailto"))) {
    return;
  }
  if (host_ && host_->openLink) host_->openLink(link);
}

}  // namespace kw
