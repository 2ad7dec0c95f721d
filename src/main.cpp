#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/service.h"

int main(int argc, char** argv) {
  // The portal runs a thread per connection, and the C library would give busy threads
  // allocation arenas of their own, up to eight per core: memory a small device holds for
  // nothing. Two arenas kept the portal's peak lower and its answers no slower.
  mallopt(M_ARENA_MAX, 2);

  int status = airlatch::runService(std::vector<std::string>(argv, argv + argc));
  // Threads the portal started may still run; end the process without tearing down
  // objects under them.
  std::fflush(nullptr);
  std::_Exit(status);
}
