#include "platform/wayland/wayland_writer.h"

#include <qpa/qplatformnativeinterface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tolvani {
namespace {

// A buffer the compositor reads from: its own pool over a memory file of the saver's.
struct ShmBuffer : FrameBuffers::Buffer {
  ~ShmBuffer() override {
    if (buffer) wl_buffer_destroy(buffer);
    if (pixels) munmap(pixels, bytes);
  }
  wl_buffer* buffer = nullptr;
  std::size_t bytes = 0;
};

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

QPlatformNativeInterface* native() {
  return qGuiApp ? QGuiApplication::platformNativeInterface() : nullptr;
}

}  // namespace

WaylandImageWriter::WaylandImageWriter(QWidget* widget)
    : widget_(widget), buffers_([this](QSize size) { return makeBuffer(size); }) {
  // A round trip: the compositor has then taken the last commit and let go of the buffer
  // before it, as a rule at once.
  buffers_.awaitDisplay = [this] { roundtrip(); };
  QPlatformNativeInterface* n = native();
  if (!n) return;
  display_ = static_cast<wl_display*>(n->nativeResourceForIntegration("wl_display"));
  if (!display_) return;
  // The writer's events go to a queue of its own, which only the writer dispatches: Qt's
  // event thread reads them in, but nothing of Qt's runs for them.
  queue_ = wl_display_create_queue(display_);
  auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
  registry_ = wl_display_get_registry(wrapper);
  wl_proxy_wrapper_destroy(wrapper);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  wl_display_roundtrip_queue(display_, queue_);
}

WaylandImageWriter::WaylandImageWriter(wl_display* display, wl_shm* shm,
                                       std::function<wl_surface*()> surface, int scale,
                                       std::shared_ptr<void> owner)
    : owner_(std::move(owner)),
      ownSurface_(std::move(surface)),
      ownScale_(std::max(1, scale)),
      display_(display),
      shm_(shm),
      ownsShm_(false),
      buffers_([this](QSize size) { return makeBuffer(size); }) {
  buffers_.awaitDisplay = [this] { roundtrip(); };
}

WaylandImageWriter::~WaylandImageWriter() {
  buffers_.clear();
  if (surface_) wl_proxy_wrapper_destroy(surface_);
  if (shm_ && ownsShm_) wl_shm_destroy(shm_);
  if (registry_) wl_registry_destroy(registry_);
  if (display_) wl_display_flush(display_);
  if (queue_) wl_event_queue_destroy(queue_);
}

void WaylandImageWriter::onGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                                  std::uint32_t) {
  if (std::strcmp(interface, wl_shm_interface.name) == 0 && !shm_) {
    shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  }
}

void WaylandImageWriter::onRelease(wl_buffer* buffer) {
  for (const auto& b : buffers_.buffers()) {
    if (static_cast<const ShmBuffer&>(*b).buffer == buffer) {
      buffers_.released(*b);
      return;
    }
  }
}

std::optional<ShmMemory> makeShmMemory(wl_shm* shm, QSize size, const char* name) {
  if (!shm || size.isEmpty()) return std::nullopt;
  const std::size_t bytes = std::size_t(size.width()) * std::size_t(size.height()) * 4;
  if (bytes > std::size_t(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  void* memory = MAP_FAILED;
  if (ftruncate(fd, off_t(bytes)) == 0) {
    memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (memory == MAP_FAILED) {
    close(fd);
    return std::nullopt;
  }
  ShmMemory m;
  m.pixels = static_cast<uchar*>(memory);
  m.bytes = bytes;
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, std::int32_t(bytes));
  m.buffer = wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), size.width() * 4,
                                       WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  return m;
}

std::unique_ptr<FrameBuffers::Buffer> WaylandImageWriter::makeBuffer(QSize size) {
  const auto m = makeShmMemory(shm_, size, "tolvani-picture");
  if (!m) return nullptr;
  auto b = std::make_unique<ShmBuffer>();
  b->pixels = m->pixels;
  b->bytes = m->bytes;
  b->buffer = m->buffer;
  wl_buffer_add_listener(b->buffer, &kBufferListener, this);
  return b;
}

QImage WaylandImageWriter::picture(QSize size) {
  unshared_ = QImage();
  if (buffers_.reset(size)) return buffers_.drawing();
  // Nothing reaches the compositor; the show still draws.
  unshared_ = QImage(size, QImage::Format_RGB32);
  return unshared_;
}

QImage WaylandImageWriter::drawingPicture() {
  return buffers_.empty() ? unshared_ : buffers_.drawing();
}

std::vector<QRect> WaylandImageWriter::changesOnScreen(const QImage&, const ChangedArea& changed) {
  return buffers_.changesOnScreen(changed);
}

void WaylandImageWriter::dispatchPending() {
  if (queue_) {
    wl_display_dispatch_queue_pending(display_, queue_);
  } else if (display_) {
    wl_display_dispatch_pending(display_);
  }
}

void WaylandImageWriter::roundtrip() {
  if (queue_) {
    wl_display_roundtrip_queue(display_, queue_);
  } else if (display_ && ownSurface_) {
    wl_display_roundtrip(display_);
  }
}

wl_surface* WaylandImageWriter::surface() {
  if (ownSurface_) return ownSurface_();
  QPlatformNativeInterface* n = native();
  QWindow* window = widget_ ? widget_->windowHandle() : nullptr;
  auto* current = n && window
                      ? static_cast<wl_surface*>(n->nativeResourceForWindow("surface", window))
                      : nullptr;
  if (current != surfaceSeen_) {
    // A new surface (Qt makes one when a window is shown again) knows nothing of ours.
    if (surface_) wl_proxy_wrapper_destroy(surface_);
    surface_ = nullptr;
    surfaceSeen_ = current;
    if (current) {
      surface_ = static_cast<wl_surface*>(wl_proxy_create_wrapper(current));
      wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(surface_), queue_);
    }
  }
  return surface_;
}

void WaylandImageWriter::waitUntilRead() {
  // Changes that waited go with the tick's own at its end, from the same buffer: committed
  // now, the tick would have to draw into the buffer before, which the compositor may not
  // yet have let go of.
  dispatchPending();
}

void WaylandImageWriter::put(const QImage& image, const std::vector<QRect>& rects) {
  if (buffers_.empty() || image.size() != buffers_.size()) return;
  buffers_.put(rects);
  dispatchPending();
  commitWaiting();
}

void WaylandImageWriter::commitWaiting() {
  if (buffers_.damage().empty() || buffers_.empty()) return;
  wl_surface* s = surface();
  if (!s) return;
  // Taken before the commit clears them.
  const std::vector<QRect> damage = buffers_.displayDamage();
  auto& b = static_cast<ShmBuffer&>(buffers_.commit());
  wl_surface_attach(s, b.buffer, 0, 0);
  // Qt's scale for the window, whole on Wayland: the buffer has the output's device pixels.
  const int scale = ownSurface_ ? ownScale_
                    : widget_   ? std::max(1, int(std::lround(widget_->devicePixelRatio())))
                                : 1;
  const std::uint32_t version = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(s));
  if (version >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) wl_surface_set_buffer_scale(s, scale);
  for (const QRect& r : damage) {
    if (version >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
      wl_surface_damage_buffer(s, r.x(), r.y(), r.width(), r.height());
    } else {
      // In the surface's coordinates, rounded outwards.
      const int left = r.left() / scale;
      const int top = r.top() / scale;
      wl_surface_damage(s, left, top, (r.right() + scale) / scale - left,
                        (r.bottom() + scale) / scale - top);
    }
  }
  // No frame callback: at most one commit a tick never outruns a compositor, and each
  // callback (its done event and the server's deletion of it) would wake Qt's two event
  // threads and its main thread once more a tick.
  wl_surface_commit(s);
  wl_display_flush(display_);
}

}  // namespace tolvani
