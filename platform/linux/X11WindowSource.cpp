#include "platform/linux/X11WindowSource.h"

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/X11Display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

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

  // The atoms of the window facts, interned once.
  std::once_flag factAtomsOnce;
  xcb_atom_t wmState = XCB_ATOM_NONE, wmClientLeader = XCB_ATOM_NONE, gtkApplicationID = XCB_ATOM_NONE,
             utf8String = XCB_ATOM_NONE;
  bool resourceExtension = false;

  void internFactAtoms() {
    std::call_once(factAtomsOnce, [this] {
      wmState = internAtom("WM_STATE");
      wmClientLeader = internAtom("WM_CLIENT_LEADER");
      gtkApplicationID = internAtom("_GTK_APPLICATION_ID");
      utf8String = internAtom("UTF8_STRING");
      auto version = owned(xcb_res_query_version_reply(xcb, xcb_res_query_version(xcb, 1, 2), nullptr));
      resourceExtension = version && (version->server_major > 1 || version->server_minor >= 2);
    });
  }

  std::optional<std::string> textFrom(xcb_get_property_cookie_t cookie) {
    auto reply = owned(xcb_get_property_reply(xcb, cookie, nullptr));
    if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
  }

  std::optional<std::uint32_t> windowFrom(xcb_get_property_cookie_t cookie) {
    auto reply = owned(xcb_get_property_reply(xcb, cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    const std::uint32_t window = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    return window;
  }

  bool hasProperty(xcb_get_property_cookie_t cookie) {
    auto reply = owned(xcb_get_property_reply(xcb, cookie, nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
  }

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

std::optional<std::uint32_t> X11WindowSource::activeWindow() {
  if (!connected()) return std::nullopt;
  Connection& c = *connection_;
  xcb_window_t active = XCB_WINDOW_NONE;
  if (!xcb_ewmh_get_active_window_reply(&c.ewmh, xcb_ewmh_get_active_window(&c.ewmh, c.screen), &active, nullptr) ||
      active == XCB_WINDOW_NONE) {
    return std::nullopt;
  }
  return active;
}

std::vector<WindowFacts> X11WindowSource::stackingOrder() {
  std::vector<WindowFacts> facts;
  if (!connected()) return facts;
  Connection& c = *connection_;
  c.internFactAtoms();
  auto tree = owned(xcb_query_tree_reply(c.xcb, xcb_query_tree(c.xcb, c.root()), nullptr));
  if (!tree) return facts;
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());

  // First round: what every root child is, and whether it is a client
  // itself (WM_STATE) or a frame around one. Each round asks about every
  // window before reading any answer.
  struct First {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_get_property_cookie_t state;
    xcb_query_tree_cookie_t tree;
  };
  std::vector<First> first(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    first[static_cast<std::size_t>(i)] = {xcb_get_window_attributes(c.xcb, children[i]),
                                          xcb_get_geometry(c.xcb, children[i]),
                                          xcb_get_property(c.xcb, 0, children[i], c.wmState, XCB_ATOM_ANY, 0, 0),
                                          xcb_query_tree(c.xcb, children[i])};
  }
  std::vector<std::vector<xcb_window_t>> inner(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const First& asked = first[static_cast<std::size_t>(i)];
    WindowFacts window;
    window.id = children[i];
    window.client = children[i];
    auto attributes = owned(xcb_get_window_attributes_reply(c.xcb, asked.attributes, nullptr));
    auto geometry = owned(xcb_get_geometry_reply(c.xcb, asked.geometry, nullptr));
    const bool isClient = c.hasProperty(asked.state);
    auto subtree = owned(xcb_query_tree_reply(c.xcb, asked.tree, nullptr));
    // A window that went away meanwhile is no longer on screen.
    if (!attributes || !geometry) continue;
    window.overrideRedirect = attributes->override_redirect != 0;
    window.mapState = attributes->map_state == XCB_MAP_STATE_VIEWABLE   ? WindowFacts::MapState::viewable
                      : attributes->map_state == XCB_MAP_STATE_UNVIEWABLE ? WindowFacts::MapState::unviewable
                                                                         : WindowFacts::MapState::unmapped;
    const double border = 2.0 * geometry->border_width;
    window.frame = {static_cast<double>(geometry->x), static_cast<double>(geometry->y),
                    static_cast<double>(geometry->width) + border, static_cast<double>(geometry->height) + border};
    if (!isClient && subtree) {
      const xcb_window_t* below = xcb_query_tree_children(subtree.get());
      inner[facts.size()].assign(below, below + xcb_query_tree_children_length(subtree.get()));
    }
    facts.push_back(window);
  }

  // Second round: the client inside each frame, the first child (or
  // grandchild) that carries WM_STATE.
  for (std::size_t i = 0; i < facts.size(); ++i) {
    std::vector<xcb_window_t> candidates = inner[i];
    for (int depth = 0; depth < 2 && !candidates.empty() && facts[i].client == facts[i].id; ++depth) {
      std::vector<xcb_get_property_cookie_t> states;
      std::vector<xcb_query_tree_cookie_t> trees;
      for (const xcb_window_t w : candidates) {
        states.push_back(xcb_get_property(c.xcb, 0, w, c.wmState, XCB_ATOM_ANY, 0, 0));
        trees.push_back(xcb_query_tree(c.xcb, w));
      }
      std::vector<xcb_window_t> next;
      for (std::size_t k = 0; k < candidates.size(); ++k) {
        const bool isClient = c.hasProperty(states[k]);
        auto subtree = owned(xcb_query_tree_reply(c.xcb, trees[k], nullptr));
        if (isClient && facts[i].client == facts[i].id) facts[i].client = candidates[k];
        if (subtree) {
          const xcb_window_t* below = xcb_query_tree_children(subtree.get());
          next.insert(next.end(), below, below + xcb_query_tree_children_length(subtree.get()));
        }
      }
      candidates = std::move(next);
    }
  }

  // Third round: the client's own facts.
  struct Third {
    xcb_get_property_cookie_t wmClass, gtkID, netName, name, transient, leader, pid;
    xcb_res_query_client_ids_cookie_t owner;
    bool ownerAsked = false;
  };
  std::vector<Third> third(facts.size());
  for (std::size_t i = 0; i < facts.size(); ++i) {
    const xcb_window_t w = facts[i].client;
    Third& asked = third[i];
    asked.wmClass = xcb_get_property(c.xcb, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024);
    asked.gtkID = xcb_get_property(c.xcb, 0, w, c.gtkApplicationID, XCB_ATOM_ANY, 0, 1024);
    asked.netName = xcb_get_property(c.xcb, 0, w, c.ewmh._NET_WM_NAME, XCB_ATOM_ANY, 0, 4096);
    asked.name = xcb_get_property(c.xcb, 0, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 4096);
    asked.transient = xcb_get_property(c.xcb, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    asked.leader = xcb_get_property(c.xcb, 0, w, c.wmClientLeader, XCB_ATOM_WINDOW, 0, 1);
    asked.pid = xcb_ewmh_get_wm_pid(&c.ewmh, w);
    if (c.resourceExtension) {
      xcb_res_client_id_spec_t spec{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
      asked.owner = xcb_res_query_client_ids(c.xcb, 1, &spec);
      asked.ownerAsked = true;
    }
  }
  for (std::size_t i = 0; i < facts.size(); ++i) {
    Third& asked = third[i];
    WindowFacts& window = facts[i];
    if (const std::optional<std::string> wmClass = c.textFrom(asked.wmClass)) {
      // Instance and class, each ended by a NUL.
      std::size_t start = 0;
      while (start < wmClass->size()) {
        const std::size_t end = std::min(wmClass->find('\0', start), wmClass->size());
        if (end > start) window.applicationIDs.push_back(wmClass->substr(start, end - start));
        start = end + 1;
      }
    }
    if (const std::optional<std::string> id = c.textFrom(asked.gtkID); id && !id->empty()) {
      window.applicationIDs.push_back(*id);
    }
    std::optional<std::string> netName = c.textFrom(asked.netName);
    std::optional<std::string> name = c.textFrom(asked.name);
    window.title = netName ? netName : name;
    window.transientFor = c.windowFrom(asked.transient);
    window.clientLeader = c.windowFrom(asked.leader);
    const std::optional<std::int32_t> declared = c.pidFrom(asked.pid);
    std::optional<std::int32_t> owner;
    if (asked.ownerAsked) {
      auto ids = owned(xcb_res_query_client_ids_reply(c.xcb, asked.owner, nullptr));
      if (ids) {
        for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
          if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) != 0 &&
              xcb_res_client_id_value_value_length(it.data) >= 1) {
            const std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
            if (pid > 0 && pid <= 0x7fffffffu) owner = static_cast<std::int32_t>(pid);
          }
        }
      }
    }
    // The server's word on who owns the window beats the window's own claim.
    window.ownerPID = owner ? owner : declared;
  }
  return facts;
}

std::vector<RunningApplication> X11WindowSource::runningApplications() {
  std::vector<RunningApplication> applications;
  if (!connected()) return applications;
  Connection& c = *connection_;
  c.internFactAtoms();
  xcb_ewmh_get_windows_reply_t clients;
  if (!xcb_ewmh_get_client_list_reply(&c.ewmh, xcb_ewmh_get_client_list(&c.ewmh, c.screen), &clients, nullptr)) {
    return applications;
  }
  struct Asked {
    xcb_window_t window;
    xcb_get_property_cookie_t type, state, transient, wmClass, gtkID, pid;
  };
  std::vector<Asked> asked;
  asked.reserve(clients.windows_len);
  for (std::uint32_t i = 0; i < clients.windows_len; ++i) {
    const xcb_window_t w = clients.windows[i];
    asked.push_back({w, xcb_ewmh_get_wm_window_type(&c.ewmh, w), xcb_ewmh_get_wm_state(&c.ewmh, w),
                     xcb_get_property(c.xcb, 0, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1),
                     xcb_get_property(c.xcb, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024),
                     xcb_get_property(c.xcb, 0, w, c.gtkApplicationID, XCB_ATOM_ANY, 0, 1024),
                     xcb_ewmh_get_wm_pid(&c.ewmh, w)});
  }
  xcb_ewmh_get_windows_reply_wipe(&clients);
  const DesktopEntries entries;
  for (const Asked& window : asked) {
    // Every answer is read, whether the window counts or not.
    bool normal = true;
    xcb_ewmh_get_atoms_reply_t types;
    if (xcb_ewmh_get_wm_window_type_reply(&c.ewmh, window.type, &types, nullptr)) {
      normal = types.atoms_len == 0 || types.atoms[0] == c.ewmh._NET_WM_WINDOW_TYPE_NORMAL;
      xcb_ewmh_get_atoms_reply_wipe(&types);
    }
    bool skipsTaskbar = false;
    xcb_ewmh_get_atoms_reply_t states;
    if (xcb_ewmh_get_wm_state_reply(&c.ewmh, window.state, &states, nullptr)) {
      skipsTaskbar = contains(states, c.ewmh._NET_WM_STATE_SKIP_TASKBAR);
      xcb_ewmh_get_atoms_reply_wipe(&states);
    }
    const bool transient = c.windowFrom(window.transient).has_value();
    const std::optional<std::string> wmClass = c.textFrom(window.wmClass);
    const std::optional<std::string> gtkID = c.textFrom(window.gtkID);
    const std::optional<std::int32_t> pid = c.pidFrom(window.pid);
    if (!normal || skipsTaskbar || transient) continue;
    // WM_CLASS holds the instance and the class, each ended by a NUL.
    std::string className;
    if (wmClass) {
      const std::size_t end = wmClass->find('\0');
      if (end != std::string::npos && end + 1 < wmClass->size()) {
        className = wmClass->substr(end + 1);
        className = className.substr(0, className.find('\0'));
      }
    }
    RunningApplication application;
    application.pid = pid.value_or(0);
    application.id = gtkID && !gtkID->empty() ? gtkID->substr(0, gtkID->find('\0')) : className;
    if (application.id.empty()) continue;
    if (const std::optional<InstalledApplication> entry = entries.application(application.id)) {
      application.name = entry->name;
      application.icon = entry->icon;
    } else if (!className.empty()) {
      application.name = className;
    }
    applications.push_back(std::move(application));
  }
  return applications;
}

std::optional<InstalledApplication> X11WindowSource::installedApplication(const std::string& id) {
  return DesktopEntries().application(id);
}

std::function<void()> X11WindowSource::watchApplications(std::function<void()> changed) {
  if (!connected()) return {};
  Connection& c = *connection_;
  const std::shared_ptr<X11Display> display = c.display;
  const xcb_window_t root = c.root();
  const xcb_atom_t clientList = c.ewmh._NET_CLIENT_LIST;
  // The panel's occlusion asks for the same mask on the shared connection.
  const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c.xcb, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c.xcb);
  const X11Display::ListenerId id =
      display->listen([root, clientList, changed = std::move(changed)](const xcb_generic_event_t* event) {
        if (event == nullptr || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == root && notify->atom == clientList) changed();
      });
  if (id == 0) return {};
  return [display, id] { display->unlisten(id); };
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
