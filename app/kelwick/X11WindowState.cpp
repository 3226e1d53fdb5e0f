#include "app/kelwick/X11WindowState.h"

#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const std::string& name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t result = reply->atom;
  std::free(reply);
  return result;
}

}  // namespace

const std::vector<std::string>& panelNetWmStates() {
  static const std::vector<std::string> states{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY",
                                               "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
  return states;
}

void addNetWmStates(QWidget* window, const std::vector<std::string>& states) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || window == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  if (connection == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t property = atom(connection, "_NET_WM_STATE");
  std::vector<xcb_atom_t> wanted;
  for (const auto& name : states) wanted.push_back(atom(connection, name));
  // Window managers keep "on every desktop" as the desktop number all ones.
  const bool sticky = std::find(states.begin(), states.end(), "_NET_WM_STATE_STICKY") != states.end();
  const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
  constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

  if (!window->isVisible()) {
    // Kept beside what is there already.
    std::vector<xcb_atom_t> current;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, property, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply != nullptr) {
      const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
      current.assign(values, values + xcb_get_property_value_length(reply) / sizeof(xcb_atom_t));
      std::free(reply);
    }
    for (const xcb_atom_t state : wanted) {
      if (std::find(current.begin(), current.end(), state) == current.end()) current.push_back(state);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(current.size()), current.data());
    if (sticky)
      xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  const auto ask = [&](xcb_atom_t type, std::uint32_t first, std::uint32_t second) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = type;
    event.data.data32[0] = first;
    event.data.data32[1] = second;
    event.data.data32[3] = 1;  // from an application
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  };
  for (const xcb_atom_t state : wanted) ask(property, 1 /* add */, state);
  if (sticky) ask(desktop, allDesktops, 1);
  xcb_flush(connection);
}
