// Takes a picture of one monitor of GNOME's mutter through org.gnome.Mutter.ScreenCast and
// saves it as PNG:
//   gnome_shot CONNECTOR FILE
// mutter hands the monitor's frames to PipeWire (pipewire and wireplumber must run); one of
// them is read there with GStreamer's pipewiresrc. The cast lives as long as this program's
// bus connection.
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kService = "org.gnome.Mutter.ScreenCast";
constexpr const char* kSession = "org.gnome.Mutter.ScreenCast.Session";

int onStreamAdded(sd_bus_message* message, void* data, sd_bus_error*) {
  sd_bus_message_read(message, "u", static_cast<uint32_t*>(data));
  return 0;
}

// Calls a method whose answer is one object path.
bool callForPath(sd_bus* bus, const char* path, const char* interface, const char* method,
                 std::string* answer, const char* types, auto... arguments) {
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const char* object = nullptr;
  if (sd_bus_call_method(bus, kService, path, interface, method, &error, &reply, types,
                         arguments...) < 0 ||
      sd_bus_message_read(reply, "o", &object) < 0) {
    std::fprintf(stderr, "%s failed: %s\n", method, error.message ? error.message : "no answer");
    return false;
  }
  *answer = object;
  sd_bus_message_unref(reply);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: gnome_shot CONNECTOR FILE\n", stderr);
    return 2;
  }
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  std::string session, stream;
  if (!callForPath(bus, "/org/gnome/Mutter/ScreenCast", kService, "CreateSession", &session,
                   "a{sv}", 0) ||
      !callForPath(bus, session.c_str(), kSession, "RecordMonitor", &stream, "sa{sv}", argv[1], 1,
                   "cursor-mode", "u", 0u)) {
    return 1;
  }
  uint32_t node = 0;
  sd_bus_match_signal(bus, nullptr, nullptr, stream.c_str(), "org.gnome.Mutter.ScreenCast.Stream",
                      "PipeWireStreamAdded", onStreamAdded, &node);
  sd_bus_error error = SD_BUS_ERROR_NULL;
  if (sd_bus_call_method(bus, kService, session.c_str(), kSession, "Start", &error, nullptr, "") <
      0) {
    std::fprintf(stderr, "Start failed: %s\n", error.message ? error.message : "no answer");
    return 1;
  }
  while (node == 0) {
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0 || (r == 0 && sd_bus_wait(bus, 30'000'000) <= 0)) {
      std::fputs("no PipeWire stream\n", stderr);
      return 1;
    }
  }
  const std::string path = "path=" + std::to_string(node);
  const std::string location = std::string("location=") + argv[2];
  const pid_t child = fork();
  if (child == 0) {
    execlp("gst-launch-1.0", "gst-launch-1.0", "-q", "pipewiresrc", path.c_str(), "num-buffers=1",
           "!", "videoconvert", "!", "pngenc", "!", "filesink", location.c_str(), nullptr);
    _exit(127);
  }
  int status = 1;
  if (child < 0 || waitpid(child, &status, 0) < 0) return 1;
  sd_bus_call_method(bus, kService, session.c_str(), kSession, "Stop", nullptr, nullptr, "");
  sd_bus_unref(bus);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
