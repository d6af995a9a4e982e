// Puts the picture on a Wayland window past Qt's backing store, as MIT-SHM does on X11, in two
// shared-memory buffers of the saver's own and no other frame (see FrameBuffers): the show
// draws into the one the compositor does not hold, and the one handed over last is the copy
// of the screen. A put tells the compositor only the changed boxes; the saver wakes for
// nothing but the show's own ticks and the compositor's word that it let go of a buffer.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/picture_writer.h"
#include "platform/wayland/frame_buffers.h"

struct wl_buffer;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;

namespace tolvani {

// A buffer over a memory file of the saver's own, its pool gone, its pixels all zeros
// (black); unmapped and destroyed by its owner.
struct ShmMemory {
  wl_buffer* buffer = nullptr;
  uchar* pixels = nullptr;
  std::size_t bytes = 0;
};
std::optional<ShmMemory> makeShmMemory(wl_shm* shm, QSize size, const char* name);

class WaylandImageWriter : public PictureWriter {
 public:
  // Writes to the widget's own window, which must have been created (winId).
  explicit WaylandImageWriter(QWidget* widget);
  // Writes to a surface of a connection of the saver's own, whose events the owner reads and
  // dispatches on the default queue; surface gives it, or null once it is gone. owner is
  // kept for as long as the writer.
  WaylandImageWriter(wl_display* display, wl_shm* shm, std::function<wl_surface*()> surface,
                     int scale, std::shared_ptr<void> owner);
  ~WaylandImageWriter() override;
  WaylandImageWriter(const WaylandImageWriter&) = delete;
  WaylandImageWriter& operator=(const WaylandImageWriter&) = delete;

  // Whether the compositor's shared memory could be had.
  bool ready() const { return shm_ != nullptr; }

  QImage picture(QSize size) override;
  // Takes the compositor's news (the buffers it let go of); what waited goes with the next
  // put.
  void waitUntilRead() override;
  // The rectangles go to the compositor, from the picture that drawingPicture gave.
  void put(const QImage& image, const std::vector<QRect>& rects) override;
  bool holdsChanges() const override { return !buffers_.damage().empty(); }
  bool keepsScreen() const override { return true; }
  QImage drawingPicture() override;
  std::vector<QRect> changesOnScreen(const QImage& picture, const ChangedArea& changed) override;

  // The compositor's events, on the writer's own queue.
  void onGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);
  void onRelease(wl_buffer* buffer);

 private:
  std::unique_ptr<FrameBuffers::Buffer> makeBuffer(QSize size);
  void commitWaiting();
  wl_surface* surface();

  // Dispatches what came for the writer: its own queue on Qt's connection, all else on ours.
  void dispatchPending();
  void roundtrip();

  std::shared_ptr<void> owner_;  // gone last: the connection of the buffers
  QPointer<QWidget> widget_;
  std::function<wl_surface*()> ownSurface_;  // on a connection of the saver's own
  int ownScale_ = 1;
  wl_display* display_ = nullptr;
  wl_event_queue* queue_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  bool ownsShm_ = true;
  wl_surface* surfaceSeen_ = nullptr;  // Qt's surface, as last asked for
  wl_surface* surface_ = nullptr;      // a proxy of it on the writer's queue
  FrameBuffers buffers_;
  QImage unshared_;  // the picture when no buffers could be had
};

}  // namespace tolvani
