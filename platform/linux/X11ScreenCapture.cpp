#include "platform/linux/X11ScreenCapture.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cmath>
#include <memory>
#include <mutex>

#include "platform/linux/X11Display.h"

namespace kw::platform {
namespace {

[[noreturn]] void fail(const char* code) { throw ScreenCaptureError{code}; }

// A shared-memory segment that only this process and the server reach. It
// is created 0600 under IPC_PRIVATE and marked for removal as soon as the
// server has attached it, so it disappears with the last of the two, even
// when this process dies.
class SharedSegment {
 public:
  // Keeps the connection open while it lives: pixels may outlive the
  // capture that took them.
  SharedSegment(std::shared_ptr<X11Display> display, std::int64_t width, std::int64_t height)
      : display_(std::move(display)), connection_(display_->connection()), width_(width), height_(height) {
    const auto size = static_cast<std::size_t>(width * height * 4);
    const int id = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) fail("capture_shared_memory_failed");
    void* address = ::shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      ::shmctl(id, IPC_RMID, nullptr);
      fail("capture_shared_memory_failed");
    }
    data_ = static_cast<std::uint8_t*>(address);
    segment_ = xcb_generate_id(connection_);
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment_, static_cast<std::uint32_t>(id), 0)));
    ::shmctl(id, IPC_RMID, nullptr);
    if (error) {
      ::shmdt(data_);
      fail("capture_shared_memory_failed");
    }
  }
  SharedSegment(const SharedSegment&) = delete;
  SharedSegment& operator=(const SharedSegment&) = delete;

  ~SharedSegment() {
    xcb_shm_detach(connection_, segment_);
    xcb_flush(connection_);
    ::shmdt(data_);
  }

  std::uint32_t segment() const { return segment_; }
  std::uint8_t* data() const { return data_; }
  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }

 private:
  std::shared_ptr<X11Display> display_;
  xcb_connection_t* connection_;
  std::int64_t width_, height_;
  std::uint8_t* data_ = nullptr;
  std::uint32_t segment_ = 0;
};

}  // namespace

// The segment of the last grab, kept for the next one of the same size:
// a new segment costs a system call and a page fault for every page the
// server writes, which is most of a grab's cost. Only one grab's pixels own
// the segment at a time, so pixels still held are never written over.
struct X11ScreenCapture::Spare {
  std::mutex mutex;
  std::unique_ptr<SharedSegment> segment;
};

namespace {

// A grab's pixels: they own the segment while they live, then hand it back
// to the capture, if that still exists, or detach it.
class SharedPixels final : public ScreenPixels {
 public:
  SharedPixels(std::unique_ptr<SharedSegment> segment, std::weak_ptr<X11ScreenCapture::Spare> spare)
      : segment_(std::move(segment)), spare_(std::move(spare)) {}

  ~SharedPixels() override {
    if (const auto spare = spare_.lock()) {
      const std::lock_guard lock(spare->mutex);
      if (!spare->segment) spare->segment = std::move(segment_);
    }
  }

  std::uint32_t segment() const { return segment_->segment(); }
  std::uint8_t* data() override { return segment_->data(); }
  std::int64_t width() const override { return segment_->width(); }
  std::int64_t height() const override { return segment_->height(); }
  std::int64_t stride() const override { return segment_->width() * 4; }
  bool blueFirst() const override { return true; }

 private:
  std::unique_ptr<SharedSegment> segment_;
  std::weak_ptr<X11ScreenCapture::Spare> spare_;
};

// Lets the server go on every way out of the grab.
struct ServerGrab {
  xcb_connection_t* connection;
  explicit ServerGrab(xcb_connection_t* c) : connection(c) { xcb_grab_server(connection); }
  ~ServerGrab() {
    xcb_ungrab_server(connection);
    xcb_flush(connection);
  }
};

}  // namespace

X11ScreenCapture::X11ScreenCapture(const std::string& display)
    : display_(X11Display::open(display)), spare_(std::make_shared<Spare>()) {}

X11ScreenCapture::~X11ScreenCapture() = default;

std::optional<ScreenRequest> X11ScreenCapture::currentRequest() {
  if (!display_->connected()) return std::nullopt;
  xcb_connection_t* c = display_->connection();
  const xcb_window_t root = display_->root();
  XcbReply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
  XcbReply<xcb_randr_get_monitors_reply_t> monitors(
      xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, root, 1), nullptr));
  if (!pointer) return std::nullopt;
  const double px = pointer->root_x, py = pointer->root_y;
  std::optional<ScreenRequest> first;
  if (monitors) {
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
      const xcb_randr_monitor_info_t& m = *it.data;
      const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(it.data);
      ScreenRequest request{m.nOutput > 0 ? outputs[0] : m.name,
                            {static_cast<double>(m.x), static_cast<double>(m.y), static_cast<double>(m.width),
                             static_cast<double>(m.height)},
                            px,
                            py};
      if (!first || m.primary) first = request;
      if (px >= m.x && py >= m.y && px < m.x + m.width && py < m.y + m.height) return request;
    }
  }
  if (first) return first;
  // Without RandR monitors the whole screen is one display.
  const xcb_screen_t* screen = display_->screen();
  return ScreenRequest{0, {0, 0, static_cast<double>(screen->width_in_pixels), static_cast<double>(screen->height_in_pixels)},
                       px, py};
}

std::unique_ptr<ScreenPixels> X11ScreenCapture::grab(const ScreenRequest& request,
                                                     const std::function<void()>& readWindows) {
  if (!display_->connected()) fail("capture_no_screen");
  xcb_connection_t* c = display_->connection();
  const xcb_screen_t* screen = display_->screen();
  if (screen->root_depth != 24 && screen->root_depth != 32) fail("capture_unsupported_format");
  const auto width = static_cast<std::int64_t>(request.bounds.width);
  const auto height = static_cast<std::int64_t>(request.bounds.height);
  if (width < 1 || height < 1) fail("capture_empty_bounds");
  std::unique_ptr<SharedSegment> segment;
  {
    const std::lock_guard lock(spare_->mutex);
    segment = std::move(spare_->segment);
  }
  // A segment of another size is detached here, before its successor.
  if (segment && (segment->width() != width || segment->height() != height)) segment.reset();
  if (!segment) segment = std::make_unique<SharedSegment>(display_, width, height);
  auto pixels = std::make_unique<SharedPixels>(std::move(segment), spare_);
  {
    const ServerGrab held(c);
    if (readWindows) readWindows();
    XcbReply<xcb_shm_get_image_reply_t> image(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, display_->root(), static_cast<std::int16_t>(request.bounds.x),
                          static_cast<std::int16_t>(request.bounds.y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, pixels->segment(), 0),
        nullptr));
    if (!image) fail("capture_grab_failed");
  }
  return pixels;
}

}  // namespace kw::platform
