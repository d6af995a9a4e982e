// The way from the show to the screen, the same for the saver's window, the daemon's window
// and the preview: the picture the show draws on, the map of its ink, the copy of what the
// screen shows and the writer that puts the changes there. A tick draws on the picture,
// compares what it drew with the screen's copy and puts only the pixels that differ; an
// exposure puts all of the picture again. Where no writer reaches the window, Qt paints the
// picture instead (paintOnto).
#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "platform/image_surface.h"
#include "platform/picture_writer.h"
#include "platform/screen_copy.h"
#include "saver/saver_show.h"

class QWidget;

namespace tolvani {

class ShowPresenter : public QObject {
  Q_OBJECT

 public:
  using Present = std::function<void(const QImage& picture, const std::vector<QRect>& rects)>;
  // What the window hands in besides the writer; each may stay empty.
  struct Hooks {
    // Puts rectangles of the picture on the screen in place of the writer (tests count what
    // every tick presents).
    Present present;
    // Without a writer: the area of the picture, in its pixels, that Qt must paint again. When
    // set, it takes the place of present for ticks.
    std::function<void(const QRect& area)> repaint;
  };

  // show is null for a still picture (redraw). writer may be null: see Hooks::repaint.
  // screenDpi gives the screen's dots per inch in device pixels, asked at every drawing.
  ShowPresenter(SaverShow* show, std::unique_ptr<PictureWriter> writer,
                std::function<int()> screenDpi, Hooks hooks = {}, QObject* parent = nullptr);
  ~ShowPresenter() override;
  // The writer for a window found later; before begin or resize.
  void setWriter(std::unique_ptr<PictureWriter> writer) { writer_ = std::move(writer); }

  // Starts the show on a black picture of the size: the display font, the timer of period
  // milliseconds, the user's sayings. Presents nothing: the window's exposure does.
  void begin(const SettingsStore& store, QSize size, int period);
  // A black picture of the new size; the show goes on in it. Presents nothing.
  void resize(QSize size);
  // What the screen showed is gone: all of the picture goes again.
  void exposed();
  // One tick of the show, and the presentation of what it changed.
  void tick();
  // The timer's ticks: one tick, after the idle ones slept through before it. Ticks that
  // would only count (the idle steps of a saying) wake nobody; every tick that draws comes
  // on the timer's grid, as it would with a wakeup every period.
  void timerTick();
  // The show's timer stops; the picture stays.
  void stop();

  // Draws the whole picture afresh (a still picture of the size) and presents all of it.
  void redraw(QSize size, const std::function<void(ImageSurface&)>& draw);
  // Paints the area (in the widget's logical pixels) of the picture onto the widget through
  // Qt, its pixels one to one onto the device's; for a window without a writer.
  void paintOnto(QWidget* widget, const QRect& area) const;

  bool writesDirectly() const { return writer_ != nullptr; }
  const QImage& picture() const { return picture_; }
  const ScreenCopy& screenCopy() const { return screen_; }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  // Puts rectangles of the picture through the writer, when there is one.
  void put(const QImage& picture, const std::vector<QRect>& rects);

  SaverShow* show_;
  std::unique_ptr<PictureWriter> writer_;
  std::function<int()> dpi;
  Present present;
  std::function<void(const QRect& area)> repaint;
  void scheduleNext();
  // Whether the writer keeps the screen's copy itself (its own buffers), and not screen_.
  bool keepsScreen() const;
  // Waits for the display to have read the picture, which may move to another buffer.
  void beforeDrawing();
  // Puts changes that waited for the display, on a tick that has none of its own.
  void putWaiting();

  QBasicTimer timer_;
  std::chrono::milliseconds running_{-1};  // the interval timer_ was started with
  std::chrono::milliseconds period_{0};
  std::chrono::steady_clock::time_point next_;  // when the next tick is due
  int sleptThrough_ = 0;                        // idle ticks counted at the next one
  QImage picture_;                              // in the writer's memory when it has one
  InkMap ink_;
  ShapeCache shapes_;  // the shaped strings of the show's ticks
  ScreenCopy screen_;  // empty where the writer keeps the screen's copy
  // A window takes pictures only once it is shown (Wayland's are configured first): ticks
  // before its first exposure present nothing, and the exposure presents all.
  bool exposedOnce_ = false;
};

}  // namespace tolvani
