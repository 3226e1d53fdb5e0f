#include "platform/linux/X11WindowStates.h"

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/linux/X11Display.h"

namespace kw::platform {

namespace {

template <typename T>
using Reply = XcbReply<T>;

xcb_atom_t atom(xcb_connection_t* c, const std::string& name) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::vector<xcb_atom_t> atomsOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, 64), nullptr));
  if (!reply) return {};
  const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / sizeof(xcb_atom_t)};
}

// A request to the window manager about `window`, as the extended window
// manager hints have a client send it.
void ask(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, std::uint32_t first, std::uint32_t second) {
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof(event));
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  event.data.data32[0] = first;
  event.data.data32[1] = second;
  event.data.data32[3] = 1;  // from an application
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
}

constexpr std::uint32_t removeState = 0;
constexpr std::uint32_t addState = 1;

}  // namespace

void X11WindowStates::setInputPassThrough(std::uint64_t window, bool passThrough) {
  if (xcb_ == nullptr || window == 0) return;
  const auto id = static_cast<xcb_window_t>(window);
  if (passThrough) {
    xcb_shape_rectangles(xcb_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0, nullptr);
  } else {
    // No mask: the input shape is the whole window again.
    xcb_shape_mask(xcb_, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_PIXMAP_NONE);
  }
  xcb_flush(xcb_);
}

void X11WindowStates::addStates(std::uint64_t window, bool mapped, const std::vector<std::string>& states) {
  if (xcb_ == nullptr || window == 0) return;
  const auto id = static_cast<xcb_window_t>(window);
  const xcb_atom_t property = atom(xcb_, "_NET_WM_STATE");
  std::vector<xcb_atom_t> wanted;
  for (const auto& name : states) wanted.push_back(atom(xcb_, name));
  // Window managers keep "on every desktop" as the desktop number all ones.
  const bool sticky = std::find(states.begin(), states.end(), "_NET_WM_STATE_STICKY") != states.end();
  const xcb_atom_t desktop = atom(xcb_, "_NET_WM_DESKTOP");
  constexpr std::uint32_t allDesktops = 0xFFFFFFFF;

  if (!mapped) {
    // Kept beside what is there already.
    std::vector<xcb_atom_t> current = atomsOf(xcb_, id, property);
    for (const xcb_atom_t state : wanted) {
      if (std::find(current.begin(), current.end(), state) == current.end()) current.push_back(state);
    }
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, id, property, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(current.size()), current.data());
    if (sticky) xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(xcb_);
    return;
  }
  for (const xcb_atom_t state : wanted) ask(xcb_, id, property, addState, state);
  if (sticky) ask(xcb_, id, desktop, allDesktops, 1);
  xcb_flush(xcb_);
}

void X11WindowStates::setKeptAbove(std::uint64_t window, bool mapped, bool above) {
  if (above) {
    addStates(window, mapped, {"_NET_WM_STATE_ABOVE"});
    return;
  }
  if (xcb_ == nullptr || window == 0) return;
  const auto id = static_cast<xcb_window_t>(window);
  const xcb_atom_t state = atom(xcb_, "_NET_WM_STATE");
  const xcb_atom_t aboveAtom = atom(xcb_, "_NET_WM_STATE_ABOVE");
  if (!mapped) {
    // Before mapping the property is the window's own to write.
    std::vector<xcb_atom_t> kept = atomsOf(xcb_, id, state);
    std::erase(kept, aboveAtom);
    xcb_change_property(xcb_, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(kept.size()), kept.data());
    xcb_flush(xcb_);
    return;
  }
  ask(xcb_, id, state, removeState, aboveAtom);
  xcb_flush(xcb_);
}

std::map<std::string, std::int64_t> X11WindowStates::displayIDs() {
  std::map<std::string, std::int64_t> ids;
  xcb_connection_t* c = xcb_;
  if (c == nullptr) return ids;
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
  if (extension == nullptr || !extension->present) return ids;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  Reply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  if (version && (version->major_version > 1 || version->minor_version >= 5)) {
    // The toolkit names a screen after its monitor, and a monitor of several
    // outputs or of none (one the user defined) is named apart from any
    // output.
    Reply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr));
    if (monitors) {
      std::vector<std::pair<std::int64_t, xcb_get_atom_name_cookie_t>> named;
      for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
           xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(it.data);
        const std::int64_t id = it.data->nOutput > 0 ? outputs[0] : it.data->name;
        named.emplace_back(id, xcb_get_atom_name(c, it.data->name));
      }
      for (const auto& [id, cookie] : named) {
        Reply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, cookie, nullptr));
        if (!name) continue;
        ids.emplace(std::string(xcb_get_atom_name_name(name.get()),
                                static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get()))),
                    id);
      }
      if (!ids.empty()) return ids;
    }
  }
  Reply<xcb_randr_get_screen_resources_current_reply_t> resources(xcb_randr_get_screen_resources_current_reply(
      c, xcb_randr_get_screen_resources_current(c, screen->root), nullptr));
  if (!resources) return ids;
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
  for (int i = 0; i < count; ++i) {
    Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
        c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
    if (!info) continue;
    const auto* bytes = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
    const int length = xcb_randr_get_output_info_name_length(info.get());
    ids.emplace(std::string(bytes, static_cast<std::size_t>(length)), static_cast<std::int64_t>(outputs[i]));
  }
  return ids;
}

X11PanelOcclusion::OwnWindows X11WindowStates::ownWindows() const {
  if (xcb_ == nullptr) return {};
  const xcb_setup_t* setup = xcb_get_setup(xcb_);
  return {setup->resource_id_base, setup->resource_id_mask};
}

}  // namespace kw::platform
