#include "platform/linux/X11PanelOcclusion.h"

#include <unistd.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/linux/X11Display.h"

namespace kw::platform {

namespace {

template <typename T>
using Reply = XcbReply<T>;

// A rectangle on the root window, in pixels.
struct Area {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
  std::int64_t right() const { return x + width; }
  std::int64_t bottom() const { return y + height; }
  bool contains(const Area& other) const {
    return other.x >= x && other.y >= y && other.right() <= right() && other.bottom() <= bottom();
  }
  std::int64_t overlap(const Area& other) const {
    const std::int64_t w = std::min(right(), other.right()) - std::max(x, other.x);
    const std::int64_t h = std::min(bottom(), other.bottom()) - std::max(y, other.y);
    return w > 0 && h > 0 ? w * h : 0;
  }
};

constexpr std::uint32_t clientEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr std::uint32_t panelEvents = XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

}  // namespace

// Everything below runs on the display's event thread, but for the window
// asked for (`wanted`) and the answer (`occluded`).
struct X11PanelOcclusion::Watch {
  std::function<void()> changed;
  xcb_connection_t* xcb = nullptr;
  xcb_window_t root = XCB_WINDOW_NONE;
  Area rootArea;
  bool monitors = false;  // RandR 1.5 lists the monitors

  xcb_atom_t netWmState = XCB_ATOM_NONE;
  xcb_atom_t fullScreenState = XCB_ATOM_NONE;
  xcb_atom_t hiddenState = XCB_ATOM_NONE;
  xcb_atom_t clientList = XCB_ATOM_NONE;
  xcb_atom_t clientListStacking = XCB_ATOM_NONE;
  xcb_atom_t activeWindow = XCB_ATOM_NONE;
  xcb_atom_t wmPID = XCB_ATOM_NONE;

  // Windows that the toolkit makes for this program carry ids of its
  // connection.
  std::uint32_t ownBase = 0;
  std::uint32_t ownMask = 0;
  std::uint32_t ownPID = static_cast<std::uint32_t>(::getpid());

  std::atomic<std::uint32_t> wanted{XCB_WINDOW_NONE};
  xcb_window_t panelWindow = XCB_WINDOW_NONE;
  bool fullyObscured = false;

  // The managed windows of other programs, watched, with their states as
  // last read; the program's own, known and left alone.
  struct Client {
    bool fullScreen = false;
    bool hidden = false;
  };
  std::unordered_map<xcb_window_t, Client> clients;
  std::unordered_set<xcb_window_t> ownClients;
  std::unordered_set<xcb_window_t> staleStates;
  bool clientsChanged = false;
  bool evaluateNow = false;

  std::atomic<bool> occluded{false};

  Watch(OwnWindows own, std::function<void()> onChange)
      : changed(std::move(onChange)), ownBase(own.idBase), ownMask(own.idMask) {}

  // Before the event thread hears of the watch.
  void open(const X11Display& display) {
    xcb = display.connection();
    root = display.root();
    rootArea = {0, 0, display.screen()->width_in_pixels, display.screen()->height_in_pixels};

    netWmState = atom("_NET_WM_STATE");
    fullScreenState = atom("_NET_WM_STATE_FULLSCREEN");
    hiddenState = atom("_NET_WM_STATE_HIDDEN");
    clientList = atom("_NET_CLIENT_LIST");
    clientListStacking = atom("_NET_CLIENT_LIST_STACKING");
    activeWindow = atom("_NET_ACTIVE_WINDOW");
    wmPID = atom("_NET_WM_PID");

    // Monitors are asked of RandR only where the server has them; a request
    // of an absent extension would end the connection.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(xcb, &xcb_randr_id);
    if (randr != nullptr && randr->present) {
      Reply<xcb_randr_query_version_reply_t> version(
          xcb_randr_query_version_reply(xcb, xcb_randr_query_version(xcb, 1, 5), nullptr));
      monitors = version && (version->major_version > 1 || version->minor_version >= 5);
    }

    select(root, XCB_EVENT_MASK_PROPERTY_CHANGE);
    xcb_flush(xcb);
    // The first look, when the event thread first comes by: the client
    // list, the states, the answer.
    clientsChanged = true;
  }

  xcb_atom_t atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        xcb, xcb_intern_atom(xcb, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  void select(xcb_window_t window, std::uint32_t mask) {
    xcb_change_window_attributes(xcb, window, XCB_CW_EVENT_MASK, &mask);
  }

  bool madeByToolkit(xcb_window_t window) const { return (window & ~ownMask) == ownBase; }

  // --- Events ---

  // An event, or null once the queue has run dry. The queries below may
  // bring further events, which come next, with another null after them.
  void hear(const xcb_generic_event_t* event) {
    if (event != nullptr) {
      handle(event);
      return;
    }
    if (wanted.load() != panelWindow) evaluateNow = true;
    if (!(clientsChanged || evaluateNow || !staleStates.empty())) return;
    if (clientsChanged) refreshClients();
    readStates();
    evaluateNow = false;
    evaluate();
    xcb_flush(xcb);
  }

  void handle(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
      case XCB_PROPERTY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (e->window == root) {
          if (e->atom == clientList) clientsChanged = true;
          if (e->atom == clientListStacking || e->atom == activeWindow) evaluateNow = true;
        } else if (e->atom == netWmState && clients.count(e->window) != 0) {
          staleStates.insert(e->window);
        }
        break;
      }
      case XCB_VISIBILITY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_visibility_notify_event_t*>(event);
        // A shaped panel hears of its visibility with every new shape (each
        // frame of the character): only a change of full obscuring counts.
        if (e->window == panelWindow && fullyObscured != (e->state == XCB_VISIBILITY_FULLY_OBSCURED)) {
          fullyObscured = !fullyObscured;
          evaluateNow = true;
        }
        break;
      }
      case XCB_UNMAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
        // A panel mapped again hears its visibility anew.
        if (e->window == panelWindow) fullyObscured = false;
        structureChanged(e->window);
        break;
      }
      case XCB_MAP_NOTIFY:
        structureChanged(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
        break;
      case XCB_CONFIGURE_NOTIFY:
        structureChanged(reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window);
        break;
      case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        const auto found = clients.find(e->window);
        if (found != clients.end()) {
          if (found->second.fullScreen) evaluateNow = true;
          clients.erase(found);
        }
        break;
      }
      default:
        // Errors of windows that went away while asked about, and events
        // nobody here selected.
        break;
    }
  }

  // Only the panel and full-screen windows decide; other windows move
  // freely without a look at the desktop.
  void structureChanged(xcb_window_t window) {
    if (window == panelWindow) {
      evaluateNow = true;
      return;
    }
    const auto found = clients.find(window);
    if (found != clients.end() && found->second.fullScreen) evaluateNow = true;
  }

  // --- The client list ---

  void refreshClients() {
    clientsChanged = false;
    evaluateNow = true;
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, root, clientList, XCB_ATOM_WINDOW, 0, 8192), nullptr));
    std::vector<xcb_window_t> listed;
    if (reply && reply->format == 32) {
      const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
      listed.assign(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
    }
    const std::unordered_set<xcb_window_t> present(listed.begin(), listed.end());
    for (auto it = clients.begin(); it != clients.end();) {
      if (present.count(it->first) != 0) {
        ++it;
        continue;
      }
      // Withdrawn but still there: stop hearing of it.
      select(it->first, 0);
      staleStates.erase(it->first);
      it = clients.erase(it);
    }
    for (auto it = ownClients.begin(); it != ownClients.end();) {
      it = present.count(*it) != 0 ? std::next(it) : ownClients.erase(it);
    }

    std::vector<xcb_window_t> fresh;
    for (const xcb_window_t window : listed) {
      if (clients.count(window) != 0 || ownClients.count(window) != 0) continue;
      if (madeByToolkit(window)) {
        ownClients.insert(window);
      } else {
        fresh.push_back(window);
      }
    }
    // Selected before the state is read, so that no change falls between.
    std::vector<xcb_get_property_cookie_t> owners;
    for (const xcb_window_t window : fresh) {
      select(window, clientEvents);
      owners.push_back(xcb_get_property(xcb, 0, window, wmPID, XCB_ATOM_CARDINAL, 0, 1));
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      Reply<xcb_get_property_reply_t> owner(xcb_get_property_reply(xcb, owners[i], nullptr));
      const bool own = owner && owner->format == 32 && xcb_get_property_value_length(owner.get()) >= 4 &&
                       *static_cast<const std::uint32_t*>(xcb_get_property_value(owner.get())) == ownPID;
      if (own) {
        select(fresh[i], 0);
        ownClients.insert(fresh[i]);
      } else {
        clients.emplace(fresh[i], Client{});
        staleStates.insert(fresh[i]);
      }
    }
  }

  void readStates() {
    if (staleStates.empty()) return;
    evaluateNow = true;
    std::vector<std::pair<xcb_window_t, xcb_get_property_cookie_t>> asked;
    for (const xcb_window_t window : staleStates) {
      asked.emplace_back(window, xcb_get_property(xcb, 0, window, netWmState, XCB_ATOM_ATOM, 0, 64));
    }
    staleStates.clear();
    for (const auto& [window, cookie] : asked) {
      Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(xcb, cookie, nullptr));
      const auto found = clients.find(window);
      if (found == clients.end()) continue;
      Client state;
      if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        state.fullScreen = std::find(atoms, atoms + count, fullScreenState) != atoms + count;
        state.hidden = std::find(atoms, atoms + count, hiddenState) != atoms + count;
      }
      found->second = state;
    }
  }

  // --- The answer ---

  // The panel's native window; the toolkit may make a new one, which is
  // watched from then on.
  void followPanelWindow() {
    const xcb_window_t id = wanted.load();
    if (id == panelWindow) return;
    panelWindow = id;
    fullyObscured = false;
    if (panelWindow != XCB_WINDOW_NONE) select(panelWindow, panelEvents);
  }

  struct Placed {
    bool viewable = false;
    Area area;
  };

  // Whether each window is viewable, and where it lies on the root; the
  // questions go out together and cost one wait.
  std::vector<Placed> placed(const std::vector<xcb_window_t>& windows) {
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    std::vector<xcb_translate_coordinates_cookie_t> origins;
    for (const xcb_window_t window : windows) {
      attributes.push_back(xcb_get_window_attributes(xcb, window));
      geometries.push_back(xcb_get_geometry(xcb, window));
      origins.push_back(xcb_translate_coordinates(xcb, window, root, 0, 0));
    }
    std::vector<Placed> result(windows.size());
    for (std::size_t i = 0; i < windows.size(); ++i) {
      Reply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(xcb, attributes[i], nullptr));
      Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(xcb, geometries[i], nullptr));
      Reply<xcb_translate_coordinates_reply_t> o(xcb_translate_coordinates_reply(xcb, origins[i], nullptr));
      if (!a || !g || !o) continue;
      result[i] = {a->map_state == XCB_MAP_STATE_VIEWABLE, {o->dst_x, o->dst_y, g->width, g->height}};
    }
    return result;
  }

  // The monitor that holds most of `area`; the whole root without RandR
  // monitors.
  Area screenOf(const Area& area) {
    if (!monitors) return rootArea;
    Reply<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(xcb, xcb_randr_get_monitors(xcb, root, 1), nullptr));
    if (!reply) return rootArea;
    std::optional<Area> best;
    std::int64_t bestOverlap = 0;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
      const Area monitor{it.data->x, it.data->y, it.data->width, it.data->height};
      const std::int64_t overlap = monitor.overlap(area);
      if (!best || overlap > bestOverlap) {
        best = monitor;
        bestOverlap = overlap;
      }
    }
    return best.value_or(rootArea);
  }

  void evaluate() {
    followPanelWindow();
    const bool now = panelWindow != XCB_WINDOW_NONE && panelOccluded();
    if (now == occluded.load()) return;
    occluded = now;
    if (changed) changed();
  }

  bool panelOccluded() {
    const Placed panelPlace = placed({panelWindow}).front();
    if (!panelPlace.viewable) return false;
    std::vector<xcb_window_t> fullScreen;
    for (const auto& [window, state] : clients) {
      if (state.fullScreen && !state.hidden) fullScreen.push_back(window);
    }
    if (!fullScreen.empty()) {
      const Area screen = screenOf(panelPlace.area);
      for (const Placed& window : placed(fullScreen)) {
        if (window.viewable && window.area.contains(screen)) return true;
      }
    }
    return fullyObscured && anotherProgramAbove(panelPlace.area);
  }

  // The top-level window (a child of the root: the window manager's frame,
  // or the window itself when unmanaged) that holds `window`.
  xcb_window_t topLevel(xcb_window_t window) {
    for (int depth = 0; depth < 16; ++depth) {
      Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(xcb, xcb_query_tree(xcb, window), nullptr));
      if (!tree || tree->parent == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
      if (tree->parent == root) return window;
      window = tree->parent;
    }
    return XCB_WINDOW_NONE;
  }

  // X says the panel is fully obscured: it counts when a window of another
  // program lies over the panel, not when only the program's own (the
  // workbench, a full-screen window of its own) do.
  bool anotherProgramAbove(const Area& panelArea) {
    const xcb_window_t panelTop = topLevel(panelWindow);
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(xcb, xcb_query_tree(xcb, root), nullptr));
    if (!tree || panelTop == XCB_WINDOW_NONE) return true;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    // Children run from the bottom of the stack to its top.
    const xcb_window_t* at = std::find(children, children + count, panelTop);
    if (at == children + count) return true;
    const std::vector<xcb_window_t> above(at + 1, children + count);
    if (above.empty()) return false;
    std::unordered_set<xcb_window_t> ownTops;
    for (const xcb_window_t window : ownClients) ownTops.insert(topLevel(window));
    const std::vector<Placed> places = placed(above);
    for (std::size_t i = 0; i < above.size(); ++i) {
      if (!places[i].viewable || places[i].area.overlap(panelArea) == 0) continue;
      if (madeByToolkit(above[i]) || ownTops.count(above[i]) != 0) continue;
      return true;
    }
    return false;
  }
};

X11PanelOcclusion::X11PanelOcclusion(OwnWindows own, std::function<void()> changed, const std::string& display)
    : display_(X11Display::open(display)), watch_(std::make_unique<Watch>(own, std::move(changed))) {
  if (!display_->connected()) return;
  watch_->open(*display_);
  listener_ = display_->listen([watch = watch_.get()](const xcb_generic_event_t* event) { watch->hear(event); });
  display_->wake();
}

X11PanelOcclusion::~X11PanelOcclusion() {
  if (listener_ != 0) display_->unlisten(listener_);
}

void X11PanelOcclusion::watch(std::uint64_t window) {
  if (listener_ == 0 || watch_->wanted.exchange(static_cast<std::uint32_t>(window)) == window) return;
  display_->wake();
}

bool X11PanelOcclusion::occluded() const { return watch_->occluded.load(); }

}  // namespace kw::platform
