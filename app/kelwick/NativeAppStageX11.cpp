#include "app/kelwick/NativeAppStageX11.h"

#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/kelwick/X11WindowState.h"

namespace {

xcb_connection_t* connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

struct FreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

void setInputPassThrough(QWidget* window, bool passThrough) {
  xcb_connection_t* c = connection();
  if (c == nullptr || window == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  if (passThrough) {
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0, 0, nullptr);
  } else {
    // No mask: the input shape is the whole window again.
    xcb_shape_mask(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, id, 0, 0, XCB_PIXMAP_NONE);
  }
  xcb_flush(c);
}

void setKeptAbove(QWidget* window, bool above) {
  if (above) {
    addNetWmStates(window, {"_NET_WM_STATE_ABOVE"});
    return;
  }
  xcb_connection_t* c = connection();
  if (c == nullptr || window == nullptr) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t state = atom(c, "_NET_WM_STATE");
  const xcb_atom_t aboveAtom = atom(c, "_NET_WM_STATE_ABOVE");
  if (!window->isVisible()) {
    // Before mapping the property is the window's own to write.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr));
    std::vector<xcb_atom_t> kept;
    if (reply) {
      const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
      const int count = xcb_get_property_value_length(reply.get()) / static_cast<int>(sizeof(xcb_atom_t));
      for (int i = 0; i < count; ++i) {
        if (values[i] != aboveAtom) kept.push_back(values[i]);
      }
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(kept.size()),
                        kept.data());
    xcb_flush(c);
    return;
  }
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof(event));
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = id;
  event.type = state;
  event.data.data32[0] = 0;  // remove
  event.data.data32[1] = aboveAtom;
  event.data.data32[3] = 1;  // from an application
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c);
}

std::map<QString, std::int64_t> randrDisplayIDs() {
  std::map<QString, std::int64_t> ids;
  xcb_connection_t* c = connection();
  if (c == nullptr) return ids;
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_randr_id);
  if (extension == nullptr || !extension->present) return ids;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  Reply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  if (version && (version->major_version > 1 || version->minor_version >= 5)) {
    // Qt names a screen after its monitor, and a monitor of several outputs
    // or of none (one the user defined) is named apart from any output.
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
        const QString text =
            QString::fromUtf8(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
        ids.emplace(text, id);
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
    ids.emplace(QString::fromUtf8(bytes, length), static_cast<std::int64_t>(outputs[i]));
  }
  return ids;
}
