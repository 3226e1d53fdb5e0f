#include "platform/linux/X11AppActivation.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <xcb/xcb.h>

#include <cstring>
#include <vector>

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/X11Display.h"

namespace kw::platform {
namespace {

constexpr std::string_view desktopSuffix = ".desktop";

std::string withDesktopSuffix(std::string id) {
  if (id.size() < desktopSuffix.size() || id.compare(id.size() - desktopSuffix.size(), desktopSuffix.size(),
                                                     desktopSuffix) != 0) {
    id += desktopSuffix;
  }
  return id;
}

}  // namespace

struct X11AppActivation::Atoms {
  xcb_atom_t gtkApplicationID = XCB_ATOM_NONE;
  xcb_atom_t kdeDesktopFile = XCB_ATOM_NONE;
  xcb_atom_t activeWindow = XCB_ATOM_NONE;
  xcb_atom_t clientListStacking = XCB_ATOM_NONE;
};

namespace {

xcb_atom_t internAtom(xcb_connection_t* xcb, const char* name) {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      xcb, xcb_intern_atom(xcb, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The bytes of an 8-bit property, of any type; none when it is not set.
std::optional<std::string> textProperty(xcb_connection_t* xcb, xcb_window_t window, xcb_atom_t atom) {
  if (atom == XCB_ATOM_NONE) return std::nullopt;
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      xcb, xcb_get_property(xcb, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr));
  if (!reply || reply->format != 8 || reply->type == XCB_ATOM_NONE) return std::nullopt;
  const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
  return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::vector<xcb_window_t> windowList(xcb_connection_t* xcb, xcb_window_t window, xcb_atom_t atom) {
  std::vector<xcb_window_t> windows;
  if (atom == XCB_ATOM_NONE) return windows;
  XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      xcb, xcb_get_property(xcb, 0, window, atom, XCB_ATOM_WINDOW, 0, 4096), nullptr));
  if (!reply || reply->format != 32 || reply->type != XCB_ATOM_WINDOW) return windows;
  const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
  windows.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
  return windows;
}

// The property's text up to its first NUL, when that is not empty.
std::optional<std::string> firstString(std::optional<std::string> value) {
  if (!value) return std::nullopt;
  value->resize(std::strlen(value->c_str()));
  if (value->empty()) return std::nullopt;
  return value;
}

}  // namespace

X11AppActivation::X11AppActivation(const std::string& display)
    : displayName_(display), display_(X11Display::open(display)), atoms_(std::make_unique<Atoms>()) {
  if (!display_->connected()) return;
  xcb_connection_t* xcb = display_->connection();
  atoms_->gtkApplicationID = internAtom(xcb, "_GTK_APPLICATION_ID");
  atoms_->kdeDesktopFile = internAtom(xcb, "_KDE_NET_WM_DESKTOP_FILE");
  atoms_->activeWindow = internAtom(xcb, "_NET_ACTIVE_WINDOW");
  atoms_->clientListStacking = internAtom(xcb, "_NET_CLIENT_LIST_STACKING");
}

X11AppActivation::~X11AppActivation() = default;

bool X11AppActivation::connected() const { return display_->connected(); }

namespace {

std::optional<std::string> resolveDesktopID(xcb_connection_t* xcb, xcb_window_t window, xcb_atom_t gtkID,
                                            xcb_atom_t kdeFile, const DesktopEntries& entries) {
  // The application's own word first: GTK and KDE name the entry the
  // window belongs to (without its suffix).
  if (auto id = firstString(textProperty(xcb, window, gtkID))) return withDesktopSuffix(std::move(*id));
  if (auto id = firstString(textProperty(xcb, window, kdeFile))) return withDesktopSuffix(std::move(*id));
  // WM_CLASS is "instance\0class\0"; the class is what StartupWMClass names.
  const auto wmClass = textProperty(xcb, window, XCB_ATOM_WM_CLASS);
  if (!wmClass) return std::nullopt;
  const std::string instance(wmClass->c_str());
  const std::string className =
      instance.size() < wmClass->size() ? std::string(wmClass->c_str() + instance.size() + 1) : std::string();
  if (auto id = entries.forWMClass(className)) return id;
  return entries.forWMClass(instance);
}

}  // namespace

std::optional<std::string> X11AppActivation::desktopID(std::uint32_t window) {
  if (!connected() || window == XCB_WINDOW_NONE) return std::nullopt;
  const DesktopEntries entries;
  return resolveDesktopID(display_->connection(), window, atoms_->gtkApplicationID, atoms_->kdeDesktopFile,
                          entries);
}

std::optional<std::string> X11AppActivation::frontmostDesktopID() {
  if (!connected()) return std::nullopt;
  const auto active = windowList(display_->connection(), display_->root(), atoms_->activeWindow);
  if (active.empty()) return std::nullopt;
  return desktopID(active.front());
}

bool X11AppActivation::activate(const std::string& desktopID) {
  if (!connected()) return false;
  xcb_connection_t* xcb = display_->connection();
  const DesktopEntries entries;
  const auto clients = windowList(xcb, display_->root(), atoms_->clientListStacking);
  // The list runs bottom to top: the window the user saw last wins.
  for (auto window = clients.rbegin(); window != clients.rend(); ++window) {
    if (resolveDesktopID(xcb, *window, atoms_->gtkApplicationID, atoms_->kdeDesktopFile, entries) != desktopID) {
      continue;
    }
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = *window;
    message.type = atoms_->activeWindow;
    // Source 2: the request comes from the user's own press of the bubble's
    // button, so the window manager's focus-stealing guard lets it through.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(xcb, 0, display_->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(xcb);
    return true;
  }
  return false;
}

bool X11AppActivation::launch(const std::string& desktopID) {
  // Only an installed entry is ever started, by its id: the id never
  // becomes a file name or a command line of its own.
  GDesktopAppInfo* info = g_desktop_app_info_new(desktopID.c_str());
  if (info == nullptr) return false;
  GAppLaunchContext* context = g_app_launch_context_new();
  // The application shows itself on the display this object asks.
  if (!displayName_.empty()) g_app_launch_context_setenv(context, "DISPLAY", displayName_.c_str());
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch(G_APP_INFO(info), nullptr, context, &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(context);
  g_object_unref(info);
  return launched != FALSE;
}

}  // namespace kw::platform
