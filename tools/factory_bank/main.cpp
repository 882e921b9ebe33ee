// factory_bank SOURCE BANK: compiles resources/presets/factory.txt into the
// bundle's init.fxb. A bad source is refused with one line naming the place.
#include "factory_bank/factory_bank.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE BANK\n", argv[0]);
    return 2;
  }
  const std::string error = factory::compile(argv[1], argv[2]);
  if (!error.empty()) {
    std::fprintf(stderr, "factory_bank: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
