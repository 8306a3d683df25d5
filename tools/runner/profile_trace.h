// The runner's profiling trace: the timed invokes as the host timed them,
// each with the QNN events the plug-in reported for it, as a Chrome
// trace-event file (JSON that Perfetto and chrome://tracing open), and the
// events' figures across invokes for the JSON summary.
#ifndef VANTRO_TOOLS_RUNNER_PROFILE_TRACE_H_
#define VANTRO_TOOLS_RUNNER_PROFILE_TRACE_H_

#include <string>
#include <vector>

#include "tools/runner/latency.h"
#include "tools/runner/profiling_text.h"

namespace vantro::runner {

// One timed invoke: when it started (microseconds from the first timed
// invoke) and how long `invoke` took, as the host measured it, and the
// events of the plug-in's statistics printed during it (none when
// profiling is off).
struct InvokeSpan {
  double start_us = 0;
  double duration_us = 0;
  ProfileBlock events;
};

// The trace document. Every invoke is a complete event ("ph":"X") on the
// host's thread; its QNN events are complete events inside it, children
// inside their parent, laid end to end in printed order from the parent's
// start. An event in microseconds lasts its value (cut at its parent's
// end, with "clipped" in its arguments, where the host's span is
// shorter); an event in cycles, bytes or counts has no duration and
// carries its value as an argument named by its unit. Process and thread
// are named by metadata events.
std::string ChromeTraceJson(const std::vector<InvokeSpan>& invokes,
                            const std::string& process_name);

// One event's values across invokes: `path` is the event's name, or
// "parent/child" for a sub-event.
struct EventFigures {
  std::string path;
  std::string unit;
  LatencySummary values;  // min, median, max, ... of the values as printed
};

// The figures of every event that occurs in the spans, in order of first
// appearance.
std::vector<EventFigures> SummarizeEvents(const std::vector<InvokeSpan>& invokes);

}  // namespace vantro::runner

#endif  // VANTRO_TOOLS_RUNNER_PROFILE_TRACE_H_
