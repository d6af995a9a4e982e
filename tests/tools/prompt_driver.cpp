// The lock's side of the prompt child, for the prompt's end-to-end tests: a black window over
// the whole screen that holds the keyboard and the pointer, and the prompt child started in it
// (PROGRAM --lock-prompt WINDOW) with its input on descriptor 3 and its answers on 4. Every key,
// button and motion event the grabs take is written to the prompt as the lock writes it.
// Prints "parent ID" first, then each line the prompt answers as it comes, and "exit S" or
// "signal N" when the prompt ends. Commands on standard input:
//   raw LINE   writes LINE and a newline to the prompt as it stands
//   count      prints "sent N acked M": the lines written and the prompt's acks
//   eof        closes the prompt's input
//   destroy    destroys the window the prompt is in
//   focus [ID] gives the X input focus to window ID, or to its own window
//   pid        prints "pid P", the prompt's process (its own process group)
//   scan TEXT  prints "scan U W": how often TEXT (ASCII) stands in the prompt's memory in
//              UTF-8 and in UTF-16 (a QString's form); "scan unreadable" without the right
//              to read it (the prompt is not dumpable: only a tracing-capable user may)
//   quit
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

xcb_connection_t* c;
int toPrompt = -1;
long sent = 0;
long acked = 0;

void say(const char* format, auto... values) {
  std::printf(format, values...);
  std::fflush(stdout);
}

void send(const std::string& line) {
  if (toPrompt < 0) return;
  const std::string out = line + '\n';
  if (::write(toPrompt, out.data(), out.size()) == ssize_t(out.size())) ++sent;
}

void forward(xcb_generic_event_t* e) {
  char line[80];
  switch (e->response_type & 0x7F) {
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      const auto* k = reinterpret_cast<xcb_key_press_event_t*>(e);
      std::snprintf(line, sizeof line, "key %c %u %u",
                    (e->response_type & 0x7F) == XCB_KEY_PRESS ? 'P' : 'R', unsigned(k->detail),
                    unsigned(k->state));
      break;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      const auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
      std::snprintf(line, sizeof line, "button %c %u %d %d %u",
                    (e->response_type & 0x7F) == XCB_BUTTON_PRESS ? 'P' : 'R', unsigned(b->detail),
                    int(b->root_x), int(b->root_y), unsigned(b->state));
      break;
    }
    case XCB_MOTION_NOTIFY: {
      const auto* m = reinterpret_cast<xcb_motion_notify_event_t*>(e);
      std::snprintf(line, sizeof line, "motion %d %d %u", int(m->root_x), int(m->root_y),
                    unsigned(m->state));
      break;
    }
    default:
      return;
  }
  send(line);
}

long occurrences(const std::string& haystack, const std::string& needle) {
  long n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

constexpr unsigned long kLargestRegion = 1ul << 28;

void scan(pid_t pid, const std::string& text) {
  std::string wide;
  for (const char ch : text) {
    wide += ch;
    wide += '\0';
  }
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
  if (!maps || mem < 0) {
    say("scan unreadable\n");
    if (mem >= 0) ::close(mem);
    return;
  }
  long utf8 = 0, utf16 = 0;
  bool readAny = false;
  std::vector<char> chunk;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream fields(line);
    std::string range, perms;
    fields >> range >> perms;
    if (perms.empty() || perms[0] != 'r') continue;
    const std::size_t dash = range.find('-');
    const unsigned long start = std::stoul(range.substr(0, dash), nullptr, 16);
    const unsigned long end = std::stoul(range.substr(dash + 1), nullptr, 16);
    // A sanitizer's shadow memory spans terabytes that are reserved, not the program's data.
    if (end - start > kLargestRegion) continue;
    chunk.resize(end - start);
    const ssize_t n = ::pread(mem, chunk.data(), chunk.size(), off_t(start));
    if (n <= 0) continue;
    readAny = true;
    const std::string region(chunk.data(), std::size_t(n));
    utf8 += occurrences(region, text);
    utf16 += occurrences(region, wide);
  }
  ::close(mem);
  if (readAny) {
    say("scan %ld %ld\n", utf8, utf16);
  } else {
    say("scan unreadable\n");
  }
}

bool grab(xcb_window_t window) {
  auto* k = xcb_grab_keyboard_reply(
      c,
      xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
      nullptr);
  auto* p = xcb_grab_pointer_reply(
      c,
      xcb_grab_pointer(c, 0, window,
                       XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                           XCB_EVENT_MASK_POINTER_MOTION,
                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                       XCB_CURRENT_TIME),
      nullptr);
  const bool ok =
      k && p && k->status == XCB_GRAB_STATUS_SUCCESS && p->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(k);
  std::free(p);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t parent = xcb_generate_id(c);
  const std::uint32_t values[] = {
      screen->black_pixel, 1,
      XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, parent, screen->root, 0, 0, screen->width_in_pixels,
                    screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, parent);
  xcb_flush(c);
  // The grabs as the lock holds them: X gives the prompt neither focus nor input.
  bool grabbed = false;
  for (int i = 0; i < 200 && !grabbed; ++i) {
    grabbed = grab(parent);
    if (!grabbed) ::usleep(10000);
  }
  if (!grabbed) {
    std::fputs("prompt_driver: cannot grab keyboard and pointer\n", stderr);
    return 1;
  }

  int input[2];
  int answers[2];
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return 1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    if (::dup2(input[0], 3) < 0 || ::dup2(answers[1], 4) < 0) ::_exit(127);
    const std::string id = std::to_string(parent);
    ::execl(argv[1], argv[1], "--lock-prompt", id.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(input[0]);
  ::close(answers[1]);
  toPrompt = input[1];
  ::fcntl(toPrompt, F_SETFL, O_NONBLOCK);
  const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  say("parent %u\n", unsigned(parent));

  std::string fromPrompt;
  std::string command;
  bool ended = false;
  for (;;) {
    pollfd fds[] = {{xcb_get_file_descriptor(c), POLLIN, 0},
                    {STDIN_FILENO, POLLIN, 0},
                    {answers[0], POLLIN, 0},
                    {ended ? -1 : pidfd, POLLIN, 0}};
    if (::poll(fds, 4, -1) < 0) continue;
    while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
      forward(e);
      std::free(e);
    }
    if (xcb_connection_has_error(c)) return 1;
    if (fds[2].revents) {
      char chunk[256];
      const ssize_t n = ::read(answers[0], chunk, sizeof chunk);
      if (n > 0) {
        fromPrompt.append(chunk, std::size_t(n));
        for (std::size_t nl; (nl = fromPrompt.find('\n')) != std::string::npos;) {
          const std::string line = fromPrompt.substr(0, nl);
          fromPrompt.erase(0, nl + 1);
          if (line == "ack") ++acked;
          say("%s\n", line.c_str());
        }
      } else {
        ::close(answers[0]);
        answers[0] = -1;
      }
    }
    if (fds[3].revents) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      ended = true;
      if (WIFEXITED(status)) {
        say("exit %d\n", WEXITSTATUS(status));
      } else {
        say("signal %d\n", WTERMSIG(status));
      }
    }
    if (fds[1].revents) {
      char chunk[512];
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0) break;
      command.append(chunk, std::size_t(n));
      for (std::size_t nl; (nl = command.find('\n')) != std::string::npos;) {
        const std::string line = command.substr(0, nl);
        command.erase(0, nl + 1);
        if (line.rfind("raw ", 0) == 0) {
          send(line.substr(4));
        } else if (line == "count") {
          say("sent %ld acked %ld\n", sent, acked);
        } else if (line.rfind("focus", 0) == 0) {
          const xcb_window_t to =
              line.size() > 6 ? xcb_window_t(std::stoul(line.substr(6))) : parent;
          xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, to, XCB_CURRENT_TIME);
          xcb_flush(c);
        } else if (line == "destroy") {
          xcb_destroy_window(c, parent);
          xcb_flush(c);
        } else if (line == "eof") {
          ::close(toPrompt);
          toPrompt = -1;
        } else if (line.rfind("scan ", 0) == 0) {
          scan(pid, line.substr(5));
        } else if (line == "pid") {
          say("pid %d\n", int(pid));
        } else if (line == "quit") {
          if (!ended) ::kill(-pid, SIGKILL);
          return 0;
        }
      }
    }
  }
  if (!ended) ::kill(-pid, SIGKILL);
  return 0;
}
