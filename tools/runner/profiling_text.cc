/*
 * Finds the plug-in's "Execute Stats:" blocks in free log text and turns each into a ProfileBlock.
 * ParseProfilingText walks the lines, dropping a trailing carriage return from each, and treats a
 * header line followed directly by the rule line as a block start. Each following indented line
 * goes through ParseEvent; eight-space lines attach to the last top-level event. Lines that do not
 * parse are kept in malformed_lines and left out of the block.
 */
#include "tools/runner/profiling_text.h"

#include <optional>

#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_split.h"

namespace vantro::runner {
namespace {

constexpr absl::string_view kHeader = "Execute Stats:";
constexpr absl::string_view kRule = "----------------";
constexpr absl::string_view kEventIndent = "    ";
constexpr absl::string_view kSubEventIndent = "        ";

bool IsKnownUnit(absl::string_view unit) {
  return unit.empty() || unit == "us" || unit == "bytes" || unit == "cycles" || unit == "count";
}

// "NAME: VALUE UNIT" after the indent. The identifier may itself hold ": ",
// so the value is found from the right.
std::optional<ProfileEvent> ParseEvent(absl::string_view text) {
  // Searching from the right lets the name hold ": ", e.g. "a: b: 12 us" gives name "a: b", value
  // 12, unit "us". A colon at 0 would leave an empty name, so it is rejected.
  const size_t colon = text.rfind(": ");
  if (colon == absl::string_view::npos || colon == 0) return std::nullopt;
  const absl::string_view rest = text.substr(colon + 2);
  const size_t space = rest.find(' ');
  // A unit-less event is printed as "41 " with a trailing space, so the space is still found and
  // the unit reads as empty; "41" with no space is rejected.
  if (space == absl::string_view::npos) return std::nullopt;
  const absl::string_view digits = rest.substr(0, space);
  const absl::string_view unit = rest.substr(space + 1);
  ProfileEvent event;
  // The digit check refuses signs and whitespace that SimpleAtoi would accept; SimpleAtoi still
  // fails on values too large for uint64_t.
  if (digits.empty() || digits.find_first_not_of("0123456789") != absl::string_view::npos ||
      !absl::SimpleAtoi(digits, &event.value) || !IsKnownUnit(unit)) {
    return std::nullopt;
  }
  event.name = std::string(text.substr(0, colon));
  event.unit = std::string(unit);
  return event;
}

}  // namespace

ParsedProfiling ParseProfilingText(absl::string_view log) {
  ParsedProfiling parsed;
  const std::vector<absl::string_view> lines = absl::StrSplit(log, '\n');
  for (size_t i = 0; i < lines.size(); ++i) {
    absl::string_view header = lines[i];
    absl::ConsumeSuffix(&header, "\r");
    if (header != kHeader || i + 1 >= lines.size()) continue;
    absl::string_view rule = lines[i + 1];
    absl::ConsumeSuffix(&rule, "\r");
    if (rule != kRule) continue;
    ProfileBlock block;
    size_t j = i + 2;
    for (; j < lines.size(); ++j) {
      absl::string_view line = lines[j];
      absl::ConsumeSuffix(&line, "\r");
      // The eight-space test comes first because a sub-event line also starts with the four-space
      // event indent.
      const bool sub = absl::StartsWith(line, kSubEventIndent);
      if (!sub && !absl::StartsWith(line, kEventIndent)) break;
      std::optional<ProfileEvent> event =
          ParseEvent(line.substr(sub ? kSubEventIndent.size() : kEventIndent.size()));
      // A sub-event with no event before it in this block has no parent to go under, so it is
      // recorded as malformed.
      if (!event.has_value() || (sub && block.empty())) {
        parsed.malformed_lines.emplace_back(line);
        continue;
      }
      if (sub) {
        block.back().sub_events.push_back(std::move(*event));
      } else {
        block.push_back(std::move(*event));
      }
    }
    parsed.blocks.push_back(std::move(block));
    // The outer ++i then resumes at the line that ended the block, which may itself start another
    // block.
    i = j - 1;
  }
  return parsed;
}

}  // namespace vantro::runner
