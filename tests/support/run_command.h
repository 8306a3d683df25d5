// Runs a shell command line, as the tests of the built command-line tools
// do: its standard output (and whatever the command line redirects into
// it) and its exit status.
#ifndef VANTRO_TESTS_SUPPORT_RUN_COMMAND_H_
#define VANTRO_TESTS_SUPPORT_RUN_COMMAND_H_

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vantro::testing {

struct CommandResult {
  int exit_code = -1;  // -1 when the command did not exit normally
  std::string output;
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0) result.output.append(chunk, n);
  const int status = pclose(pipe);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace vantro::testing

#endif  // VANTRO_TESTS_SUPPORT_RUN_COMMAND_H_
