// The show inside a window that a screen-saver daemon hands over (or the root window). The
// daemon holds the grabs and decides when the saver ends, so nothing here reacts to input:
// the show runs at the window's size, follows it when it changes, and ends only when the
// window goes away or the process is told to stop.
#pragma once

#include <QBasicTimer>
#include <QImage>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "platform/crt_random.h"
#include "platform/image_surface.h"
#include "platform/screen_copy.h"
#include "platform/x11_host.h"
#include "saver/saver_show.h"

namespace tolvani {

class HostedShow : public QObject {
  Q_OBJECT

 public:
  HostedShow(const SettingsStore& store, const SayingTables& tables, int dpi);
  ~HostedShow() override;

  // Starts drawing into the window; false when it does not exist or has an unusable depth.
  bool start(unsigned long window);
  // Starts the show on a black picture of the given size; start does it at the window's size.
  void begin(QSize size);
  // One tick of the show, and the presentation of what it changed.
  void tick();

  // Puts rectangles of the picture on the screen: into the window, unless replaced (tests
  // count what every tick presents). A tick presents only the pixels that it changed.
  std::function<void(const QImage& picture, const std::vector<QRect>& rects)> present;

  const SaverShow& saverShow() const { return show_; }
  const ScreenCopy& screenCopy() const { return screen_; }

 signals:
  void hostDestroyed();

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  HostedShow(const SettingsStore& store, const Settings& saverSettings, const SayingTables& tables,
             int dpi);
  void resizeTo(QSize size);
  void presentAll();

  const SettingsStore& store_;
  int dpi_;
  int timerPeriod_;
  CrtRandom random_;
  SaverShow show_;
  QBasicTimer timer_;
  std::unique_ptr<X11ImageWriter> writer_;
  QImage image_;  // in the writer's shared segment when it has one
  InkMap ink_;
  ShapeCache shapes_;
  ScreenCopy screen_;
};

}  // namespace tolvani
