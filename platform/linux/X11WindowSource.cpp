#include "platform/linux/X11WindowSource.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "platform/linux/X11Display.h"

#include <algorithm>
#include <cstdlib>

namespace kw::platform {
namespace {

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPtr<Reply> owned(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

bool contains(const xcb_ewmh_get_atoms_reply_t& atoms, xcb_atom_t atom) {
  return std::find(atoms.atoms, atoms.atoms + atoms.atoms_len, atom) != atoms.atoms + atoms.atoms_len;
}

}  // namespace

struct X11WindowSource::Connection {
  std::shared_ptr<X11Display> display;
  xcb_connection_t* xcb = nullptr;
  xcb_ewmh_connection_t ewmh{};
  bool ewmhReady = false;
  int screen = 0;
  xcb_atom_t opacityAtom = XCB_ATOM_NONE;

  ~Connection() {
    if (ewmhReady) xcb_ewmh_connection_wipe(&ewmh);
  }

  xcb_window_t root() const { return ewmh.screens[screen]->root; }

  // The questions about one window. They go out for every window of the
  // list before any answer is read, so that the list costs one wait on the
  // server rather than one for each question of each window.
  struct Asked {
    xcb_get_property_cookie_t type, state, pid, opacity;
    bool opacityAsked = false;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
  };

  Asked ask(xcb_window_t window) {
    Asked asked{};
    asked.type = xcb_ewmh_get_wm_window_type(&ewmh, window);
    asked.state = xcb_ewmh_get_wm_state(&ewmh, window);
    asked.pid = xcb_ewmh_get_wm_pid(&ewmh, window);
    if (opacityAtom == XCB_ATOM_NONE) opacityAtom = internAtom("_NET_WM_WINDOW_OPACITY");
    if (opacityAtom != XCB_ATOM_NONE) {
      asked.opacity = xcb_get_property(xcb, 0, window, opacityAtom, XCB_ATOM_CARDINAL, 0, 1);
      asked.opacityAsked = true;
    }
    asked.attributes = xcb_get_window_attributes(xcb, window);
    asked.geometry = xcb_get_geometry(xcb, window);
    asked.origin = xcb_translate_coordinates(xcb, window, root(), 0, 0);
    return asked;
  }

  // The entry of a window from the answers; none for a window that is not
  // listed (a desktop, hidden, not viewable, or gone). Every answer is read,
  // listed or not.
  std::optional<WindowEntry> entryFrom(const Asked& asked) {
    const std::optional<std::int64_t> layer = layerFrom(asked.type);
    const bool isHidden = hiddenFrom(asked.state);
    const std::optional<std::int32_t> pid = pidFrom(asked.pid);
    const std::optional<double> alpha = asked.opacityAsked ? opacityFrom(asked.opacity) : std::nullopt;
    const std::optional<ScreenRect> bounds = viewableBounds(asked);
    if (!layer || isHidden || !bounds) return std::nullopt;
    return WindowEntry{pid, *layer, alpha, *bounds};
  }

  // The layer a window's type puts it on: 0 for the windows a user works in
  // (normal and dialog, and windows that name no type), others above or
  // below; desktops are not listed at all.
  std::optional<std::int64_t> layerFrom(xcb_get_property_cookie_t cookie) {
    xcb_ewmh_get_atoms_reply_t types;
    if (!xcb_ewmh_get_wm_window_type_reply(&ewmh, cookie, &types, nullptr)) return 0;
    std::optional<std::int64_t> layer = 0;
    if (types.atoms_len > 0) {
      const xcb_atom_t type = types.atoms[0];
      if (type == ewmh._NET_WM_WINDOW_TYPE_DESKTOP) {
        layer = std::nullopt;
      } else if (type == ewmh._NET_WM_WINDOW_TYPE_DOCK) {
        layer = 20;
      } else if (type == ewmh._NET_WM_WINDOW_TYPE_NOTIFICATION) {
        layer = 25;
      } else if (type != ewmh._NET_WM_WINDOW_TYPE_NORMAL && type != ewmh._NET_WM_WINDOW_TYPE_DIALOG) {
        layer = 3;
      }
    }
    xcb_ewmh_get_atoms_reply_wipe(&types);
    return layer;
  }

  bool hiddenFrom(xcb_get_property_cookie_t cookie) {
    xcb_ewmh_get_atoms_reply_t states;
    if (!xcb_ewmh_get_wm_state_reply(&ewmh, cookie, &states, nullptr)) return false;
    const bool isHidden = contains(states, ewmh._NET_WM_STATE_HIDDEN);
    xcb_ewmh_get_atoms_reply_wipe(&states);
    return isHidden;
  }

  std::optional<std::int32_t> pidFrom(xcb_get_property_cookie_t cookie) {
    std::uint32_t pid = 0;
    if (!xcb_ewmh_get_wm_pid_reply(&ewmh, cookie, &pid, nullptr)) return std::nullopt;
    if (pid == 0 || pid > 0x7fffffffu) return std::nullopt;
    return static_cast<std::int32_t>(pid);
  }

  std::optional<std::int32_t> pidOf(xcb_window_t window) { return pidFrom(xcb_ewmh_get_wm_pid(&ewmh, window)); }

  std::optional<double> opacityFrom(xcb_get_property_cookie_t cookie) {
    auto reply = owned(xcb_get_property_reply(xcb, cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    const std::uint32_t value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return static_cast<double>(value) / 4294967295.0;
  }

  xcb_atom_t internAtom(const char* name) {
    auto reply = owned(xcb_intern_atom_reply(
        xcb, xcb_intern_atom(xcb, 1, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // Mapped and viewable, with its bounds in root coordinates.
  std::optional<ScreenRect> viewableBounds(const Asked& asked) {
    auto attributes = owned(xcb_get_window_attributes_reply(xcb, asked.attributes, nullptr));
    auto geometry = owned(xcb_get_geometry_reply(xcb, asked.geometry, nullptr));
    auto origin = owned(xcb_translate_coordinates_reply(xcb, asked.origin, nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || attributes->override_redirect) {
      return std::nullopt;
    }
    if (!geometry || !origin) return std::nullopt;
    return ScreenRect{static_cast<double>(origin->dst_x), static_cast<double>(origin->dst_y),
                      static_cast<double>(geometry->width), static_cast<double>(geometry->height)};
  }
};

X11WindowSource::X11WindowSource(const std::string& display) : connection_(std::make_unique<Connection>()) {
  Connection& c = *connection_;
  // Errors of windows that went away while asked about come as events,
  // which the display's event thread takes off the queue.
  c.display = X11Display::open(display);
  if (!c.display->connected()) return;
  c.xcb = c.display->connection();
  c.screen = c.display->screenNumber();
  c.ewmhReady = xcb_ewmh_init_atoms_replies(&c.ewmh, xcb_ewmh_init_atoms(c.xcb, &c.ewmh), nullptr) != 0;
  if (c.ewmhReady && (c.screen < 0 || c.screen >= c.ewmh.nb_screens)) c.screen = 0;
}

X11WindowSource::~X11WindowSource() = default;

bool X11WindowSource::connected() const { return connection_->ewmhReady; }

std::vector<WindowEntry> X11WindowSource::windows() {
  std::vector<WindowEntry> entries;
  if (!connected()) return entries;
  Connection& c = *connection_;
  xcb_ewmh_get_windows_reply_t clients;
  if (!xcb_ewmh_get_client_list_stacking_reply(&c.ewmh, xcb_ewmh_get_client_list_stacking(&c.ewmh, c.screen), &clients,
                                               nullptr)) {
    return entries;
  }
  // The stacking list runs bottom to top; the window list front to back.
  std::vector<Connection::Asked> asked;
  asked.reserve(clients.windows_len);
  for (std::uint32_t i = clients.windows_len; i-- > 0;) asked.push_back(c.ask(clients.windows[i]));
  xcb_ewmh_get_windows_reply_wipe(&clients);
  for (const Connection::Asked& window : asked) {
    if (std::optional<WindowEntry> entry = c.entryFrom(window)) entries.push_back(*entry);
  }
  return entries;
}

std::optional<std::int32_t> X11WindowSource::frontmostPID() {
  if (!connected()) return std::nullopt;
  Connection& c = *connection_;
  xcb_window_t active = XCB_WINDOW_NONE;
  if (!xcb_ewmh_get_active_window_reply(&c.ewmh, xcb_ewmh_get_active_window(&c.ewmh, c.screen), &active, nullptr) ||
      active == XCB_WINDOW_NONE) {
    return std::nullopt;
  }
  return c.pidOf(active);
}

std::vector<DisplayEntry> X11WindowSource::displays() {
  std::vector<DisplayEntry> entries;
  if (!connected()) return entries;
  Connection& c = *connection_;
  auto monitors = owned(xcb_randr_get_monitors_reply(c.xcb, xcb_randr_get_monitors(c.xcb, c.root(), 1), nullptr));
  if (!monitors) return entries;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t& monitor = *it.data;
    // A monitor is named by its first output, the id RandR gives the display.
    const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(it.data);
    const std::uint32_t id = monitor.nOutput > 0 ? outputs[0] : monitor.name;
    entries.push_back({id,
                       {static_cast<double>(monitor.x), static_cast<double>(monitor.y),
                        static_cast<double>(monitor.width), static_cast<double>(monitor.height)}});
  }
  return entries;
}

}  // namespace kw::platform
