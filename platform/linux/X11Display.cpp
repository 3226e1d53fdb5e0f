#include "platform/linux/X11Display.h"

#include <pthread.h>

#include <cstdlib>
#include <cstring>

namespace kw::platform {

namespace {

constexpr std::uint32_t wakeWord = 1;
constexpr std::uint32_t stopWord = 2;

}  // namespace

std::shared_ptr<X11Display> X11Display::open(const std::string& name) {
  // One connection per display for the whole program, for as long as
  // anything uses it.
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<X11Display>> open;
  const std::lock_guard lock(mutex);
  std::weak_ptr<X11Display>& slot = open[name];
  if (std::shared_ptr<X11Display> display = slot.lock()) return display;
  auto display = std::make_shared<X11Display>(name);
  slot = display;
  return display;
}

X11Display::X11Display(const std::string& name) {
  xcb_connection_t* c = xcb_connect(name.empty() ? nullptr : name.c_str(), &screenNumber_);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  connection_ = c;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  if (screenNumber_ < 0 || screenNumber_ >= screens.rem) screenNumber_ = 0;
  for (int i = 0; i < screenNumber_; ++i) xcb_screen_next(&screens);
  screen_ = screens.data;
  mailbox_ = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, mailbox_, screen_->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const char* wake = "_KW_WAKE";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(wake)), wake), nullptr);
  if (atom != nullptr) wakeAtom_ = atom->atom;
  std::free(atom);
  // Started even without listeners: errors of requests nobody checked come
  // as events, and someone must take them off the queue.
  events_ = std::thread([this] { run(); });
}

X11Display::~X11Display() {
  if (events_.joinable()) {
    sendToSelf(stopWord);
    events_.join();
  }
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

X11Display::ListenerId X11Display::listen(Listener listener) {
  if (connection_ == nullptr) return 0;
  const std::lock_guard lock(mutex_);
  const ListenerId id = nextId_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void X11Display::unlisten(ListenerId id) {
  const std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

void X11Display::wake() { sendToSelf(wakeWord); }

void X11Display::sendToSelf(std::uint32_t word) {
  if (connection_ == nullptr) return;
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = mailbox_;
  event.type = wakeAtom_;
  event.data.data32[0] = word;
  xcb_send_event(connection_, 0, mailbox_, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(connection_);
}

void X11Display::run() {
  pthread_setname_np(pthread_self(), "kw-x11");
  // Waiting inside xcb, not on the socket: a reply read by another thread
  // may bring events along, and xcb wakes this wait for them.
  while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
    bool stop = false;
    const std::lock_guard lock(mutex_);
    do {
      const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->window == mailbox_) {
        stop = stop || message->data.data32[0] == stopWord;
      } else {
        for (auto& [id, listener] : listeners_) listener(event);
      }
      std::free(event);
    } while (!stop && (event = xcb_poll_for_queued_event(connection_)) != nullptr);
    if (stop) return;
    for (auto& [id, listener] : listeners_) listener(nullptr);
  }
  // The server went away: nothing more comes.
}

}  // namespace kw::platform
