// The show's windows on a Wayland connection of the saver's own, beside Qt's: one full-screen
// window on every output, the show on one and black on the others, their input and their
// activation. Qt's connection then carries nothing of the show: the compositor's answer to
// each commit (the release of a buffer) wakes the main thread once, through its event loop,
// and none of Qt's event threads, which wake for every event on Qt's connection.
#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <Qt>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;
struct wl_array;
struct wl_buffer;
struct wl_compositor;
struct wl_display;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;

namespace tolvani {

class PictureWriter;

class WaylandShowWindows : public QObject, public std::enable_shared_from_this<WaylandShowWindows> {
 public:
  // What the windows hear, handed on; points are in the show window's device pixels.
  struct Input {
    std::function<void(QPoint)> pointerEnter;
    std::function<void(QPoint)> pointerMove;
    std::function<void(Qt::MouseButton)> button;
    std::function<void()> key;
    // Whether one of the windows is the active one, on each change.
    std::function<void(bool)> activation;
    // The compositor asks a window to close, or the connection broke.
    std::function<void()> close;
  };
  struct Options {
    // Where the output of the show stands in the compositor's space (Qt's primary screen).
    QPoint showOutputAt;
    QString showTitle;
    QString coverTitle;
    QString appId;
  };

  // Connects, and puts the windows on every output once the compositor has configured them;
  // null where it cannot (no connection, no xdg_wm_base, no output): Qt's own windows then.
  static std::shared_ptr<WaylandShowWindows> open(const Options& options, Input input);
  ~WaylandShowWindows() override;
  WaylandShowWindows(const WaylandShowWindows&) = delete;
  WaylandShowWindows& operator=(const WaylandShowWindows&) = delete;

  // The show's picture, in the output's device pixels, and the output's scale.
  QSize pictureSize() const;
  int scale() const;
  // The writer to the show's window; it keeps the connection.
  std::unique_ptr<PictureWriter> writer();
  // The windows go; nothing is shown or heard any more.
  void close();

  // The app_id that Qt gives its own windows.
  static QString qtAppId();

  // The compositor's events.
  struct Output;
  struct Window;
  void onGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                std::uint32_t version);
  void onCapabilities(std::uint32_t capabilities);
  void onPointerEnter(std::uint32_t serial, wl_surface* surface, QPointF at);
  void onPointerLeave() { pointerWindow_ = nullptr; }
  void onPointerMove(QPointF at);
  void onButton(std::uint32_t button, std::uint32_t state);
  void onKey(std::uint32_t state);
  void onToplevelClose();
  void onActivated() { activatedSince_ = true; }

 private:
  WaylandShowWindows(wl_display* display, Input input);
  bool start(const Options& options);
  bool makeCover(Window& window);
  // Reads what the compositor sent, and hands it out.
  void onReadable();
  // Before the event loop sleeps: what was read elsewhere is handed out, requests go.
  void settle();
  void lost();
  QPoint showPoint(const Window* window, QPointF at) const;
  wl_surface* showSurface() const;

  wl_display* display_;
  Input input_;
  wl_registry* registry_ = nullptr;
  wl_compositor* compositor_ = nullptr;
  std::uint32_t compositorVersion_ = 0;
  wl_shm* shm_ = nullptr;
  xdg_wm_base* wmBase_ = nullptr;
  wl_seat* seat_ = nullptr;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::vector<std::unique_ptr<Window>> windows_;
  Window* show_ = nullptr;
  Window* pointerWindow_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
  bool active_ = false;          // as last handed on
  bool activatedSince_ = false;  // a window was activated since
  bool closed_ = false;
  bool broken_ = false;  // the connection failed
};

}  // namespace tolvani
