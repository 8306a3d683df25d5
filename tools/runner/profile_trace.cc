/*
 * Converts timed invokes and their QNN profile events into a Chrome trace JSON document, and into
 * summary figures per event. ChromeTraceJson writes one complete slice per invoke and nests its
 * events inside it through AddEvents, which lays each level end to end within its parent's range.
 * SummarizeEvents instead collects the raw values of each event and sub-event across all invokes,
 * keyed by name path and unit.
 */
#include "tools/runner/profile_trace.h"

#include <algorithm>
#include <map>
#include <utility>

#include "absl/strings/str_cat.h"
#include "nlohmann/json.hpp"

namespace vantro::runner {
namespace {

// All slices share one process id and one thread id, so the viewer draws them on a single host
// track and nests them by time.
constexpr int kProcessId = 1;
constexpr int kHostThreadId = 1;

// Adds the events of one level inside [start, end), end to end; returns
// nothing, children follow their parent.
void AddEvents(const std::vector<ProfileEvent>& events, double start, double end,
               const std::string& category, nlohmann::json& trace) {
  // Only events in "us" take up time, so each event begins where the previous timed one ended. For
  // example, with start 100 and end 150, events of 30 us and 40 us give 100 to 130 for the first.
  // The second would end at 170, so it is cut to 20 and marked clipped, and a third would get 0.
  double at = start;
  for (const ProfileEvent& event : events) {
    nlohmann::json slice = {{"name", event.name}, {"cat", category}, {"ph", "X"},
                            {"pid", kProcessId},  {"tid", kHostThreadId}};
    nlohmann::json args = {{"value", event.value}, {"unit", event.unit}};
    double duration = 0;
    if (event.unit == "us") {
      duration = static_cast<double>(event.value);
      if (at + duration > end) {
        duration = std::max(0.0, end - at);
        args["clipped"] = true;
      }
    } else if (!event.unit.empty()) {
      // Events in any other unit get zero duration and carry their value under the unit's name. An
      // empty unit adds nothing.
      args[event.unit] = event.value;
    }
    slice["ts"] = at;
    slice["dur"] = duration;
    slice["args"] = std::move(args);
    trace.push_back(std::move(slice));
    // Children are placed inside their parent's range, so a parent with zero duration clips every
    // timed child to zero.
    AddEvents(event.sub_events, at, at + duration, "qnn sub-event", trace);
    at += duration;
  }
}

}  // namespace

std::string ChromeTraceJson(const std::vector<InvokeSpan>& invokes,
                            const std::string& process_name) {
  nlohmann::json trace = nlohmann::json::array();
  // Metadata events (ph "M") give the viewer names for the process and the thread.
  trace.push_back({{"name", "process_name"}, {"ph", "M"}, {"pid", kProcessId},
                   {"tid", kHostThreadId}, {"args", {{"name", process_name}}}});
  trace.push_back({{"name", "thread_name"}, {"ph", "M"}, {"pid", kProcessId},
                   {"tid", kHostThreadId}, {"args", {{"name", "host: invoke"}}}});
  for (size_t i = 0; i < invokes.size(); ++i) {
    const InvokeSpan& span = invokes[i];
    trace.push_back({{"name", absl::StrCat("invoke ", i + 1)},
                     {"cat", "invoke"},
                     {"ph", "X"},
                     {"pid", kProcessId},
                     {"tid", kHostThreadId},
                     {"ts", span.start_us},
                     {"dur", span.duration_us},
                     {"args", {{"iteration", i + 1}, {"qnn_events", span.events.size()}}}});
    AddEvents(span.events, span.start_us, span.start_us + span.duration_us, "qnn event", trace);
  }
  // displayTimeUnit changes only how the viewer shows times; ts and dur stay in microseconds.
  nlohmann::json document = {{"traceEvents", std::move(trace)}, {"displayTimeUnit", "ms"}};
  // Event names come from QNN and need not be UTF-8: replace, never throw.
  return document.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::vector<EventFigures> SummarizeEvents(const std::vector<InvokeSpan>& invokes) {
  // Keys are kept in first-seen order, so the figures come out in the order events first appear
  // rather than in the map's sorted order.
  std::vector<std::pair<std::string, std::string>> order;  // path, unit
  std::map<std::pair<std::string, std::string>, std::vector<double>> values;
  auto add = [&](const std::string& path, const ProfileEvent& event) {
    const auto key = std::make_pair(path, event.unit);
    auto [it, inserted] = values.try_emplace(key);
    if (inserted) order.push_back(key);
    it->second.push_back(static_cast<double>(event.value));
  };
  for (const InvokeSpan& span : invokes) {
    for (const ProfileEvent& event : span.events) {
      add(event.name, event);
      // Only one level of sub-events is summarised, under "parent/child" paths; deeper sub-events
      // are not counted. The same path in two units gives two separate rows.
      for (const ProfileEvent& sub : event.sub_events) add(event.name + "/" + sub.name, sub);
    }
  }
  std::vector<EventFigures> figures;
  for (const auto& key : order) {
    figures.push_back({key.first, key.second, Summarize(values.at(key))});
  }
  return figures;
}

}  // namespace vantro::runner
