// The three scan parsers over any tool output: never a crash, never a nameless or hidden
// record, never a name twice.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "wireless/scan_parsers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view output(reinterpret_cast<const char*>(data), size);
  airlatch::SeenSSIDs seen;
  for (auto parse :
       {airlatch::parseIwlistOutput, airlatch::parseIwOutput, airlatch::parseNmcliTerse}) {
    size_t seenBefore = seen.size();
    auto networks = parse(output, seen);
    FUZZ_CHECK(seen.size() == seenBefore + networks.size());
    for (const auto& network : networks) {
      FUZZ_CHECK(network.SSID.find_first_not_of('\0') != std::string::npos);
      FUZZ_CHECK(seen.count(network.SSID) == 1);
    }
  }
  return 0;
}
