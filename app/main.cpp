#include "app/saver_app.h"

int main(int argc, char** argv) {
  tolvani::SaverApp app;
  return app.run(argc, argv);
}
