/*
 * Copies the changed boxes of a picture in ordinary memory into one of two shared-memory buffers
 * and commits that buffer to the Wayland surface of a Qt window. picture makes the buffers, put
 * notes the boxes, and commitWaiting sends them once the last frame callback has come and a buffer
 * is free. Until then they wait, and the next put or waitUntilRead tries again. Events arrive on a
 * queue of the writer's own, dispatched inside those calls.
 */
#include "platform/wayland_writer.h"

#include <qpa/qplatformnativeinterface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>
#include <cmath>
#include <cstring>

namespace tolvani {
namespace {

// Lists of boxes grow over the ticks a compositor keeps us waiting; past this many, one box
// round them all costs less than the requests and the copies. Boxes may overlap: a pixel
// copied or damaged twice is only done twice.
constexpr std::size_t kMaxBoxes = 256;

// The 257th box folds the list into one box round them all, and the list grows again from there.
void add(std::vector<QRect>& boxes, const QRect& box) {
  boxes.push_back(box);
  if (boxes.size() <= kMaxBoxes) return;
  QRect all;
  for (const QRect& b : boxes) all |= b;
  boxes.assign(1, all);
}

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  static_cast<WaylandImageWriter*>(data)->onGlobal(registry, name, interface, version);
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemove};

void release(void* data, wl_buffer* buffer) {
  static_cast<WaylandImageWriter*>(data)->onRelease(buffer);
}
const wl_buffer_listener kBufferListener = {release};

void frameDone(void* data, wl_callback*, std::uint32_t) {
  static_cast<WaylandImageWriter*>(data)->onFrameDone();
}
const wl_callback_listener kFrameListener = {frameDone};

QPlatformNativeInterface* native() {
  return qGuiApp ? QGuiApplication::platformNativeInterface() : nullptr;
}

}  // namespace

WaylandImageWriter::WaylandImageWriter(QWidget* widget) : widget_(widget) {
  QPlatformNativeInterface* n = native();
  if (!n) return;
  display_ = static_cast<wl_display*>(n->nativeResourceForIntegration("wl_display"));
  if (!display_) return;
  // The writer's events go to a queue of its own, which only the writer dispatches: Qt's
  // event thread reads them in, but nothing of Qt's runs for them.
  queue_ = wl_display_create_queue(display_);
  // The queue is set on a wrapper, so Qt's own display proxy keeps its queue. The registry made
  // from the wrapper starts out on the writer's queue, with no moment at which Qt could dispatch
  // its events.
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
  registry_ = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals are announced during this round trip, so shm_ is bound by the time the constructor
  // returns, or stays null.
  wl_display_roundtrip_queue(display_, queue_);
}

WaylandImageWriter::~WaylandImageWriter() {
  dropBuffers();
  if (frame_) wl_callback_destroy(frame_);
  if (surface_) wl_proxy_wrapper_destroy(surface_);
  if (shm_) wl_shm_destroy(shm_);
  if (registry_) wl_registry_destroy(registry_);
  if (display_) wl_display_flush(display_);
  // The queue goes after the proxies attached to it.
  if (queue_) wl_event_queue_destroy(queue_);
}

void WaylandImageWriter::onGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                                  std::uint32_t) {
  if (std::strcmp(interface, wl_shm_interface.name) == 0 && !shm_) {
    shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  }
}

void WaylandImageWriter::onRelease(wl_buffer* buffer) {
  for (Buffer& b : buffers_) {
    if (b.buffer == buffer) b.busy = false;
  }
}

// Only clears the way: the commit itself follows from whoever dispatched the queue.
void WaylandImageWriter::onFrameDone() {
  if (frame_) wl_callback_destroy(frame_);
  frame_ = nullptr;
}

void WaylandImageWriter::dropBuffers() {
  for (Buffer& b : buffers_) {
    if (b.buffer) wl_buffer_destroy(b.buffer);
    b = Buffer();
  }
  // Both buffers lie in one mapping, so it is unmapped once, after both are destroyed.
  if (memory_) munmap(memory_, memoryBytes_);
  memory_ = nullptr;
  memoryBytes_ = 0;
  size_ = QSize();
  image_ = nullptr;
  damage_.clear();
}

QImage WaylandImageWriter::picture(QSize size) {
  // The picture itself is the saver's: the buffers only ever receive copies of its changes.
  dropBuffers();
  QImage image(size, QImage::Format_RGB32);
  // With no buffers memory_ stays null: the caller can still draw into the image, and put ignores
  // it.
  if (!shm_ || size.isEmpty()) return image;
  // One file holds both buffers end to end: at 1920x1080 a frame is 8294400 bytes, the file
  // 16588800, and the second buffer starts at 8294400.
  const std::size_t frame = std::size_t(size.width()) * std::size_t(size.height()) * 4;
  const int fd = memfd_create("tolvani-picture", MFD_CLOEXEC);
  if (fd < 0) return image;
  if (ftruncate(fd, off_t(frame * 2)) != 0) {
    close(fd);
    return image;
  }
  void* memory = mmap(nullptr, frame * 2, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return image;
  }
  memory_ = static_cast<uchar*>(memory);
  memoryBytes_ = frame * 2;
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, std::int32_t(frame * 2));
  for (int i = 0; i < 2; ++i) {
    Buffer& b = buffers_[i];
    b.buffer = wl_shm_pool_create_buffer(pool, std::int32_t(frame * std::size_t(i)), size.width(),
                                         size.height(), size.width() * 4, WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(b.buffer, &kBufferListener, this);
    b.pixels = memory_ + frame * std::size_t(i);
    // A new buffer lacks the whole picture, so its first commit copies all of it, however small
    // the change.
    b.missing.assign(1, QRect(QPoint(0, 0), size));
  }
  // The buffers keep the pool's memory alive at the compositor, and the mapping outlives the
  // descriptor, so both can go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  size_ = size;
  return image;
}

wl_surface* WaylandImageWriter::surface() {
  QPlatformNativeInterface* n = native();
  QWindow* window = widget_ ? widget_->windowHandle() : nullptr;
  auto* current = n && window
                      ? static_cast<wl_surface*>(n->nativeResourceForWindow("surface", window))
                      : nullptr;
  if (current != surfaceSeen_) {
    // A new surface (Qt makes one when a window is shown again) knows nothing of ours.
    if (frame_) wl_callback_destroy(frame_);
    // Left set, the old surface's callback would hold back commits to the new one.
    frame_ = nullptr;
    if (surface_) wl_proxy_wrapper_destroy(surface_);
    surface_ = nullptr;
    surfaceSeen_ = current;
    if (current) {
      // Objects made through the wrapper, such as the frame callback, inherit the writer's queue.
      surface_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(current));
      wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface_), queue_);
    }
  }
  return surface_;
}

void WaylandImageWriter::waitUntilRead() {
  if (!queue_) return;
  wl_display_dispatch_queue_pending(display_, queue_);
  // The dispatch may just have cleared frame_ or freed a buffer, so waiting boxes get another try
  // here, without blocking.
  commitWaiting();
}

void WaylandImageWriter::put(const QImage& image, const std::vector<QRect>& rects) {
  if (!memory_ || image.size() != size_) return;
  // Only the address is kept, and a later commitWaiting reads the pixels through it: the image
  // must stay alive and in place while boxes wait.
  image_ = &image;
  for (const QRect& r : rects) {
    const QRect inside = r & image.rect();
    if (inside.isEmpty()) continue;
    add(damage_, inside);
    // damage_ is what the screen lacks, missing what each buffer lacks. If box A goes out with one
    // buffer and box B with the other, the second commit copies A and B but damages only B.
    for (Buffer& b : buffers_) add(b.missing, inside);
  }
  wl_display_dispatch_queue_pending(display_, queue_);
  commitWaiting();
}

void WaylandImageWriter::commitWaiting() {
  if (damage_.empty() || frame_ || !image_) return;
  wl_surface* s = surface();
  if (!s) return;
  Buffer* free = nullptr;
  for (Buffer& b : buffers_) {
    if (!b.busy) free = &b;
  }
  if (!free) return;
  const std::size_t stride = std::size_t(size_.width()) * 4;
  for (const QRect& r : free->missing) {
    const std::size_t bytes = std::size_t(r.width()) * 4;
    // QRect's bottom() is the last row inside the box, hence <=.
    for (int y = r.top(); y <= r.bottom(); ++y) {
      std::memcpy(free->pixels + std::size_t(y) * stride + std::size_t(r.left()) * 4,
                  image_->constScanLine(y) + r.left() * 4, bytes);
    }
  }
  free->missing.clear();
  wl_surface_attach(s, free->buffer, 0, 0);
  // Qt's scale for the window, whole on Wayland: the buffer has the output's device pixels.
  const int scale = widget_ ? std::max(1, int(std::lround(widget_->devicePixelRatio()))) : 1;
  const std::uint32_t version = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s));
  if (version >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) wl_surface_set_buffer_scale(s, scale);
  for (const QRect& r : damage_) {
    if (version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
      wl_surface_damage_buffer(s, r.x(), r.y(), r.width(), r.height());
    } else {
      // In the surface's coordinates, rounded outwards.
      const int left = r.left() / scale;
      const int top = r.top() / scale;
      // At scale 2, a box over pixels 3 to 6 gives left 1 and width (6 + 2) / 2 - 1 = 3, which
      // covers pixels 2 to 7.
      wl_surface_damage(s, left, top, (r.right() + scale) / scale - left,
                        (r.bottom() + scale) / scale - top);
    }
  }
  // The callback belongs to the state being committed, so it is asked for before the commit.
  frame_ = wl_surface_frame(s);
  wl_callback_add_listener(frame_, &kFrameListener, this);
  wl_surface_commit(s);
  // From here the compositor may read the pixels; nothing is written to them until onRelease.
  free->busy = true;
  damage_.clear();
  wl_display_flush(display_);
}

}  // namespace tolvani
