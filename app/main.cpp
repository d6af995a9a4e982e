#include <cstring>

#include "app/saver_app.h"
#include "idle/idle_watcher.h"

int main(int argc, char** argv) {
  // The idle watcher runs for the whole session and draws nothing: it starts before Qt.
  if (argc >= 2 && std::strcmp(argv[1], tolvani::kIdleSwitch) == 0) {
    return tolvani::runIdleWatcher(argc, argv);
  }
  tolvani::SaverApp app;
  return app.run(argc, argv);
}
