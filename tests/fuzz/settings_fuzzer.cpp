// The settings readers on arbitrary contents of the per-user file, as a hand edit may leave
// it. Every reader must give a value, the show's font and the preview must accept it, and what
// the settings dialog writes back must read back the same.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "preview/preview_picture.h"
#include "saver/display_font.h"
#include "saver/saver_show.h"
#include "settings/settings.h"

namespace {

QString confPath;

bool sameDialogSettings(const tolvani::Settings& a, const tolvani::Settings& b) {
  return a.speed == b.speed && a.number == b.number && a.ref == b.ref && a.serious == b.serious &&
         a.original == b.original && a.relief == b.relief && a.emode == b.emode &&
         a.fontname == b.fontname && a.fontsize == b.fontsize && a.bold == b.bold &&
         a.italic == b.italic;
}

// The store re-reads its file only when the size or the modification time moved: every
// input gets a time of its own.
void writeConf(const std::uint8_t* data, std::size_t size) {
  static std::int64_t stamp = 1'000'000'000;
  QFile f(confPath);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  f.write(reinterpret_cast<const char*>(data), qint64(size));
  f.close();
  const timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ++stamp;
  utimensat(AT_FDCWD, QFile::encodeName(confPath).constData(), times, 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string home = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvani-settings-fuzz-XXXXXX";
  if (!mkdtemp(home.data())) std::abort();
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  static auto app = std::make_unique<QCoreApplication>(*argc, *argv);
  confPath = QString::fromStdString(home) + "/Tolvani_Saver/ScreenSaver.conf";
  QDir().mkpath(QString::fromStdString(home) + "/Tolvani_Saver");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolvani;
  writeConf(data, size);
  tolvani::Settings dialog;
  {
    SettingsStore store;
    const Settings saver = readSaverSettings(store);
    const Settings font = readDisplayFontSettings(store);
    const Settings preview = readPreviewSettings(store);
    dialog = readDialogSettings(store);

    const DisplayFont display = createDisplayFont(font, LogFont{}, 96);
    if (display.font.faceName.size() > 31) std::abort();
    if (timerPeriodFor(saver.speed) < 1) std::abort();
    previewLabelGeometry(QRect(0, 0, 152, 112), preview.fontsize, 96);
    CrtRandom random(1);
    SaverShow show(saver, builtInSayings(), random);
    show.setClientSize(160, 120);
    show.setDisplayFont(display);
    show.startNewSaying();
    show.verticalRange();
  }
  {
    SettingsStore store;
    writeDialogSettings(store, dialog);
    store.sync();
  }
  SettingsStore store;
  if (!sameDialogSettings(readDialogSettings(store), dialog)) std::abort();
  return 0;
}
