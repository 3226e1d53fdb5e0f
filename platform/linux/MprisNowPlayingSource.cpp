#include "platform/linux/MprisNowPlayingSource.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include "platform/linux/SdBusLoop.h"

namespace kw::platform {

namespace {

constexpr const char* busService = "org.freedesktop.DBus";
constexpr const char* busPath = "/org/freedesktop/DBus";
constexpr const char* playerPath = "/org/mpris/MediaPlayer2";
constexpr const char* playerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

constexpr const char* ownerMatch =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0namespace='org.mpris.MediaPlayer2'";
constexpr const char* propertiesMatch =
    "type='signal',path='/org/mpris/MediaPlayer2',interface='org.freedesktop.DBus.Properties',"
    "member='PropertiesChanged',arg0='org.mpris.MediaPlayer2.Player'";

// The players whose notifications the program knows, by MPRIS bus name.
struct FollowedPlayer {
  std::string_view busName;
  const char* notification;
};
constexpr FollowedPlayer followedPlayers[] = {
    {"org.mpris.MediaPlayer2.spotify", "com.spotify.client.PlaybackStateChanged"},
};

// The notification a bus name stands for: the player's own name or one of
// its ".instanceN" names (a second running copy). Null for other players.
const char* notificationOf(std::string_view busName) {
  for (const FollowedPlayer& player : followedPlayers) {
    if (busName == player.busName) return player.notification;
    if (busName.starts_with(player.busName) && busName.substr(player.busName.size()).starts_with(".instance")) {
      return player.notification;
    }
  }
  return nullptr;
}

struct Player {
  std::string busName;
  const char* notification = nullptr;
  std::optional<std::string> status;
  std::optional<std::string> title;
  std::optional<std::string> artist;

  NowPlayingInfo info() const {
    NowPlayingInfo payload;
    if (status) payload["Player State"] = *status;
    if (title) payload["Name"] = *title;
    if (artist) payload["Artist"] = *artist;
    return payload;
  }
};

std::string joined(char** items) {
  std::string text;
  for (char** item = items; item && *item; ++item) {
    if (item != items) text += ", ";
    text += *item;
  }
  return text;
}

void freeStrings(char** items) {
  for (char** item = items; item && *item; ++item) std::free(*item);
  std::free(items);
}

// The contents signature of the variant at the read position, or empty.
std::string variantContents(sd_bus_message* message) {
  char type = 0;
  const char* contents = nullptr;
  if (sd_bus_message_peek_type(message, &type, &contents) <= 0 || type != SD_BUS_TYPE_VARIANT || !contents) return {};
  return contents;
}

// Reads a string held in a variant.
bool readStringVariant(sd_bus_message* message, std::optional<std::string>& out) {
  const char* text = nullptr;
  if (sd_bus_message_read(message, "v", "s", &text) < 0 || !text) return false;
  out = text;
  return true;
}

// Walks a dictionary of variants (a{sv}) at the read position. `member` is
// given each key and its variant's contents signature; it reads the variant
// and returns 1, or returns 0 to have it skipped, or a negative error.
template <class Member>
int readDictionary(sd_bus_message* message, Member member) {
  int r = sd_bus_message_enter_container(message, SD_BUS_TYPE_ARRAY, "{sv}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(message, "s", &key)) < 0) return r;
    if ((r = member(std::string_view(key), variantContents(message))) < 0) return r;
    if (r == 0 && (r = sd_bus_message_skip(message, "v")) < 0) return r;
    if ((r = sd_bus_message_exit_container(message)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(message);
}

// Reads the track of a Metadata dictionary (a{sv} in a variant). The
// dictionary replaces the whole track: members it lacks become absent.
int readMetadata(sd_bus_message* message, Player& player) {
  int r = sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, "a{sv}");
  if (r < 0) return r;
  player.title.reset();
  player.artist.reset();
  r = readDictionary(message, [&](std::string_view key, const std::string& contents) {
    if (key == "xesam:title" && contents == "s") return readStringVariant(message, player.title) ? 1 : -EBADMSG;
    // Some players send one artist as plain text rather than a list.
    if (key == "xesam:artist" && contents == "s") return readStringVariant(message, player.artist) ? 1 : -EBADMSG;
    if (key != "xesam:artist" || contents != "as") return 0;
    int read = sd_bus_message_enter_container(message, SD_BUS_TYPE_VARIANT, "as");
    if (read < 0) return read;
    char** artists = nullptr;
    if ((read = sd_bus_message_read_strv(message, &artists)) < 0) return read;
    player.artist = joined(artists);
    freeStrings(artists);
    read = sd_bus_message_exit_container(message);
    return read < 0 ? read : 1;
  });
  if (r < 0) return r;
  return sd_bus_message_exit_container(message);
}

// Reads a dictionary of the player's properties (a{sv}); `relevant` says
// whether the state or the track was among them.
int readProperties(sd_bus_message* message, Player& player, bool& relevant) {
  relevant = false;
  return readDictionary(message, [&](std::string_view key, const std::string& contents) {
    if (key == "PlaybackStatus" && contents == "s") {
      relevant = true;
      return readStringVariant(message, player.status) ? 1 : -EBADMSG;
    }
    if (key == "Metadata" && contents == "a{sv}") {
      relevant = true;
      const int read = readMetadata(message, player);
      return read < 0 ? read : 1;
    }
    return 0;
  });
}

}  // namespace

// The bus connection and the players seen on it; lives on the bus thread.
class MprisNowPlayingSource::Connection {
 public:
  explicit Connection(MprisNowPlayingSource& source) : source_(source) {}
  ~Connection() {
    if (bus_) sd_bus_flush_close_unref(bus_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects, follows the signals, and learns the players already running.
  bool open(const std::string& address) {
    if (openBus(&bus_, address, BusKind::user) < 0) return false;
    // Subscribed before the players are listed, so that none slips between.
    if (sd_bus_add_match(bus_, nullptr, ownerMatch, &Connection::onOwnerChanged, this) < 0) return false;
    if (sd_bus_add_match(bus_, nullptr, propertiesMatch, &Connection::onPropertiesChanged, this) < 0) return false;
    learnRunningPlayers();
    return true;
  }

  // Serves the bus until `wake` becomes readable or the bus goes away.
  void serve(int wake) {
    if (serveUntilWoken(bus_, wake)) return;
    // The bus is gone, and with it every player's name.
    for (const auto& [owner, player] : players_) source_.deliver(player.notification, {{"Player State", "Stopped"}});
    players_.clear();
  }

 private:
  void learnRunningPlayers() {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    char** names = nullptr;
    if (sd_bus_call_method(bus_, busService, busPath, busService, "ListNames", &error, &reply, "") >= 0 &&
        sd_bus_message_read_strv(reply, &names) >= 0) {
      for (char** name = names; name && *name; ++name) {
        if (!notificationOf(*name)) continue;
        sd_bus_message* ownerReply = nullptr;
        const char* owner = nullptr;
        sd_bus_error ownerError = SD_BUS_ERROR_NULL;
        if (sd_bus_call_method(bus_, busService, busPath, busService, "GetNameOwner", &ownerError, &ownerReply, "s",
                               *name) >= 0 &&
            sd_bus_message_read(ownerReply, "s", &owner) >= 0) {
          appeared(*name, owner);
        }
        sd_bus_error_free(&ownerError);
        sd_bus_message_unref(ownerReply);
      }
    }
    freeStrings(names);
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
  }

  // A followed player took a name: keep it, and ask for its current state so
  // that a later signal carrying only part of it still has the rest.
  void appeared(const std::string& busName, const std::string& owner) {
    Player& player = players_[owner];
    player.busName = busName;
    player.notification = notificationOf(busName);
    sd_bus_call_method_async(bus_, nullptr, owner.c_str(), playerPath, propertiesInterface, "GetAll",
                             &Connection::onState, this, "s", playerInterface);
  }

  static int onOwnerChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& connection = *static_cast<Connection*>(self);
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0) return 0;
    if (!notificationOf(name)) return 0;
    if (oldOwner && *oldOwner) {
      auto gone = connection.players_.find(oldOwner);
      if (gone != connection.players_.end() && gone->second.busName == name) {
        const char* notification = gone->second.notification;
        connection.players_.erase(gone);
        connection.source_.deliver(notification, {{"Player State", "Stopped"}});
      }
    }
    if (newOwner && *newOwner) connection.appeared(name, newOwner);
    return 0;
  }

  static int onPropertiesChanged(sd_bus_message* message, void* self, sd_bus_error*) {
    auto& connection = *static_cast<Connection*>(self);
    const char* sender = sd_bus_message_get_sender(message);
    auto known = sender ? connection.players_.find(sender) : connection.players_.end();
    if (known == connection.players_.end()) return 0;
    const char* interface = nullptr;
    if (sd_bus_message_read(message, "s", &interface) < 0 || std::strcmp(interface, playerInterface) != 0) return 0;
    Player updated = known->second;
    bool relevant = false;
    if (readProperties(message, updated, relevant) < 0 || !relevant) return 0;
    known->second = std::move(updated);
    connection.source_.deliver(known->second.notification, known->second.info());
    return 0;
  }

  // The answer to GetAll: the state the player had when it appeared.
  static int onState(sd_bus_message* reply, void* self, sd_bus_error*) {
    auto& connection = *static_cast<Connection*>(self);
    if (sd_bus_message_is_method_error(reply, nullptr)) return 0;
    const char* sender = sd_bus_message_get_sender(reply);
    auto known = sender ? connection.players_.find(sender) : connection.players_.end();
    if (known == connection.players_.end()) return 0;
    Player updated = known->second;
    bool relevant = false;
    if (readProperties(reply, updated, relevant) >= 0) known->second = std::move(updated);
    return 0;
  }

  MprisNowPlayingSource& source_;
  sd_bus* bus_ = nullptr;
  // By the player's unique bus name, which is what its signals carry.
  std::map<std::string, Player> players_;
};

MprisNowPlayingSource::MprisNowPlayingSource(std::string address) : address_(std::move(address)) {
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
}

MprisNowPlayingSource::~MprisNowPlayingSource() {
  {
    std::lock_guard lock(lifecycle_);
    stopThread();
  }
  ::close(wake_);
}

NowPlayingSource::ObserverId MprisNowPlayingSource::addObserver(const std::string& name, Observer observer) {
  ObserverId id;
  {
    std::lock_guard lock(observersMutex_);
    id = nextId_++;
    observers_.push_back({id, name, std::move(observer)});
  }
  std::lock_guard lock(lifecycle_);
  if (!thread_.joinable()) startThread();
  return id;
}

void MprisNowPlayingSource::removeObserver(ObserverId id) {
  {
    std::lock_guard lock(observersMutex_);
    std::erase_if(observers_, [id](const Entry& entry) { return entry.id == id; });
  }
  std::lock_guard lock(lifecycle_);
  bool empty;
  {
    // Looked at again under the lifecycle lock: an observer added meanwhile
    // keeps the thread.
    std::lock_guard observersLock(observersMutex_);
    empty = observers_.empty();
  }
  if (empty) stopThread();
}

bool MprisNowPlayingSource::waitUntilSubscribed(std::chrono::milliseconds limit) {
  std::unique_lock lock(stateMutex_);
  stateChanged_.wait_for(lock, limit, [this] { return state_ != State::connecting; });
  return state_ == State::subscribed;
}

void MprisNowPlayingSource::startThread() {
  setState(State::connecting);
  thread_ = std::thread([this] { run(); });
  pthread_setname_np(thread_.native_handle(), "kw-mpris");
}

void MprisNowPlayingSource::stopThread() {
  if (!thread_.joinable()) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
  thread_.join();
  std::uint64_t drained = 0;
  [[maybe_unused]] ssize_t read = ::read(wake_, &drained, sizeof drained);
  setState(State::idle);
}

void MprisNowPlayingSource::run() {
  Connection connection(*this);
  if (!connection.open(address_)) {
    setState(State::failed);
    return;
  }
  setState(State::subscribed);
  connection.serve(wake_);
  // Ended by the bus, or by stopThread(), which sets the state itself.
  std::lock_guard lock(stateMutex_);
  if (state_ == State::subscribed) state_ = State::failed;
  stateChanged_.notify_all();
}

void MprisNowPlayingSource::deliver(const std::string& name, const NowPlayingInfo& info) {
  std::lock_guard lock(observersMutex_);
  for (const Entry& entry : observers_) {
    if (entry.name == name) entry.observer(name, info);
  }
}

void MprisNowPlayingSource::setState(State state) {
  std::lock_guard lock(stateMutex_);
  state_ = state;
  stateChanged_.notify_all();
}

}  // namespace kw::platform
