// Types one key (a, evdev code 30) on GNOME's mutter through org.gnome.Mutter.RemoteDesktop,
// as input from the user. The session's virtual keyboard comes into being with its first
// event, which a client may not see: a Shift goes first.
#include <systemd/sd-bus.h>

#include <cstdio>
#include <initializer_list>

namespace {

constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";
constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";

bool key(sd_bus* bus, const char* session, uint32_t code) {
  for (const int pressed : {1, 0}) {
    if (sd_bus_call_method(bus, kService, session, kSession, "NotifyKeyboardKeycode", nullptr,
                           nullptr, "ub", code, pressed) < 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

int main() {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const char* session = nullptr;
  if (sd_bus_call_method(bus, kService, "/org/gnome/Mutter/RemoteDesktop", kService,
                         "CreateSession", &error, &reply, "") < 0 ||
      sd_bus_message_read(reply, "o", &session) < 0 ||
      sd_bus_call_method(bus, kService, session, kSession, "Start", &error, nullptr, "") < 0) {
    std::fprintf(stderr, "no remote desktop session: %s\n", error.message ? error.message : "");
    return 1;
  }
  const bool typed = key(bus, session, 42) && key(bus, session, 30);
  sd_bus_call_method(bus, kService, session, kSession, "Stop", nullptr, nullptr, "");
  sd_bus_message_unref(reply);
  sd_bus_unref(bus);
  return typed ? 0 : 1;
}
