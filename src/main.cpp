#include <string>
#include <vector>

#include "app/service.h"

int main(int argc, char** argv) {
  return airlatch::runService(std::vector<std::string>(argv, argv + argc));
}
