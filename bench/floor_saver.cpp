// The least that a show of this kind costs, as a program to run beside the saver: it wakes
// every 100 ms, draws one character (shaped once at the start, one glyph run) into a small
// picture and puts that picture into the root window through MIT-SHM, a little further on at
// each tick. No toolkit event loop, no copy of the screen, no compare: what is left is the
// wakeup, the glyph and the put, which the saver cannot do without. A manual benchmark:
// bench/cpu-vs-peers.sh runs it beside the others.
//
//   DISPLAY=:N build/tolvani-floor
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kCell = 32;  // the picture: one character's cell, in pixels
constexpr long kPeriodNs = 100'000'000;

}  // namespace

int main(int argc, char** argv) {
  // Qt only shapes and draws the glyphs here; the window is the X server's root.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "tolvani-floor: no X display\n");
    return 1;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
  const xcb_screen_t* screen = it.data;
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (!shm || !shm->present) {
    std::fprintf(stderr, "tolvani-floor: the X server has no MIT-SHM\n");
    return 1;
  }
  const std::uint8_t completion = std::uint8_t(shm->first_event + XCB_SHM_COMPLETION);
  const int id = shmget(IPC_PRIVATE, kCell * kCell * 4, IPC_CREAT | 0600);
  auto* memory = static_cast<uchar*>(shmat(id, nullptr, 0));
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  xcb_shm_attach(c, segment, std::uint32_t(id), 1);
  // Once the server has attached it, the segment can be marked for removal.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  shmctl(id, IPC_RMID, nullptr);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(c, gc, screen->root, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);

  // The show's characters at its default size: 12 points at 96 dpi.
  QFont font(QStringLiteral("IPAGothic"));
  font.setPixelSize(16);
  const QRawFont raw = QRawFont::fromFont(font);
  const QString text = QStringLiteral(u"明日は明日の風が吹く");
  const QList<quint32> glyphs = raw.glyphIndexesForString(text);
  QImage picture(memory, kCell, kCell, kCell * 4, QImage::Format_RGB32);

  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  bool unread = false;
  for (long tick = 0;; ++tick) {
    next.tv_nsec += kPeriodNs;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    // The put before has been read (at once, as a rule) before the picture is drawn again.
    while (unread) {
      xcb_generic_event_t* event = xcb_wait_for_event(c);
      if (!event) return 0;  // the display is gone
      if ((event->response_type & 0x7F) == completion || event->response_type == 0) {
        unread = false;
      }
      std::free(event);
    }
    picture.fill(0xFF000000);
    {
      QPainter painter(&picture);
      painter.setPen(Qt::white);
      QGlyphRun run;
      run.setRawFont(raw);
      run.setGlyphIndexes({glyphs[int(tick % glyphs.size())]});
      run.setPositions({QPointF(8, 24)});
      painter.drawGlyphRun(QPointF(0, 0), run);
    }
    const int perRow = std::max(1, screen->width_in_pixels / kCell);
    const int cells = perRow * std::max(1, screen->height_in_pixels / kCell);
    const int at = int(tick % cells);
    xcb_shm_put_image(c, screen->root, gc, kCell, kCell, 0, 0, kCell, kCell,
                      std::int16_t(at % perRow * kCell), std::int16_t(at / perRow * kCell),
                      screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 1, segment, 0);
    xcb_flush(c);
    unread = true;
    if (xcb_connection_has_error(c)) return 0;
  }
}
