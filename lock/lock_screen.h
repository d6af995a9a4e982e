// The lock's hold on the X display: a black cover over the whole root window of every X
// screen, inside the Composite overlay window where the server has one (it stays above every
// other window, and no other client stacks, reparents or redirects it away), the show's window
// inside the default screen's cover, the keyboard and pointer grabs, and the watching that
// undoes what other clients do to all of it: unmapped windows are mapped again, destroyed ones
// made anew, moved, resized, lowered, reshaped and reparented ones put back, and windows of
// other clients inside the covers destroyed, but for the prompt's. Under the overlay window a
// second black cover on each root covers the screen while the first is being put back.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "lock/prompt_link.h"
#include "platform/x11/xcb_helpers.h"

namespace tolvani {

class LockScreen {
 public:
  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
  };

  explicit LockScreen(xcb_connection_t* c);
  ~LockScreen();
  LockScreen(const LockScreen&) = delete;
  LockScreen& operator=(const LockScreen&) = delete;

  // Makes and maps the covers and the show's window.
  void cover();
  // One attempt at each grab not yet held; true when both are held. The X statuses of the
  // last attempts stay for the message of a lock that could not be had.
  bool grab();
  int keyboardStatus() const { return keyboardStatus_; }
  int pointerStatus() const { return pointerStatus_; }
  bool grabbed() const { return keyboard_ && pointer_; }
  // From now on every lost grab is taken again at each check.
  void holdGrabs() { holding_ = true; }
  // Lets go of the grabs and takes the covers away: the lock is over.
  void release();

  // The next event from the connection, those that came during a check first; null when
  // there is none.
  xcb::Reply<xcb_generic_event_t> nextEvent();
  // One event: input comes back for the prompt; anything else that may change what the screen
  // shows marks the screen for a check, and an unmap or a move is undone at once.
  std::optional<InputEvent> handle(const xcb_generic_event_t* event);
  bool needsCheck() const { return needsCheck_; }
  // Undoes what other clients did, and takes lost grabs again.
  void check();

  // The window the prompt's dialog goes in, and the one the show draws in.
  xcb_window_t promptParent() const;
  xcb_window_t showWindow() const { return show_; }
  // Set when the show's window was made anew since the last call: the show must move there.
  bool takeShowRemade();
  // Clears the show's window to black (its show ended).
  void clearShow();

  // The show's process: windows it makes inside the show's window are its own.
  void setShow(pid_t pid) { showPid_ = pid; }
  // The prompt's process and, once named, its window: both are the lock's own.
  void setPrompt(pid_t pid) { promptPid_ = pid; }
  void setPromptWindow(xcb_window_t window);
  void clearPrompt();
  // Set when the prompt's window was destroyed since the last call.
  bool takePromptWindowLost();

  // Where the pointer stood when the lock began, and putting it back there.
  void notePointerHome();
  bool atHome(int rootX, int rootY) const { return rootX == homeX_ && rootY == homeY_; }
  void warpPointerHome();

 private:
  struct Cover {
    xcb_window_t root = 0;
    // The Composite overlay window, or the root without Composite.
    xcb_window_t parent = 0;
    xcb_window_t window = 0;
    // A second black cover directly on the root, below the overlay window, at the top of the
    // root's stack: what another client does to the overlay's layer leaves this one covering,
    // and the other way round. None without Composite, where the cover is on the root.
    xcb_window_t under = 0;
    std::uint32_t blackPixel = 0;
    // The root's size, which the cover and the overlay window have.
    int width = 1;
    int height = 1;
  };

  // Puts the window back into its parent, at its place and size, and unshaped.
  void restore(xcb_window_t window, xcb_window_t parent, const Rect& want);
  void takeOverlay(Cover& cover);
  void nameCover(xcb_window_t window);
  void makeCover(Cover& cover);
  void remakeCover(std::size_t index);
  void makeUnder(Cover& cover);
  void checkUnder(Cover& cover);
  void makeShowWindow();
  void checkCover(std::size_t index);
  bool madeHere(xcb_window_t window) const;
  bool promptOwns(xcb_window_t window);
  // Whether the client that made the window runs in that process.
  bool madeBy(xcb_window_t window, pid_t pid);
  // Destroys every window inside window that the process did not make.
  void keepOnlyWindowsOf(xcb_window_t window, pid_t pid);
  void takeFocus();
  // Undoes at once the unmaps and moves among the events that came in while the check waited
  // for X's replies, and keeps them for nextEvent: a check takes many round trips.
  void answerQueued();

  xcb_connection_t* c_;
  std::vector<Cover> covers_;
  std::deque<xcb::Reply<xcb_generic_event_t>> deferred_;
  // The index of the default screen's cover.
  std::size_t main_ = 0;
  xcb_window_t show_ = 0;
  bool showRemade_ = false;
  xcb_cursor_t blankCursor_ = 0;
  xcb_atom_t pidAtom_ = 0;
  int shapeEvent_ = -1;
  int randrEvent_ = -1;
  bool composite_ = false;
  bool xres_ = false;
  bool keyboard_ = false;
  bool pointer_ = false;
  bool holding_ = false;
  int keyboardStatus_ = 0;
  int pointerStatus_ = 0;
  bool needsCheck_ = false;
  pid_t promptPid_ = -1;
  xcb_window_t promptWindow_ = 0;
  bool promptWindowLost_ = false;
  pid_t showPid_ = -1;
  // The windows whose makers XRes told, and their processes.
  std::vector<std::pair<xcb_window_t, pid_t>> makers_;
  // The windows of the show's and the prompt's whose insides are watched.
  std::vector<xcb_window_t> watched_;
  int homeX_ = -1;
  int homeY_ = -1;
};

}  // namespace tolvani
