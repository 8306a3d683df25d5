// Reads the plug-in's profiling statistics back out of its log text.
//
// With profiling on, the plug-in logs one block per invoke at INFO:
//
//   INFO: [vantro_dispatch_invocation_context:NNN] 
//   Execute Stats:
//   ----------------
//       EXECUTE: 41 us
//           fully_connected: 1200 cycles
//       ACCEL_MEMORY: 4096 bytes
//
// An event line is four spaces, the event's identifier, ": ", its value in
// decimal, one space and the unit ("us", "bytes", "cycles", "count", or
// nothing for a unit QNN did not name). A line indented by eight spaces is
// a sub-event of the event line above it. The block ends at the first line
// that is neither (the logger's empty line after it, or any other text).
#ifndef VANTRO_TOOLS_RUNNER_PROFILING_TEXT_H_
#define VANTRO_TOOLS_RUNNER_PROFILING_TEXT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"

namespace vantro::runner {

// One event as the plug-in printed it.
struct ProfileEvent {
  std::string name;
  uint64_t value = 0;
  std::string unit;  // "us", "bytes", "cycles", "count" or empty
  std::vector<ProfileEvent> sub_events;
};

// The events of one "Execute Stats:" block, in printed order.
using ProfileBlock = std::vector<ProfileEvent>;

struct ParsedProfiling {
  std::vector<ProfileBlock> blocks;  // in the order they appear
  // Lines inside a block that are indented like events but do not read as
  // one (or a sub-event with no event above it); each is left out.
  std::vector<std::string> malformed_lines;
};

// Every block in `log`, which may hold any other text around them.
ParsedProfiling ParseProfilingText(absl::string_view log);

}  // namespace vantro::runner

#endif  // VANTRO_TOOLS_RUNNER_PROFILING_TEXT_H_
