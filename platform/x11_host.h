// Windows of other programs that the saver draws into: the preview pane of a settings
// program, or the window a screen-saver daemon hands over. Qt neither reports their size nor
// tells when they go away; these helpers ask the X server directly.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QImage>
#include <QObject>
#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/picture_writer.h"

class QWidget;

struct xcb_connection_t;

namespace tolvani {

// The window's size (at 0, 0) and depth, or nothing when no such window exists.
struct X11WindowInfo {
  QRect rect;
  int depth = 0;
};
std::optional<X11WindowInfo> x11WindowInfo(unsigned long window);

// The root window of the default screen, or 0 off X11.
unsigned long x11RootWindow();

// Watches a window of another program for resizes, exposures and its destruction.
class X11HostWatcher : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  // exposures: also ask for the window's Expose events (only for drawing into it directly).
  X11HostWatcher(unsigned long window, bool exposures, QObject* parent = nullptr);
  ~X11HostWatcher() override;
  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 signals:
  void resized(QSize size);
  void exposed();
  void hostDestroyed();

 private:
  unsigned long window_;
};

// Draws rectangles of a picture into a window of depth 24 or 32, over a connection of its own
// (the server's answers to it never pass through Qt's event queue). Where the server has
// MIT-SHM, picture() lives in a segment shared with it and a put sends only the request;
// elsewhere (a remote display) the pixels go through the socket.
class X11ImageWriter : public PictureWriter {
 public:
  explicit X11ImageWriter(unsigned long window);
  ~X11ImageWriter() override;
  X11ImageWriter(const X11ImageWriter&) = delete;
  X11ImageWriter& operator=(const X11ImageWriter&) = delete;

  QImage picture(QSize size) override;
  // Whether puts reach the window at all (false off X11 or without the window).
  bool ready() const { return c_ && gc_; }
  bool sharesMemory() const { return segment_ != 0; }

  // The server reads a shared picture when it carries out the put, later: before anything
  // draws into the picture again, this waits until it has (at once, as a rule).
  void waitUntilRead() override;

  void put(const QImage& image, const QRect& rect);
  void put(const QImage& image, const std::vector<QRect>& rects) override;

 private:
  void putThroughSocket(const QImage& image, const QRect& rect);
  void dropSegment();

  xcb_connection_t* c_ = nullptr;
  unsigned long window_;
  std::uint32_t gc_ = 0;
  std::uint8_t depth_ = 24;
  std::uint8_t completionEvent_ = 0;
  std::uint32_t segment_ = 0;
  uchar* shared_ = nullptr;
  std::size_t sharedBytes_ = 0;
  std::optional<unsigned> unread_;  // the sequence number of the last put's request
};

// On X11, a writer to the widget's own window (see paintOnScreenWriter); null elsewhere.
std::unique_ptr<X11ImageWriter> x11PaintOnScreenWriter(QWidget* widget);

}  // namespace tolvani
