/*
 * Routes formatted log messages to stderr through one process-wide standard logger, prefixing each
 * with a severity name and dropping those below a shared minimum. VantroGetCurrentLogger hands out
 * that logger. The C entry points reject null arguments and then forward to its Log,
 * GetMinSeverity or SetMinSeverity, all of which use the same g_min_severity. The vantro namespace
 * adds a query of the current minimum and a helper that cuts a source path down to its bare file
 * name.
 */
#include "cc/vantro_logging.h"

#include <cstdio>
#include <cstring>

namespace {

// Process-wide, shared by all standard loggers; a plain byte by design.
VantroLogSeverity g_min_severity = kVantroLogInfo;

const char* StandardLoggerName(VantroLogSeverity severity) {
  // Looked up as an unsigned byte: DEBUG (-1) falls outside the table.
  static const char* const kNames[] = {"VERBOSE", "INFO", "WARNING", "ERROR", "SILENT"};
  // Values 0 to 4 index the table directly; anything else, including a wrapped negative value,
  // gets the fallback text.
  const auto index = static_cast<unsigned char>(severity);
  return index < 5 ? kNames[index] : "<Unknown severity>";
}

}  // namespace

void VantroStandardLoggerT::Log(VantroLogSeverity severity, const char* format,
                                va_list args) {
  // Only messages strictly below the minimum are dropped, so a message at exactly the minimum is
  // printed.
  if (g_min_severity > severity) return;
  std::fprintf(stderr, "%s: ", StandardLoggerName(severity));
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
}

VantroLogSeverity VantroStandardLoggerT::GetMinSeverity() { return g_min_severity; }

void VantroStandardLoggerT::SetMinSeverity(VantroLogSeverity severity) {
  // Only the low 8 bits are kept, so for example 0x102 is stored as 0x02.
  g_min_severity = static_cast<VantroLogSeverity>(severity & 0xFF);
}

namespace {

// The standard logger's place. Never destroyed, so that logging works while
// the statics are destroyed; it owns no memory, so an unload of the module
// leaves nothing behind.
union StandardLoggerPlace {
  // The constexpr constructor lets the logger be constant-initialised, so it is ready before any
  // dynamic initialiser could ask for it.
  constexpr StandardLoggerPlace() : logger() {}
  ~StandardLoggerPlace() {}
  VantroStandardLoggerT logger;
};
StandardLoggerPlace g_standard_logger;

}  // namespace

VantroLoggerT* VantroGetCurrentLogger() { return &g_standard_logger.logger; }

VantroStatus VantroGetMinLoggerSeverity(VantroLoggerT* logger, VantroLogSeverity* severity) {
  if (logger == nullptr || severity == nullptr) return kVantroStatusInvalidArgument;
  *severity = logger->GetMinSeverity();
  return kVantroStatusOk;
}

VantroStatus VantroSetMinLoggerSeverity(VantroLoggerT* logger, VantroLogSeverity severity) {
  if (logger == nullptr) return kVantroStatusInvalidArgument;
  logger->SetMinSeverity(severity);
  return kVantroStatusOk;
}

VantroStatus VantroLoggerLog(VantroLoggerT* logger, VantroLogSeverity severity,
                             const char* format, ...) {
  if (logger == nullptr || format == nullptr) return kVantroStatusInvalidArgument;
  va_list args;
  // The va_list is started here, consumed once by Log's vfprintf, and must be ended before
  // returning.
  va_start(args, format);
  logger->Log(severity, format, args);
  va_end(args);
  return kVantroStatusOk;
}

namespace vantro {

VantroLogSeverity CurrentMinSeverity() {
  VantroLogSeverity severity;
  if (VantroGetMinLoggerSeverity(VantroGetCurrentLogger(), &severity) != kVantroStatusOk) {
    // Falls back to the most permissive named level if the query fails.
    return kVantroLogVerbose;
  }
  return severity;
}

const char* LogFileName(const char* path, char (&buffer)[64]) {
  const char* base = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  const char* dot = std::strrchr(base, '.');
  // Only the last dot counts, so "dir/a.tar.gz" gives "a.tar" and a name with no dot is kept
  // whole.
  size_t length = dot != nullptr ? static_cast<size_t>(dot - base) : std::strlen(base);
  // This cuts the name to 63 characters so the terminating NUL always fits; an empty path or one
  // ending in a separator yields "".
  if (length >= sizeof(buffer)) length = sizeof(buffer) - 1;
  std::memcpy(buffer, base, length);
  buffer[length] = '\0';
  return buffer;
}

}  // namespace vantro
