// A program of the console layer on the terminal front-end, driven by signals_test.sh: it
// starts replacing two files (a map file through the console's files, a font through a Files
// of its own), so that their temporaries exist, then waits for a key.
//
//   kalvoset_temp_probe FOLDER LOGFILE
//
// The log gets "READY <pid>" once both temporaries exist and the screen is shown, then "KEY"
// when a key ends the wait (the writers are then abandoned and the probe ends with status 0).
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kalvoset/console/console.h"
#include "kalvoset/frontends/terminal.h"
#include "kalvoset/platform/adapter.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s FOLDER LOGFILE\n", argv[0]);
    return 2;
  }
  std::FILE* log = std::fopen(argv[2], "a");
  if (log == nullptr) {
    std::perror(argv[2]);
    return 2;
  }
  kalvoset::Adapter adapter;
  auto made = kalvoset::make_terminal_frontend();
  if (!made) {
    const std::string& error = made.error().message;
    std::fprintf(log, "ERROR %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<kalvoset::FrontEnd> fe = std::move(*made);
  kalvoset::Console con(adapter, fe.get());
  con.files().set_base(argv[1]);
  kalvoset::Files other;
  other.set_base(argv[1]);
  auto map = con.files().begin_write("MAP1.MAP");
  auto font = other.begin_write("A.F16");
  if (!map || !font || !map->append("half a map") || !font->append("half a font")) {
    std::fprintf(log, "ERROR cannot start the writers\n");
    return 2;
  }
  con.set_colour("W+/B");
  con.clear();
  con.write_at(0, 0, "TEMPORARIES IN PROGRESS");
  con.refresh();
  std::fprintf(log, "READY %d\n", static_cast<int>(::getpid()));
  std::fflush(log);
  if (!con.key_wait()) return 3;
  std::fprintf(log, "KEY\n");
  std::fflush(log);
  return 0;
}
