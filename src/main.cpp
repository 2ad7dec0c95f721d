#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/service.h"

int main(int argc, char** argv) {
  int status = airlatch::runService(std::vector<std::string>(argv, argv + argc));
  // Threads the portal started may still run; end the process without tearing down
  // objects under them.
  std::fflush(nullptr);
  std::_Exit(status);
}
