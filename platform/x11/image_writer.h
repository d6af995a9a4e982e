// Puts a picture into an X11 window over MIT-SHM where the server has it, through the
// socket elsewhere.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/picture_writer.h"
#include "platform/x11/xcb_helpers.h"

class QWidget;

namespace tolvani {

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
  // One MIT-SHM put of r from the segment; returns the request's sequence number.
  unsigned sharedPut(QSize size, const QRect& r, bool reportCompletion);
  void dropSegment();

  xcb::Connection connection_;
  xcb_connection_t* c_ = nullptr;  // connection_'s
  unsigned long window_;
  std::uint32_t gc_ = 0;
  std::uint8_t depth_ = 24;
  std::uint8_t completionEvent_ = 0;
  std::uint8_t shmOpcode_ = 0;
  std::uint32_t segment_ = 0;
  uchar* shared_ = nullptr;
  std::size_t sharedBytes_ = 0;
  std::optional<unsigned> unread_;  // the sequence number of the last put's request
  // The last shared put's rectangles and their joins: the passes of a saying put the same.
  std::vector<QRect> lastRects_;
  std::vector<QRect> lastJoined_;
};

// Rectangles that hold every one of rects (inside a picture), fewer and joined where the
// pixels between them cost a shared-memory put less than a request of its own; they may
// overlap.
std::vector<QRect> joinedForPut(const std::vector<QRect>& rects);

// On X11, a writer to the widget's own window (see DisplaySession::pictureWriter); null
// elsewhere.
std::unique_ptr<X11ImageWriter> x11PaintOnScreenWriter(QWidget* widget);

}  // namespace tolvani
