// Takes a picture of one output of KWin through org.kde.KWin.ScreenShot2 (KWin started with
// KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1) and saves it as PNG:
//   kde_shot OUTPUT FILE
// KWin answers with the picture's layout and then writes its pixels into the pipe given.
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The layout from the answer's dictionary: width, height, stride and QImage's format.
bool readLayout(sd_bus_message* reply, uint32_t layout[4]) {
  static const char* const kKeys[] = {"width", "height", "stride", "format"};
  int found = 0;
  if (sd_bus_message_enter_container(reply, 'a', "{sv}") < 0) return false;
  while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(reply, "s", &key) < 0) return false;
    bool used = false;
    for (int i = 0; i < 4; ++i) {
      if (std::strcmp(key, kKeys[i]) != 0) continue;
      if (sd_bus_message_read(reply, "v", "u", &layout[i]) < 0) return false;
      found |= 1 << i;
      used = true;
    }
    if (!used && sd_bus_message_skip(reply, "v") < 0) return false;
    if (sd_bus_message_exit_container(reply) < 0) return false;
  }
  return found == 0xf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: kde_shot OUTPUT FILE\n", stderr);
    return 2;
  }
  int pipeFds[2];
  sd_bus* bus = nullptr;
  if (pipe(pipeFds) < 0 || sd_bus_open_user(&bus) < 0) return 1;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  const int called = sd_bus_call_method(bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2",
                                        "org.kde.KWin.ScreenShot2", "CaptureScreen", &error, &reply,
                                        "sa{sv}h", argv[1], 0, pipeFds[1]);
  close(pipeFds[1]);
  uint32_t layout[4] = {};
  if (called < 0 || !readLayout(reply, layout)) {
    std::fprintf(stderr, "CaptureScreen failed: %s\n", error.message ? error.message : "no layout");
    return 1;
  }
  std::string pixels;
  char chunk[65536];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) pixels.append(chunk, n);
  const auto [width, height, stride, format] = layout;
  if (pixels.size() < size_t(stride) * height) {
    std::fprintf(stderr, "kde_shot: %zu bytes for %ux%u\n", pixels.size(), width, height);
    return 1;
  }
  const QImage image(reinterpret_cast<const uchar*>(pixels.data()), int(width), int(height),
                     int(stride), QImage::Format(format));
  if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) return 1;
  sd_bus_message_unref(reply);
  sd_bus_unref(bus);
  return 0;
}
