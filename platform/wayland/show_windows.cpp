/*
 * Puts the show on screen over a Wayland connection separate from Qt's, with one fullscreen window
 * per output found at the start: one for the show, the rest covers. open() connects and start()
 * binds the globals, creates the windows and waits for their first configure. Afterwards the
 * socket notifier and the event loop's aboutToBlock drive everything: both dispatch events, whose
 * C callbacks store state in Window or Output or call the on... methods. Those pass input on
 * through the Input callbacks, while settle() reports activation once a batch is handed out.
 * close() destroys the windows, but the connection lasts until the destructor.
 */
#include "platform/wayland/show_windows.h"

#include <linux/input-event-codes.h>
#include <qpa/qplatformnativeinterface.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/wayland/wayland_writer.h"
#include "wayland/xdg_shell.h"

namespace tolvani {

// The output's listener keeps the raw address of this object, so it lives behind a unique_ptr and
// stays put when outputs_ grows.
struct WaylandShowWindows::Output {
  wl_output* output = nullptr;
  QPoint at;     // in the compositor's space
  QSize pixels;  // the current mode
  int scale = 1;
};

struct WaylandShowWindows::Window {
  // The order matters: xdg-shell wants the toplevel gone before its xdg_surface, and that before
  // the wl_surface. The mapping goes last, after the buffer made over it. Members still null are
  // skipped, so a half-built window can be destroyed too.
  ~Window() {
    if (toplevel) xdg_toplevel_destroy(toplevel);
    if (xdgSurface) xdg_surface_destroy(xdgSurface);
    if (surface) wl_surface_destroy(surface);
    if (black) wl_buffer_destroy(black);
    if (blackPixels) munmap(blackPixels, blackBytes);
  }
  WaylandShowWindows* owner = nullptr;
  const Output* output = nullptr;
  wl_surface* surface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  // What the last toplevel configure said, held until the xdg_surface configure that ends the
  // sequence makes it current.
  QSize pendingSize;
  bool pendingActive = false;
  QSize size;  // as configured, in the surface's coordinates
  // Set by the first configure and never cleared; start() attaches no buffer before it.
  bool configured = false;
  bool active = false;
  wl_buffer* black = nullptr;  // a cover's picture
  void* blackPixels = nullptr;
  std::size_t blackBytes = 0;
};

namespace {

using Self = WaylandShowWindows;

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
  static_cast<Self*>(data)->onGlobal(registry, name, interface, version);
}
void globalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {global, globalRemove};

// A compositor may take a client that leaves pings unanswered for hung, so the pong goes out
// straight from the callback.
void ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {ping};

void outputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t,
                    std::int32_t, std::int32_t, const char*, const char*, std::int32_t) {
  static_cast<Self::Output*>(data)->at = QPoint(x, y);
}
// An output may announce several modes; those not flagged as current must not overwrite the size.
void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                std::int32_t height, std::int32_t) {
  if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<Self::Output*>(data)->pixels = {width, height};
}
void outputDone(void*, wl_output*) {}
// At least 1, since sizes and pointer positions are multiplied by it and Wayland rejects a buffer
// scale below 1.
void outputScale(void* data, wl_output*, std::int32_t factor) {
  static_cast<Self::Output*>(data)->scale = std::max(1, factor);
}
// Up to the versions bound below: the events of later ones never come.
const wl_output_listener kOutputListener = {.geometry = outputGeometry,
                                            .mode = outputMode,
                                            .done = outputDone,
                                            .scale = outputScale,
                                            .name = nullptr,
                                            .description = nullptr};

// Ends a configure sequence: acknowledges it, then takes over the pending values together. An
// activation is also reported to the owner at once, because a later configure in the same batch
// may clear active before settle() looks at it.
void surfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  auto* w = static_cast<Self::Window*>(data);
  xdg_surface_ack_configure(surface, serial);
  w->size = w->pendingSize;
  w->active = w->pendingActive;
  if (w->active) w->owner->onActivated();
  w->configured = true;
}
const xdg_surface_listener kXdgSurfaceListener = {surfaceConfigure};

// Only notes the values; surfaceConfigure applies them. Width and height may be 0, which leaves
// the size to the client. The states come as a full list each time, so activation starts from
// false, and the array's size is in bytes: 8 bytes hold 2 states.
void toplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                       wl_array* states) {
  auto* w = static_cast<Self::Window*>(data);
  w->pendingSize = QSize(width, height);
  w->pendingActive = false;
  const auto* state = static_cast<const std::uint32_t*>(states->data);
  for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
    if (state[i] == XDG_TOPLEVEL_STATE_ACTIVATED) w->pendingActive = true;
  }
}
void toplevelClose(void* data, xdg_toplevel*) {
  static_cast<Self::Window*>(data)->owner->onToplevelClose();
}
const xdg_toplevel_listener kToplevelListener = {.configure = toplevelConfigure,
                                                 .close = toplevelClose,
                                                 .configure_bounds = nullptr,
                                                 .wm_capabilities = nullptr};

void capabilities(void* data, wl_seat*, std::uint32_t caps) {
  static_cast<Self*>(data)->onCapabilities(caps);
}
void seatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {capabilities, seatName};

// wl_fixed_t counts in 1/256 steps, so 384 becomes 1.5.
QPointF fixed(wl_fixed_t x, wl_fixed_t y) {
  return QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void pointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x,
                  wl_fixed_t y) {
  static_cast<Self*>(data)->onPointerEnter(serial, surface, fixed(x, y));
}
void pointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface*) {
  static_cast<Self*>(data)->onPointerLeave();
}
void pointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
  static_cast<Self*>(data)->onPointerMove(fixed(x, y));
}
void pointerButton(void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                   std::uint32_t state) {
  static_cast<Self*>(data)->onButton(button, state);
}
// Scrolling is ignored, but the handlers must exist: libwayland aborts the process when an event
// arrives whose listener entry is null.
void pointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void pointerFrame(void*, wl_pointer*) {}
void pointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void pointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void pointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
const wl_pointer_listener kPointerListener = {
    .enter = pointerEnter,
    .leave = pointerLeave,
    .motion = pointerMotion,
    .button = pointerButton,
    .axis = pointerAxis,
    .frame = pointerFrame,
    .axis_source = pointerAxisSource,
    .axis_stop = pointerAxisStop,
    .axis_discrete = pointerAxisDiscrete,
    .axis_value120 = nullptr,
};

// The descriptor belongs to the client once received; unclosed, each keymap event would leak one.
void keymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) { ::close(fd); }
// Keyboard focus is not tracked here: activation is taken from the toplevels' states instead.
void keyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
void keyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
// Which key it was is dropped; only pressed or released goes on.
void key(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
         std::uint32_t state) {
  static_cast<Self*>(data)->onKey(state);
}
void modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
               std::uint32_t) {}
void repeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboardListener = {keymap, keyboardEnter, keyboardLeave,
                                                key,    modifiers,     repeatInfo};

// The highest versions whose events the listeners above answer.
constexpr std::uint32_t kCompositorVersion = 4;  // damage_buffer
// Keeps axis_value120, null in the pointer listener, from ever being sent; raising it means
// filling in the handlers of the newer events first.
constexpr std::uint32_t kSeatVersion = 5;
constexpr std::uint32_t kOutputVersion = 2;  // scale
constexpr std::uint32_t kWmBaseVersion = 1;

// The compositor's process at the other end of a connection, or 0.
pid_t compositorOf(wl_display* display) {
  // The kernel supplies the peer's process id for the socket, so two connections can be compared
  // without asking the compositor. Failure and a null display both give 0, on which open() gives
  // up.
  ucred peer{};
  socklen_t length = sizeof peer;
  if (!display ||
      getsockopt(wl_display_get_fd(display), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
    return 0;
  }
  return peer.pid;
}

// The connection stays Qt's and is never disconnected here. Null without an application object or
// when the platform plugin has no such resource.
wl_display* qtDisplay() {
  QPlatformNativeInterface* n = qGuiApp ? QGuiApplication::platformNativeInterface() : nullptr;
  return n ? static_cast<wl_display*>(n->nativeResourceForIntegration("wl_display")) : nullptr;
}

// The compositor answers the first commit of a window with its configure; a compositor that
// has not after this many round trips is not one to show on.
constexpr int kConfigureRoundTrips = 20;

}  // namespace

// Returns null when the show cannot run this way: Qt is not on Wayland, the connection fails, it
// reaches a different process than Qt's, or start() fails.
std::shared_ptr<WaylandShowWindows> WaylandShowWindows::open(const Options& options, Input input) {
  const pid_t qtCompositor = compositorOf(qtDisplay());
  if (qtCompositor == 0) return nullptr;
  // WAYLAND_DISPLAY, or its default, as Qt connects, unless Qt was handed its connection
  // (WAYLAND_SOCKET): the show goes to Qt's compositor or through Qt's windows.
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  if (compositorOf(display) != qtCompositor) {
    wl_display_disconnect(display);
    return nullptr;
  }
  // From here on the object owns the connection, so a failed start() needs no disconnect: dropping
  // the pointer runs the destructor.
  std::shared_ptr<WaylandShowWindows> windows(new WaylandShowWindows(display, std::move(input)));
  if (!windows->start(options)) return nullptr;
  return windows;
}

WaylandShowWindows::WaylandShowWindows(wl_display* display, Input input)
    : display_(display), input_(std::move(input)) {}

WaylandShowWindows::~WaylandShowWindows() {
  // Before the disconnect, which closes the descriptor the notifier watches. Null after close(),
  // which has already handed it to deleteLater().
  delete notifier_;
  notifier_ = nullptr;
  // The windows must go before wmBase_: xdg-shell makes it a protocol error to destroy that while
  // surfaces made from it live.
  windows_.clear();
  if (pointer_) wl_pointer_destroy(pointer_);
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  if (seat_) wl_seat_destroy(seat_);
  for (const auto& o : outputs_) wl_output_destroy(o->output);
  if (wmBase_) xdg_wm_base_destroy(wmBase_);
  if (shm_) wl_shm_destroy(shm_);
  if (compositor_) wl_compositor_destroy(compositor_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

// The desktop file name without its suffix comes first. Otherwise the organization domain is
// reversed and put before the program's base name: "example.org" and "show" give
// "org.example.show", and with no domain just "show".
QString WaylandShowWindows::qtAppId() {
  QString name = QGuiApplication::desktopFileName();
  if (!name.isEmpty()) {
    if (name.endsWith(QLatin1String(".desktop"))) name.chop(8);
    return name;
  }
  const QString base = QFileInfo(QCoreApplication::applicationFilePath()).baseName();
  QStringList domain =
      QCoreApplication::organizationDomain().split(QLatin1Char('.'), Qt::SkipEmptyParts);
  if (domain.isEmpty()) return base;
  std::reverse(domain.begin(), domain.end());
  return domain.join(QLatin1Char('.')) + QLatin1Char('.') + base;
}

// Runs for each global announced. The first compositor, shm, wm_base and seat win, while outputs
// are all collected. The bound version is the lower of the offered and the supported one, since
// asking for more than is offered is a protocol error: a seat offered at 9 is bound at 5.
void WaylandShowWindows::onGlobal(wl_registry* registry, std::uint32_t name, const char* interface,
                                  std::uint32_t version) {
  const auto bind = [&](const wl_interface* i, std::uint32_t highest) {
    return wl_registry_bind(registry, name, i, std::min(version, highest));
  };
  if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !compositor_) {
    compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, kCompositorVersion));
    compositorVersion_ = std::min(version, kCompositorVersion);
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !shm_) {
    shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0 && !wmBase_) {
    wmBase_ = static_cast<xdg_wm_base*>(bind(&xdg_wm_base_interface, kWmBaseVersion));
    xdg_wm_base_add_listener(wmBase_, &kWmBaseListener, this);
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
    seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion));
    wl_seat_add_listener(seat_, &kSeatListener, this);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto o = std::make_unique<Output>();
    o->output = static_cast<wl_output*>(bind(&wl_output_interface, kOutputVersion));
    // The address stays valid after the move below, which moves the unique_ptr and not the Output.
    wl_output_add_listener(o->output, &kOutputListener, o.get());
    outputs_.push_back(std::move(o));
  }
}

// Blocks on round trips until the windows are configured, and only then hooks into the event loop.
// On false the partly built state is left to the destructor.
bool WaylandShowWindows::start(const Options& options) {
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  // The globals, then what the outputs and the seat say of themselves.
  if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0) return false;
  // A seat is not required: without one the show runs with no pointer or keyboard input.
  if (!compositor_ || !shm_ || !wmBase_ || outputs_.empty()) return false;

  for (const auto& o : outputs_) {
    auto w = std::make_unique<Window>();
    w->owner = this;
    w->output = o.get();
    w->surface = wl_compositor_create_surface(compositor_);
    w->xdgSurface = xdg_wm_base_get_xdg_surface(wmBase_, w->surface);
    xdg_surface_add_listener(w->xdgSurface, &kXdgSurfaceListener, w.get());
    w->toplevel = xdg_surface_get_toplevel(w->xdgSurface);
    xdg_toplevel_add_listener(w->toplevel, &kToplevelListener, w.get());
    // The first output at exactly the requested position takes the show.
    if (!show_ && o->at == options.showOutputAt) show_ = w.get();
    windows_.push_back(std::move(w));
  }
  // Qt's primary screen is the first output where none stands there.
  if (!show_) show_ = windows_.front().get();
  for (const auto& w : windows_) {
    const QString title = w.get() == show_ ? options.showTitle : options.coverTitle;
    xdg_toplevel_set_title(w->toplevel, title.toUtf8().constData());
    xdg_toplevel_set_app_id(w->toplevel, options.appId.toUtf8().constData());
    xdg_toplevel_set_fullscreen(w->toplevel, w->output->output);
    // The request came with version 3 of the surface interface; sending it to an older one would
    // be a protocol error.
    if (compositorVersion_ >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION) {
      wl_surface_set_buffer_scale(w->surface, w->output->scale);
    }
    // This commit carries no buffer on purpose: xdg-shell wants an empty first commit, answers it
    // with a configure, and forbids attaching a buffer before that is acknowledged.
    wl_surface_commit(w->surface);
  }
  const auto configured = [this] {
    return std::all_of(windows_.begin(), windows_.end(),
                       [](const auto& w) { return w->configured; });
  };
  for (int i = 0; i < kConfigureRoundTrips && !configured(); ++i) {
    if (wl_display_roundtrip(display_) < 0) return false;
  }
  if (!configured() || pictureSize().isEmpty()) return false;
  // Only now are the covers' sizes known and their surfaces allowed to take a buffer.
  for (const auto& w : windows_) {
    if (w.get() != show_ && !makeCover(*w)) return false;
  }
  wl_display_flush(display_);

  notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
  QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { onReadable(); });
  // Events may already sit in libwayland's queue with nothing left on the socket to wake the
  // notifier. Handling them before the loop sleeps keeps them from waiting for the next traffic,
  // and sends requests still buffered.
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                     [this] { settle(); });
  }
  return true;
}

// In buffer pixels, not surface coordinates: a window configured to 1280x720 at scale 2 gives
// 2560x1440.
QSize WaylandShowWindows::pictureSize() const {
  if (!show_) return {};
  // A compositor that leaves the size to the client: the output's.
  if (show_->size.isEmpty()) return show_->output->pixels;
  return show_->size * show_->output->scale;
}

int WaylandShowWindows::scale() const { return show_ ? show_->output->scale : 1; }

// The window takes over the buffer and its mapping, which its destructor releases. The cover is
// committed once here and not drawn again.
bool WaylandShowWindows::makeCover(Window& w) {
  const QSize size = w.size.isEmpty() ? w.output->pixels : w.size * w.output->scale;
  const auto m = makeShmMemory(shm_, size, "tolvani-cover");
  if (!m) return false;
  w.black = m->buffer;
  w.blackPixels = m->pixels;
  w.blackBytes = m->bytes;
  wl_surface_attach(w.surface, w.black, 0, 0);
  // The largest extent damages the whole surface whatever its size; the compositor clips it.
  wl_surface_damage(w.surface, 0, 0, std::numeric_limits<std::int32_t>::max(),
                    std::numeric_limits<std::int32_t>::max());
  wl_surface_commit(w.surface);
  return true;
}

// Null once closed, so a writer that outlives the windows gets no destroyed surface.
wl_surface* WaylandShowWindows::showSurface() const {
  return closed_ || !show_ ? nullptr : show_->surface;
}

// The callback captures this, and the writer uses this object's display and shm;
// shared_from_this() passes it a share to keep them alive. The scale is the one at the time of the
// call.
std::unique_ptr<PictureWriter> WaylandShowWindows::writer() {
  return std::make_unique<WaylandImageWriter>(
      display_, shm_, [this] { return showSurface(); }, scale(), shared_from_this());
}

void WaylandShowWindows::close() {
  if (closed_) return;
  closed_ = true;
  // Perhaps in its own signal.
  if (notifier_) notifier_->deleteLater();
  notifier_ = nullptr;
  // This and show_ point into windows_, so neither may outlive the clearing.
  pointerWindow_ = nullptr;
  windows_.clear();
  show_ = nullptr;
  // Sends the destroy requests now, so the windows leave the screen even though the connection
  // stays open.
  wl_display_flush(display_);
}

void WaylandShowWindows::onReadable() {
  // Everything is read and dispatched on this thread: prepare_read fails only while events
  // wait in the queue, which then go first.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return lost();
  }
  wl_display_flush(display_);
  // Reading only queues the events; the callbacks run in the dispatch that follows.
  if (wl_display_read_events(display_) < 0 || wl_display_dispatch_pending(display_) < 0) {
    lost();
  }
}

// Runs each time the event loop is about to sleep, so it reports only changes of activation, never
// the same state twice.
void WaylandShowWindows::settle() {
  if (closed_ || broken_) return;
  if (wl_display_dispatch_pending(display_) < 0) return lost();
  wl_display_flush(display_);
  // Looked at only once what came together is handed out: the focus moving between two of
  // the windows is no loss of it.
  const bool active =
      std::any_of(windows_.begin(), windows_.end(), [](const auto& w) { return w->active; });
  // An activation that came and went among what came together still counts, as it would
  // have apart: its loss asks to close.
  const bool wasActive = active_ || activatedSince_;
  activatedSince_ = false;
  // With active_ and active both false but activatedSince_ set, this reports true and the
  // comparison below then reports false. Without it the two would look equal and nothing would be
  // reported.
  if (wasActive && !active_) {
    active_ = true;
    if (input_.activation) input_.activation(true);
  }
  if (active != active_) {
    active_ = active;
    if (input_.activation) input_.activation(active);
  }
}

void WaylandShowWindows::lost() {
  // Once: nothing more is read, and the show ends as on a close.
  if (broken_) return;
  broken_ = true;
  // A socket whose other end is gone stays readable, so an enabled notifier would fire over and
  // over.
  if (notifier_) notifier_->setEnabled(false);
  if (input_.close) input_.close();
}

// The event carries the full set each time, so it is compared with what exists: a seat that loses
// its mouse sends a set without the pointer bit, and the pointer and the window under it are
// forgotten.
void WaylandShowWindows::onCapabilities(std::uint32_t caps) {
  const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
  const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
  if (pointer && !pointer_) {
    pointer_ = wl_seat_get_pointer(seat_);
    wl_pointer_add_listener(pointer_, &kPointerListener, this);
  } else if (!pointer && pointer_) {
    wl_pointer_destroy(pointer_);
    pointer_ = nullptr;
    pointerWindow_ = nullptr;
  }
  if (keyboard && !keyboard_) {
    keyboard_ = wl_seat_get_keyboard(seat_);
    wl_keyboard_add_listener(keyboard_, &kKeyboardListener, this);
  } else if (!keyboard && keyboard_) {
    wl_keyboard_destroy(keyboard_);
    keyboard_ = nullptr;
  }
}

// Maps a position in one window to the show's pixels by way of the compositor's space. With the
// show's output at (1920, 0) and scale 2, (100, 50) on a cover at (0, 0) becomes (-3640, 100), so
// results may lie outside the picture.
QPoint WaylandShowWindows::showPoint(const Window* window, QPointF at) const {
  if (!show_ || !window) return {};
  const QPointF global = QPointF(window->output->at) + at;
  return ((global - QPointF(show_->output->at)) * show_->output->scale).toPoint();
}

// The surface may match no window, for instance when it was destroyed as the event was under way;
// moves are then ignored until the next enter.
void WaylandShowWindows::onPointerEnter(std::uint32_t serial, wl_surface* surface, QPointF at) {
  pointerWindow_ = nullptr;
  for (const auto& w : windows_) {
    if (w->surface == surface) pointerWindow_ = w.get();
  }
  if (!pointerWindow_) return;
  // No cursor over the show.
  wl_pointer_set_cursor(pointer_, serial, nullptr, 0, 0);
  if (input_.pointerEnter) input_.pointerEnter(showPoint(pointerWindow_, at));
}

void WaylandShowWindows::onPointerMove(QPointF at) {
  if (pointerWindow_ && input_.pointerMove) input_.pointerMove(showPoint(pointerWindow_, at));
}

// Releases are dropped. A button without a Qt match here still counts as a press and is passed on
// as NoButton.
void WaylandShowWindows::onButton(std::uint32_t button, std::uint32_t state) {
  if (state != WL_POINTER_BUTTON_STATE_PRESSED || !input_.button) return;
  switch (button) {
    case BTN_LEFT:
      return input_.button(Qt::LeftButton);
    case BTN_RIGHT:
      return input_.button(Qt::RightButton);
    case BTN_MIDDLE:
      return input_.button(Qt::MiddleButton);
    default:
      return input_.button(Qt::NoButton);
  }
}

// Releases do not count, so letting go of a key held since before the show does nothing.
void WaylandShowWindows::onKey(std::uint32_t state) {
  if (state == WL_KEYBOARD_KEY_STATE_PRESSED && input_.key) input_.key();
}

// Comes from a cover as well as from the show's window, and only passes the request on; nothing is
// destroyed here.
void WaylandShowWindows::onToplevelClose() {
  if (input_.close) input_.close();
}

}  // namespace tolvani
