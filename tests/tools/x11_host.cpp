// A plain X11 window for end-to-end tests, standing in for a settings program's preview pane
// or a daemon's window. Prints its id in decimal, then obeys commands on standard input:
//   resize W H | remap | destroy | quit
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  const int width = argc > 1 ? std::atoi(argv[1]) : 152;
  const int height = argc > 2 ? std::atoi(argv[2]) : 112;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t values[] = {screen->white_pixel, 1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 10, 10, std::uint16_t(width),
                    std::uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, w);
  xcb_flush(c);
  std::printf("%u\n", unsigned(w));
  std::fflush(stdout);
  std::string line;
  bool alive = true;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "resize" && alive) {
      std::uint32_t size[2] = {0, 0};
      in >> size[0] >> size[1];
      xcb_configure_window(c, w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    } else if (command == "remap" && alive) {
      xcb_unmap_window(c, w);
      xcb_map_window(c, w);
    } else if (command == "destroy" && alive) {
      xcb_destroy_window(c, w);
      alive = false;
    } else if (command == "quit") {
      break;
    }
    xcb_flush(c);
    std::printf("ok\n");
    std::fflush(stdout);
  }
  xcb_disconnect(c);
  return 0;
}
