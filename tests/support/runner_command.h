// Starting the built runner from a test: through the build's launcher, with
// the built plug-in. Only tests wired to the runner include it (they are
// given VANTRO_RUNNER_PATH).
#ifndef VANTRO_TESTS_SUPPORT_RUNNER_COMMAND_H_
#define VANTRO_TESTS_SUPPORT_RUNNER_COMMAND_H_

#include <string>

#include "absl/strings/str_cat.h"
#include "tests/support/program_launch_support.h"
#include "tests/support/run_command.h"

namespace vantro::testing {

// Runs the built runner's `command` ("" for the run itself, or "doctor")
// with the built plug-in and `arguments`, after `environment` (shell
// assignments, each ending in a space, or empty); standard error joins the
// output unless `quiet`.
inline CommandResult RunBuiltRunner(const std::string& environment, const std::string& command,
                                    const std::string& arguments, bool quiet) {
  return RunCommand(absl::StrCat(environment, ShellCommandFor(VANTRO_RUNNER_PATH),
                                 command.empty() ? "" : " ", command, " --plugin '",
                                 VANTRO_PLUGIN_PATH, "' ", arguments,
                                 quiet ? " 2>/dev/null" : " 2>&1"));
}

}  // namespace vantro::testing

#endif  // VANTRO_TESTS_SUPPORT_RUNNER_COMMAND_H_
