#include "platform/linux/X11CompositorWatch.h"

#include <xcb/xfixes.h>

#include <string>

#include "platform/linux/X11Display.h"

namespace kw::platform {

X11CompositorWatch::X11CompositorWatch(xcb_connection_t* connection, int screen) : connection_(connection) {
  if (connection_ == nullptr || xcb_connection_has_error(connection_)) return;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  if (screen < 0 || screen >= screens.rem) screen = 0;
  for (int i = 0; i < screen; ++i) xcb_screen_next(&screens);
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr));
  if (!atom) return;
  selection_ = atom->atom;

  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection_, &xcb_xfixes_id);
  if (xfixes != nullptr && xfixes->present) {
    // The version must be asked before any other XFixes request.
    XcbReply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
        connection_, xcb_xfixes_query_version(connection_, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    if (version) {
      window_ = xcb_generate_id(connection_);
      xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screens.data->root, -1, -1, 1, 1, 0,
                        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
      xcb_xfixes_select_selection_input(connection_, window_, selection_,
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                            XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
      firstEvent_ = xfixes->first_event;
    }
  }
  // Read after the events are selected: a change in between still comes as
  // an event.
  XcbReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr));
  composited_ = owner && owner->owner != XCB_WINDOW_NONE;
}

X11CompositorWatch::~X11CompositorWatch() {
  if (window_ == XCB_WINDOW_NONE) return;
  xcb_destroy_window(connection_, window_);
  xcb_flush(connection_);
}

bool X11CompositorWatch::handle(const xcb_generic_event_t* event) {
  if (event == nullptr || firstEvent_ < 0) return false;
  if ((event->response_type & 0x7f) != firstEvent_ + XCB_XFIXES_SELECTION_NOTIFY) return false;
  const auto* notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event);
  if (notify->window != window_ || notify->selection != selection_) return false;
  // A manager that ends leaves the selection without owner (its window is
  // destroyed or its connection closed); one that starts takes it.
  const bool composited =
      notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER && notify->owner != XCB_WINDOW_NONE;
  if (composited == composited_) return false;
  composited_ = composited;
  return true;
}

}  // namespace kw::platform
