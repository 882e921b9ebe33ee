// factory_bank SOURCE BANK: compiles resources/presets/factory.txt into the
// bundle's init.fxb. A bad source is refused with one line naming the place.
//
// factory_bank --readme SOURCE README: puts the source's program list into
// the README (between its markers), so the list never drifts from the bank.
//
// factory_bank --catalogue SOURCE FILE: writes the programs' names, groups
// and descriptions as C++ initialisers (the CLAP plug-in's preset list).
#include "factory_bank/factory_bank.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const bool readme = argc == 4 && std::strcmp(argv[1], "--readme") == 0;
  const bool catalogue = argc == 4 && std::strcmp(argv[1], "--catalogue") == 0;
  if (argc != 3 && !readme && !catalogue) {
    std::fprintf(stderr,
                 "usage: %s SOURCE BANK\n       %s --readme SOURCE README\n"
                 "       %s --catalogue SOURCE FILE\n",
                 argv[0], argv[0], argv[0]);
    return 2;
  }
  const std::string error = readme      ? factory::updateReadme(argv[2], argv[3])
                            : catalogue ? factory::writeCatalogue(argv[2], argv[3])
                                        : factory::compile(argv[1], argv[2]);
  if (!error.empty()) {
    std::fprintf(stderr, "factory_bank: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
