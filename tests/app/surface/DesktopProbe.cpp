// Stands for another program on the test's desktop:
//   window [--fullscreen] X Y WIDTH HEIGHT  shows a window on $DISPLAY
//   hold PATH                                keeps PATH open
// It prints "ready" once the window is mapped or the file open, then waits
// until it is ended.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "tests/ui/pet/TestWindow.h"

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  std::unique_ptr<kwtest::TestWindow> window;
  int held = -1;
  if (mode == "window") {
    int first = 2;
    kwtest::TestWindow::Options options;
    if (argc > first && std::strcmp(argv[first], "--fullscreen") == 0) {
      options.fullscreen = true;
      ++first;
    }
    if (argc != first + 4) return 2;
    options.x = std::atoi(argv[first]);
    options.y = std::atoi(argv[first + 1]);
    options.width = std::atoi(argv[first + 2]);
    options.height = std::atoi(argv[first + 3]);
    const char* display = std::getenv("DISPLAY");
    window = std::make_unique<kwtest::TestWindow>(display ? display : "", options);
  } else if (mode == "hold" && argc == 3) {
    held = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    if (held < 0) return 1;
  } else {
    return 2;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) ::pause();
}
