#pragma once

#include <fstream>
#include <string>

namespace airlatch::testing {

/// The content of a file below tests/testdata.
inline std::string testdata(const std::string& name) {
  std::ifstream in(std::string(AIRLATCH_TESTDATA) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace airlatch::testing
