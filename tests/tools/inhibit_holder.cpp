// A program that holds the screen saver off, as a video player does: it calls
// org.freedesktop.ScreenSaver.Inhibit on the session bus, prints the cookie, and keeps its
// connection. A line "release" on standard input calls UnInhibit and prints "released"; at
// the end of the input it leaves without releasing.
#include <systemd/sd-bus.h>

#include <cstdio>
#include <cstring>

int main() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  uint32_t cookie = 0;
  if (sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                         "org.freedesktop.ScreenSaver", "Inhibit", &error, &reply, "ss",
                         "inhibit_holder", "a video plays") < 0 ||
      sd_bus_message_read(reply, "u", &cookie) < 0) {
    std::fprintf(stderr, "Inhibit failed: %s\n", error.message ? error.message : "no answer");
    return 1;
  }
  sd_bus_message_unref(reply);
  std::printf("%u\n", cookie);
  std::fflush(stdout);
  char line[64];
  while (std::fgets(line, sizeof line, stdin)) {
    if (std::strcmp(line, "release\n") != 0) continue;
    if (sd_bus_call_method(bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                           "org.freedesktop.ScreenSaver", "UnInhibit", &error, nullptr, "u",
                           cookie) < 0) {
      std::fprintf(stderr, "UnInhibit failed: %s\n", error.message);
      return 1;
    }
    std::puts("released");
    std::fflush(stdout);
  }
  sd_bus_unref(bus);
  return 0;
}
