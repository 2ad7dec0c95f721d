// Both templates' pages rendered with any network names and messages: no byte of the data
// ever reaches the page as markup. The page is rendered twice, once with the data as it
// came and once with every markup character in the data replaced; both renderings must
// hold exactly the same markup characters.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "pages/page.h"
#include "templates/embedded_tree.h"
#include "templates/page_loading.h"
#include "web/page_data.h"

using namespace airlatch;

namespace {

// Characters that open or close markup or an attribute value; data may only ever show up
// escaped, as entities, where these would be.
constexpr std::string_view kMarkup = "<>\"'";

std::string defused(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return kMarkup.find(c) != std::string_view::npos; },
      'x');
  return text;
}

std::array<size_t, kMarkup.size()> markupCounts(const std::string& page) {
  std::array<size_t, kMarkup.size()> counts{};
  for (size_t i = 0; i < kMarkup.size(); ++i)
    counts[i] = std::count(page.begin(), page.end(), kMarkup[i]);
  return counts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto templates = [] {
    std::vector<pages::PageSet> sets;
    for (const char* name : {"default", "lumenboard"}) {
      auto loaded = loadPages(EmbeddedTree::compiledIn(), name);
      if (!loaded.isOk()) std::abort();
      sets.push_back(std::move(loaded.value()));
    }
    return sets;
  }();

  FuzzedDataProvider input(data, size);
  PageData raw;
  size_t count = input.ConsumeIntegralInRange<size_t>(0, 4);
  for (size_t i = 0; i < count; ++i) {
    raw.Networks.push_back({input.ConsumeRandomLengthString(40), input.ConsumeRandomLengthString(8),
                            input.ConsumeRandomLengthString(12)});
  }
  raw.Message = input.ConsumeRandomLengthString(80);
  raw.MessageType = input.PickValueInArray({"success", "error", "info", ""});
  raw.CurrentSSID = input.ConsumeRandomLengthString(40);
  raw.Version = "1.0.30";
  if (raw.Message.empty()) raw.MessageType.clear();

  PageData safe = raw;
  for (auto& network : safe.Networks) {
    network.SSID = defused(network.SSID);
    network.Signal = defused(network.Signal);
    network.Security = defused(network.Security);
  }
  safe.Message = defused(safe.Message);
  safe.CurrentSSID = defused(safe.CurrentSSID);

  for (const auto& set : templates) {
    for (const auto& [name, page] : set) {
      std::string withRaw, withSafe;
      bool rawOk = page.render(toPageValue(raw), withRaw).isOk();
      bool safeOk = page.render(toPageValue(safe), withSafe).isOk();
      FUZZ_CHECK(rawOk == safeOk);
      FUZZ_CHECK(markupCounts(withRaw) == markupCounts(withSafe));
    }
  }
  return 0;
}
