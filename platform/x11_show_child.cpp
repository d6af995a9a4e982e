/*
 * Runs a program as a child process that draws into an X window inside the cover, and looks after
 * both from a timer. Each watch() first collects an ended process, then remakes a lost window,
 * then spawns if no process is left, so one tick can repair everything. A pid_ of -1 means no
 * process and a window_ of 0 no window; the steps test these to decide what to do.
 */
#include "platform/x11_show_child.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

namespace tolvani {
namespace {

constexpr std::chrono::milliseconds kWatchInterval{200};
// A show that keeps dying is not started more often than this.
constexpr std::chrono::milliseconds kRestartPause{1000};

xcb_connection_t* connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// A round trip: the server answers an unknown window with an error, which arrives here as a null
// reply.
bool exists(xcb_connection_t* c, xcb_window_t window) {
  auto* attrs = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  std::free(attrs);
  return attrs != nullptr;
}

}  // namespace

ShowChild::ShowChild(QWidget* cover, std::string program)
    : QObject(cover), cover_(cover), program_(std::move(program)) {
  watch_.setInterval(kWatchInterval);
  connect(&watch_, &QTimer::timeout, this, &ShowChild::watch);
}

ShowChild::~ShowChild() { stop(); }

bool ShowChild::start() {
  if (!connection() || program_.empty()) return false;
  running_ = true;
  // Called directly so that window_ is known for the result; running_ must be set before, or
  // watch() returns at once. True speaks for the window only, not for a running process.
  watch();
  watch_.start();
  return window_ != 0;
}

void ShowChild::stop() {
  running_ = false;
  watch_.stop();
  // The process goes before its window, so it is never left drawing into a destroyed one.
  endChild();
  if (xcb_connection_t* c = connection(); c && window_) {
    xcb_destroy_window(c, window_);
    xcb_flush(c);
  }
  window_ = 0;
}

void ShowChild::watch() {
  xcb_connection_t* c = connection();
  if (!running_ || !c) return;
  if (pid_ > 0) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    // waitpid gives 0 while the show still runs. ECHILD means there is no such child left to
    // collect; without that case pid_ would stay set and no new show would start.
    if (r == pid_ || (r < 0 && errno == ECHILD)) {
      pid_ = -1;
      // Black until the next show draws.
      if (window_) xcb_clear_area(c, 0, window_, 0, 0, 0, 0);
    }
  }
  // The cover made anew (after another client destroyed it) or the window destroyed: a new
  // window, and a show in it.
  const auto parent = unsigned(cover_->winId());
  if (parent != parent_ || !window_ || !exists(c, window_)) {
    // The old process was given the old window's id, so it has to end before a new window is made.
    endChild();
    makeWindow();
  }
  // The pause counts from the last start, not from the end: a show that dies after 200 ms waits
  // about 800 ms more, one that ran 5 seconds is replaced in the same tick.
  if (pid_ < 0 && window_ &&
      (!sinceSpawn_.isValid() ||
       std::chrono::milliseconds(sinceSpawn_.elapsed()) >= kRestartPause)) {
    spawn();
  }
  xcb_flush(c);
}

void ShowChild::makeWindow() {
  xcb_connection_t* c = connection();
  parent_ = unsigned(cover_->winId());
  auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, parent_), nullptr);
  if (!geometry) {
    // Leaves no window, so watch() skips the spawn and tries again at the next tick.
    window_ = 0;
    return;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  window_ = xcb_generate_id(c);
  // No event mask: input goes on to the cover. Black where nothing was drawn yet.
  const std::uint32_t values[] = {screen ? screen->black_pixel : 0u};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window_, parent_, 0, 0, geometry->width,
                    geometry->height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                    XCB_CW_BACK_PIXEL, values);
  std::free(geometry);
  xcb_map_window(c, window_);
  // The show is a separate client; a create request still in our buffer would leave it without a
  // window.
  xcb_flush(c);
}

void ShowChild::spawn() {
  const std::string id = std::to_string(window_);
  // Built before the fork, so the child allocates nothing. The id is decimal: window 4194310 gives
  // -root -window-id 4194310.
  std::vector<char*> argv = {const_cast<char*>(program_.c_str()), const_cast<char*>("-root"),
                             const_cast<char*>("-window-id"), const_cast<char*>(id.c_str()),
                             nullptr};
  sinceSpawn_.start();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The show ends with the lock.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no signal would follow; a changed parent id
    // reveals that.
    if (::getppid() != parent) ::_exit(1);
    ::execv(argv[0], argv.data());
    ::_exit(1);
  }
  // A failed fork counts as no process, and is tried again after the pause since sinceSpawn_ has
  // already started.
  pid_ = pid > 0 ? pid : -1;
}

void ShowChild::endChild() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  // SIGKILL also ends a stopped process, so this wait is short; a signal that interrupts it must
  // not leave the child uncollected.
  while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

}  // namespace tolvani
