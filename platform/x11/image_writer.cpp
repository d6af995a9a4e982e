#include "platform/x11/image_writer.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/uio.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/screen_copy.h"
#include "platform/x11/qt_connection.h"

namespace tolvani {
namespace {

// How many pixels more a put may copy to save a request. For every request the server looks
// up the window, the GC and the segment and sets up a copy, about what copying a few thousand
// pixels costs it, while a changed row of large letters in a tile is a few pixels.
constexpr std::int64_t kRequestPixels = 4096;
// Boxes listed before these lie too far above to join at little cost.
constexpr std::size_t kLookBack = 16;

}  // namespace

std::vector<QRect> joinedForPut(const std::vector<QRect>& rects) {
  return joinNearBoxes(rects, kRequestPixels, kLookBack);
}

X11ImageWriter::X11ImageWriter(unsigned long window) : window_(window) {
  if (!xcb::qtConnection()) return;  // not on X11
  connection_ = xcb::connect();
  c_ = connection_.get();
  if (!c_) return;
  const xcb::Reply<xcb_get_geometry_reply_t> g(
      xcb_get_geometry_reply(c_, xcb_get_geometry(c_, xcb_drawable_t(window)), nullptr));
  if (!g) return;
  depth_ = g->depth;
  gc_ = xcb_generate_id(c_);
  // No exposure events for puts: the owner asks for the window's own.
  const std::uint32_t noExposures = 0;
  xcb_create_gc(c_, gc_, xcb_drawable_t(window), XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c_, &xcb_shm_id);
  if (shm && shm->present) {
    completionEvent_ = std::uint8_t(shm->first_event + XCB_SHM_COMPLETION);
    shmOpcode_ = shm->major_opcode;
  }
}

X11ImageWriter::~X11ImageWriter() {
  if (!c_) return;
  waitUntilRead();
  dropSegment();
  if (gc_) xcb_free_gc(c_, gc_);
  xcb_flush(c_);
}

void X11ImageWriter::dropSegment() {
  if (segment_) xcb_shm_detach(c_, segment_);
  if (shared_) shmdt(shared_);
  segment_ = 0;
  shared_ = nullptr;
  sharedBytes_ = 0;
}

QImage X11ImageWriter::picture(QSize size) {
  if (!c_ || !gc_ || !completionEvent_ || size.isEmpty()) {
    return QImage(size, QImage::Format_RGB32);
  }
  waitUntilRead();
  const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
  if (shared_ && bytes == sharedBytes_) {
    return QImage(shared_, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32);
  }
  dropSegment();
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return QImage(size, QImage::Format_RGB32);
  void* address = shmat(id, nullptr, 0);
  bool attached = false;
  if (address != reinterpret_cast<void*>(-1)) {
    segment_ = xcb_generate_id(c_);
    // A server on another machine (or one that may not read our memory) refuses it.
    const xcb::Reply<xcb_generic_error_t> error(
        xcb_request_check(c_, xcb_shm_attach_checked(c_, segment_, std::uint32_t(id), 1)));
    attached = !error;
  }
  // Marked for removal now, it goes when the last of us and the server lets go of it.
  shmctl(id, IPC_RMID, nullptr);
  if (!attached) {
    if (address != reinterpret_cast<void*>(-1)) shmdt(address);
    segment_ = 0;
    completionEvent_ = 0;  // no use trying again
    return QImage(size, QImage::Format_RGB32);
  }
  shared_ = static_cast<uchar*>(address);
  sharedBytes_ = bytes;
  return QImage(shared_, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32);
}

void X11ImageWriter::waitUntilRead() {
  if (!unread_) return;
  const unsigned sequence = *unread_;
  unread_.reset();
  // The put's completion event, or its error, is the last thing the server sends us. It has
  // come long before the next tick, as a rule: reading it without a poll first saves a call.
  while (true) {
    xcb::Reply<xcb_generic_event_t> event(xcb_poll_for_event(c_));
    if (!event) event.reset(xcb_wait_for_event(c_));
    if (!event) return;
    if (event->full_sequence == sequence &&
        (event->response_type == 0 || (event->response_type & 0x7F) == completionEvent_)) {
      return;
    }
  }
}

void X11ImageWriter::put(const QImage& image, const QRect& area) {
  put(image, std::vector<QRect>{area});
}

void X11ImageWriter::put(const QImage& image, const std::vector<QRect>& rects) {
  if (!c_ || !gc_ || rects.empty()) return;
  const bool shared =
      segment_ && image.constBits() == shared_ && image.bytesPerLine() == image.width() * 4;
  if (!shared) {
    for (const QRect& r : rects) putThroughSocket(image, r);
    xcb_flush(c_);
    return;
  }
  std::vector<QRect> inside;
  for (const QRect& r : rects) {
    if (const QRect i = r & image.rect(); !i.isEmpty()) inside.push_back(i);
  }
  if (inside.empty()) return;
  // The pixels round the changes are the same on the screen: sending them costs the server
  // less than more requests would.
  if (inside != lastRects_) {
    lastJoined_ = joinedForPut(inside);
    lastRects_ = std::move(inside);
  }
  waitUntilRead();
  for (std::size_t i = 0; i < lastJoined_.size(); ++i) {
    const QRect& r = lastJoined_[i];
    // Only the last request reports its completion: the server carries them out in order.
    const bool isLast = i + 1 == lastJoined_.size();
    const unsigned sequence = sharedPut(image.size(), r, isLast);
    if (isLast) unread_ = sequence;
  }
  xcb_flush(c_);
}

unsigned X11ImageWriter::sharedPut(QSize size, const QRect& r, bool reportCompletion) {
  // The request of xcb_shm_put_image, sent with the extension's opcode looked up once: that
  // call looks it up again, under the connection's lock, for every one of a tick's boxes.
  xcb_shm_put_image_request_t request{};
  request.major_opcode = shmOpcode_;
  request.minor_opcode = XCB_SHM_PUT_IMAGE;
  request.drawable = xcb_drawable_t(window_);
  request.gc = gc_;
  request.total_width = std::uint16_t(size.width());
  request.total_height = std::uint16_t(size.height());
  request.src_x = std::uint16_t(r.left());
  request.src_y = std::uint16_t(r.top());
  request.src_width = std::uint16_t(r.width());
  request.src_height = std::uint16_t(r.height());
  request.dst_x = std::int16_t(r.left());
  request.dst_y = std::int16_t(r.top());
  request.depth = depth_;
  request.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
  request.send_event = reportCompletion ? 1 : 0;
  request.shmseg = segment_;
  request.offset = 0;
  static_assert(sizeof(request) % 4 == 0, "a request is whole 4-byte units");
  // xcb_send_request uses the two parts before the ones it is given.
  iovec parts[3] = {{}, {}, {&request, sizeof(request)}};
  // Without an extension xcb sets the first byte only, the major opcode given here.
  const xcb_protocol_request_t info{1, nullptr, shmOpcode_, 1};
  return xcb_send_request(c_, 0, parts + 2, &info);
}

void X11ImageWriter::putThroughSocket(const QImage& image, const QRect& area) {
  const QRect r = area & image.rect();
  if (r.isEmpty()) return;
  // 32-bit pixels in the image's own byte order are what a TrueColor window of depth 24 or 32
  // takes on the little-endian machines this runs on.
  const std::uint32_t maxBytes = xcb_get_maximum_request_length(c_) * 4u - 64u;
  const int rowBytes = r.width() * 4;
  const int bandRows = std::max(1, int(maxBytes / std::uint32_t(rowBytes)));
  const bool wholeRows = r.left() == 0 && image.bytesPerLine() == rowBytes;
  std::vector<std::uint8_t> band;
  for (int y = r.top(); y <= r.bottom(); y += bandRows) {
    const int rows = std::min(bandRows, r.bottom() + 1 - y);
    const std::size_t bytes = std::size_t(rowBytes) * std::size_t(rows);
    const std::uint8_t* data = image.constScanLine(y);
    if (!wholeRows) {
      // Rows of a narrower rectangle must lie end to end in the request.
      band.resize(bytes);
      for (int i = 0; i < rows; ++i) {
        std::memcpy(band.data() + std::size_t(i) * std::size_t(rowBytes),
                    image.constScanLine(y + i) + r.left() * 4, std::size_t(rowBytes));
      }
      data = band.data();
    }
    xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_drawable_t(window_), gc_,
                  std::uint16_t(r.width()), std::uint16_t(rows), std::int16_t(r.left()),
                  std::int16_t(y), 0, depth_, std::uint32_t(bytes), data);
  }
}

std::unique_ptr<X11ImageWriter> x11PaintOnScreenWriter(QWidget* widget) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto writer = std::make_unique<X11ImageWriter>(widget->winId());
  if (!writer->ready()) return nullptr;
  widget->setAttribute(Qt::WA_PaintOnScreen);
  return writer;
}

}  // namespace tolvani
