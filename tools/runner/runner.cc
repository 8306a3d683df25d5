/*
 * Runs one model through the plug-in once and reports what happened. Run composes the options
 * payload from the options file and QNN library directory, reads any expectations and the model,
 * and reads the graph's tensors with ModelReader before the plug-in is touched. The PluginSession
 * must then go through Initialize, OpenDevice, CreateInvocation and BindBuffers before inputs are
 * filled from files or a seed. Warm-up and timed invokes follow, with standard error tapped for
 * profiling blocks when a trace or JSON is asked for; outputs are then copied, the session torn
 * down, files written, expectations checked and the report printed. The exit code is kExitFailure
 * on any error, otherwise kExitOk or kExitMismatch from the expectation check.
 */
#include "tools/runner/runner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <system_error>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "cc/options/vantro_qualcomm_options.h"
#include "cc/vantro_expected.h"
#include "cc/vantro_logging.h"
#include "tools/runner/expectations.h"
#include "tools/runner/latency.h"
#include "tools/runner/model_metadata.h"
#include "tools/runner/plugin_session.h"
#include "tools/runner/profile_trace.h"
#include "tools/runner/profiling_text.h"
#include "tools/runner/qnn_sdk_libraries.h"
#include "tools/runner/run_report.h"
#include "tools/runner/stderr_tap.h"
#include "tools/runner/tensor_values.h"
#include "vendors/qualcomm/backends/qnn_log.h"
#include "vendors/qualcomm/backends/qnn_options.h"
#include "vendors/qualcomm/common.h"

namespace vantro::runner {
namespace {

// Returning the exit code lets every error path in Run end as a single "return Fail(...)".
int Fail(const std::string& message) {
  std::fprintf(stderr, "vantro_runner: %s\n", message.c_str());
  return kExitFailure;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Reading to the end sets eofbit, so only bad() is tested; false means the file could not be
  // opened or a read failed.
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

Expected<qnn::Options> OptionsOfPayload(const std::string& payload) {
  Expected<qualcomm::QualcommOptions> parsed = qualcomm::QualcommOptions::Create(payload.c_str());
  if (!parsed) {
    return Error(Status::InvalidArgument,
                 absl::StrCat("the options payload is not valid: ", parsed.GetError().message()));
  }
  qnn::Options options;
  (void)qualcomm::ApplyQualcommOptions(options, *parsed);
  // The graph's I/O memory is raw whatever the payload asked for.
  options.SetGraphIOTensorMemType(qnn::GraphIOTensorMemType::kRaw);
  return options;
}

namespace {

// Which file fills which input: "NAME=FILE" names its input, plain files
// go to the remaining inputs in order; inputs without a file are seeded.
Expected<std::vector<std::optional<std::string>>> AssignInputFiles(
    const std::vector<std::string>& arguments, const std::vector<TensorSpec>& inputs) {
  // files[i] belongs to inputs[i]; an entry left empty means that input is seeded.
  std::vector<std::optional<std::string>> files(inputs.size());
  std::vector<std::string> positional;
  for (const std::string& argument : arguments) {
    bool named = false;
    for (size_t i = 0; i < inputs.size(); ++i) {
      // Any argument that starts with an input's name and "=" counts as named, the first such
      // input in graph order winning, e.g. with inputs "x" and "y", "y=b.bin a.bin" gives y b.bin
      // and x a.bin.
      if (absl::StartsWith(argument, absl::StrCat(inputs[i].name, "="))) {
        if (files[i].has_value()) {
          return Error(Status::InvalidArgument,
                       absl::StrCat("input \"", inputs[i].name, "\" is given twice"));
        }
        files[i] = argument.substr(inputs[i].name.size() + 1);
        named = true;
        break;
      }
    }
    if (!named) positional.push_back(argument);
  }
  size_t next = 0;
  for (const std::string& file : positional) {
    while (next < files.size() && files[next].has_value()) ++next;
    if (next == files.size()) {
      return Error(
          Status::InvalidArgument,
          absl::StrCat("more input files than the graph has inputs (", inputs.size(), ")"));
    }
    files[next++] = file;
  }
  return files;
}

TensorReport ReportOf(const TensorSpec& spec, const BoundBuffer& bound) {
  TensorReport report;
  report.spec = spec;
  report.offered_buffer_types = bound.offered_types;
  report.buffer_type = bound.buffer_type;
  report.buffer_size = bound.size;
  return report;
}

// Writes each output that the host's buffer received to DIR/<name>.raw.
Expected<void> WriteOutputs(const std::string& dir, const std::vector<std::vector<uint8_t>>& bytes,
                            std::vector<TensorReport>& outputs) {
  std::error_code error;
  // An existing directory is not an error for create_directories.
  std::filesystem::create_directories(dir, error);
  if (error)
    return Error(Status::RuntimeFailure,
                 absl::StrCat("cannot create ", dir, ": ", error.message()));
  std::set<std::string> used;
  for (size_t i = 0; i < outputs.size(); ++i) {
    // Dump outputs are left out: the host's buffer never receives them.
    if (outputs[i].spec.is_dump_output) continue;
    std::string stem = SafeFileStem(outputs[i].spec.name);
    // A repeated stem gets the output's index appended, e.g. two outputs whose stem is "out" at
    // indexes 0 and 2 are written to out.raw and out_2.raw.
    if (!used.insert(stem).second) {
      stem = absl::StrCat(stem, "_", i);
      used.insert(stem);
    }
    const std::string path = (std::filesystem::path(dir) / (stem + ".raw")).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes[i].data()),
              static_cast<std::streamsize>(bytes[i].size()));
    // The stream's state covers both a failed open and a failed write.
    if (!out) return Error(Status::RuntimeFailure, absl::StrCat("cannot write ", path));
    outputs[i].source = path;
  }
  return {};
}

// The expectations check, with a clearer word for dump outputs, which the
// host's buffers never receive.
ExpectationResult Check(const std::vector<OutputExpectation>& expectations,
                        const std::vector<TensorReport>& outputs) {
  std::vector<OutputExpectation> checkable;
  std::vector<std::string> dump_mismatches;
  for (const OutputExpectation& expectation : expectations) {
    // An expectation names a dump output when any output has that name and is a dump output.
    const bool dump = std::any_of(outputs.begin(), outputs.end(), [&](const TensorReport& t) {
      return t.spec.is_dump_output && t.spec.name == expectation.name;
    });
    if (dump) {
      dump_mismatches.push_back(
          absl::StrCat(expectation.name,
                       ": a dump output; the plug-in writes it to its dump directory, not to "
                       "the host's buffer"));
    } else {
      checkable.push_back(expectation);
    }
  }
  std::vector<ActualOutput> actual;
  for (const TensorReport& t : outputs) {
    if (!t.spec.is_dump_output) actual.push_back({t.spec.name, t.values});
  }
  // Dump outputs are not passed to the checker at all; their explanations follow the checker's own
  // mismatches.
  ExpectationResult result = CheckExpectations(checkable, actual);
  result.mismatches.insert(result.mismatches.end(), dump_mismatches.begin(), dump_mismatches.end());
  return result;
}

}  // namespace

PayloadResult ComposePayload(const std::optional<std::string>& options_path,
                             const std::optional<std::string>& qnn_lib_dir) {
  PayloadResult result;
  if (options_path.has_value()) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(*options_path, &bytes)) {
      result.error = absl::StrCat("cannot read the options file ", *options_path);
      return result;
    }
    // The options file's bytes are taken as they are, with no parsing here.
    result.text.assign(bytes.begin(), bytes.end());
  }
  if (qnn_lib_dir.has_value()) {
    // The directory goes inside one quoted line of the payload, so a line break in it is refused.
    if (absl::StrContains(*qnn_lib_dir, "\n") || absl::StrContains(*qnn_lib_dir, "\r")) {
      result.error = "--qnn-lib-dir cannot hold a line break";
      return result;
    }
    // A newline is added when missing so the appended key starts its own line, e.g. "a = 1"
    // becomes "a = 1\nqnn_lib_dir = \"/x\"\n".
    if (!result.text.empty() && result.text.back() != '\n') result.text += '\n';
    absl::StrAppend(&result.text, "qnn_lib_dir = \"", *qnn_lib_dir, "\"\n");
  }
  result.ok = true;
  return result;
}

int Run(const RunnerOptions& options) {
  // The runner's own copy of the plug-in's code reads the model; its
  // informational lines would only repeat what the plug-in says itself.
  const VantroLogSeverity own_severity = static_cast<VantroLogSeverity>(
      std::max<int64_t>(kVantroLogWarning, options.log_severity.value_or(kVantroLogWarning)));
  VantroSetMinLoggerSeverity(VantroGetCurrentLogger(), own_severity);

  // Outlives the plug-in session below: the QNN libraries come from it.
  std::unique_ptr<QnnSdkLibraries> sdk_libraries;
  std::optional<std::string> qnn_lib_dir = options.qnn_lib_dir;
  // An SDK root replaces any --qnn-lib-dir with the directory QnnSdkLibraries provides.
  if (options.qnn_sdk_root.has_value()) {
    const std::string platform =
        options.qnn_sdk_platform.empty() ? DefaultQnnSdkPlatform() : options.qnn_sdk_platform;
    Expected<std::unique_ptr<QnnSdkLibraries>> created =
        QnnSdkLibraries::Create(*options.qnn_sdk_root, platform);
    if (!created) return Fail(created.GetError().message());
    sdk_libraries = std::move(created).Value();
    qnn_lib_dir = sdk_libraries->directory();
  }
  const PayloadResult payload = ComposePayload(options.options_path, qnn_lib_dir);
  if (!payload.ok) return Fail(payload.error);
  Expected<qnn::Options> qnn_options = OptionsOfPayload(payload.text);
  if (!qnn_options) return Fail(qnn_options.GetError().message());
  // The QNN log level is set only after the options parsed.
  qnn::SetQnnLogLevel(static_cast<uint32_t>(qnn::LogLevel::kWarn));

  std::vector<OutputExpectation> expectations;
  if (options.expect_path.has_value()) {
    std::vector<uint8_t> text;
    if (!ReadFile(*options.expect_path, &text)) {
      return Fail(absl::StrCat("cannot read the expectations file ", *options.expect_path));
    }
    Expected<std::vector<OutputExpectation>> parsed =
        ParseExpectations(std::string(text.begin(), text.end()));
    if (!parsed) return Fail(absl::StrCat(*options.expect_path, ": ", parsed.GetError().message()));
    expectations = std::move(parsed).Value();
  }

  std::vector<uint8_t> model;
  if (!ReadFile(options.model_path, &model)) {
    return Fail(absl::StrCat("cannot read the model ", options.model_path));
  }
  Expected<ModelReader> reader = ModelReader::Create(*qnn_options, options.shared_library_dir);
  if (!reader) return Fail(reader.GetError().message());
  // The graph is read by the runner's own reader before the plug-in is loaded, so the tensor specs
  // are known before buffers are bound.
  Expected<GraphSpec> graph = reader->Read(model, options.function);
  ClearPendingError();
  if (!graph) return Fail(absl::StrCat(options.model_path, ": ", graph.GetError().message()));
  Expected<std::vector<std::optional<std::string>>> input_files =
      AssignInputFiles(options.input_files, graph->inputs);
  if (!input_files) return Fail(input_files.GetError().message());

  RunReport report;
  report.plugin_path = options.plugin_path;
  report.model_path = options.model_path;
  report.model_size = model.size();
  report.graph = graph->name;
  report.warmup = options.warmup;
  report.iterations = options.iterations;
  report.expect_path = options.expect_path;

  // The session is declared after sdk_libraries, so it is destroyed first and the QNN libraries
  // outlive it.
  Expected<std::unique_ptr<PluginSession>> loaded = PluginSession::Load(options.plugin_path);
  if (!loaded) return Fail(loaded.GetError().message());
  PluginSession& session = **loaded;
  EnvironmentSettings environment{options.log_severity, options.shared_library_dir};
  // The plug-in gets the same payload text the runner parsed, so both see the same options.
  if (auto done = session.Initialize(payload.text, environment); !done) {
    return Fail(done.GetError().message());
  }
  report.vendor = session.VendorId();
  report.build_id = session.BuildId();
  if (auto done = session.OpenDevice(); !done) return Fail(done.GetError().message());
  if (auto done = session.CreateInvocation(model, options.function); !done) {
    return Fail(done.GetError().message());
  }
  if (auto done = session.BindBuffers(*graph); !done) return Fail(done.GetError().message());

  for (size_t i = 0; i < graph->inputs.size(); ++i) {
    const TensorSpec& spec = graph->inputs[i];
    // The session's bound buffers are taken to be in the graph's input order, index for index.
    TensorReport input = ReportOf(spec, session.inputs()[i]);
    absl::Span<uint8_t> bytes = session.InputBytes(i);
    // A span of another size means the host cannot write this buffer type, so the run stops before
    // any invoke.
    if (bytes.size() != input.buffer_size) {
      return Fail(absl::StrCat("input \"", spec.name, "\": buffer type ", input.buffer_type,
                               " cannot be filled by this host"));
    }
    if (const std::optional<std::string>& file = (*input_files)[i]; file.has_value()) {
      std::vector<uint8_t> contents;
      if (!ReadFile(*file, &contents))
        return Fail(absl::StrCat("cannot read the input file ", *file));
      if (contents.size() != bytes.size()) {
        return Fail(absl::StrCat("input \"", spec.name, "\" takes ", bytes.size(), " bytes; ",
                                 *file, " holds ", contents.size()));
      }
      std::copy(contents.begin(), contents.end(), bytes.begin());
      input.source = *file;
    } else {
      // The input's index goes with the seed, so inputs of the same shape get different contents.
      const std::vector<uint8_t> contents = GenerateContents(spec, bytes.size(), options.seed, i);
      std::copy(contents.begin(), contents.end(), bytes.begin());
      input.source = absl::StrCat("seed ", options.seed);
    }
    // Values are decoded from the buffer after filling, so they show what the plug-in actually
    // receives.
    input.values = DecodeValues(spec, bytes);
    report.inputs.push_back(std::move(input));
  }

  // The plug-in's log is read during the invokes for its profiling
  // statistics, and still reaches the standard error stream.
  std::unique_ptr<StderrTap> tap;
  // A tap is needed for a trace; for JSON alone a tap that fails to open is tolerated and the
  // profiling events stay empty.
  if (options.profile_trace_path.has_value() || options.json) {
    Expected<std::unique_ptr<StderrTap>> opened = StderrTap::Open();
    if (opened) {
      tap = std::move(opened).Value();
    } else if (options.profile_trace_path.has_value()) {
      return Fail(absl::StrCat("--profile-trace: ", opened.GetError().message()));
    }
  }
  std::vector<double> samples;
  std::vector<InvokeSpan> spans;
  samples.reserve(static_cast<size_t>(options.iterations));
  std::chrono::steady_clock::time_point first_start;
  // Warm-up invokes come first and are cut from the log like timed ones, but are not timed.
  for (int i = 0; i < options.warmup + options.iterations; ++i) {
    const auto start = std::chrono::steady_clock::now();
    Expected<void> invoked = session.Invoke();
    const auto end = std::chrono::steady_clock::now();
    // The log is cut after every invoke, warm-ups included, so each span holds only its own
    // invoke's lines and none leak into the next.
    const std::string log = tap != nullptr ? tap->Cut() : std::string();
    // The invoke number counts from 1 and includes the warm-ups.
    if (!invoked) return Fail(absl::StrCat(invoked.GetError().message(), " (invoke ", i + 1, ")"));
    if (i < options.warmup) continue;
    // Spans are measured from the first timed invoke's start, so the first span starts at 0.
    if (i == options.warmup) first_start = start;
    const double duration = std::chrono::duration<double, std::micro>(end - start).count();
    samples.push_back(duration);
    InvokeSpan span;
    span.start_us = std::chrono::duration<double, std::micro>(start - first_start).count();
    span.duration_us = duration;
    // Several blocks printed during one invoke are joined into that invoke's event list in printed
    // order.
    for (ProfileBlock& block : ParseProfilingText(log).blocks) {
      span.events.insert(span.events.end(), block.begin(), block.end());
    }
    spans.push_back(std::move(span));
  }
  // The tap is closed here, before the trace and the report are written.
  tap.reset();
  report.profile_events = SummarizeEvents(spans);
  if (options.profile_trace_path.has_value()) {
    std::ofstream out(*options.profile_trace_path, std::ios::binary | std::ios::trunc);
    out << ChromeTraceJson(spans, absl::StrCat("vantro_runner ", options.model_path));
    // The stream's state after writing covers a failed open and a failed write alike.
    if (!out) return Fail(absl::StrCat("cannot write the trace ", *options.profile_trace_path));
    report.profile_trace_path = options.profile_trace_path;
  }
  // Only the timed invokes' durations go into the latency summary.
  report.latency = Summarize(samples);

  std::vector<std::vector<uint8_t>> output_bytes;
  for (size_t i = 0; i < graph->outputs.size(); ++i) {
    const TensorSpec& spec = graph->outputs[i];
    TensorReport output = ReportOf(spec, session.outputs()[i]);
    absl::Span<const uint8_t> bytes = session.OutputBytes(i);
    // Output bytes are copied while the session is still up, and these copies are what
    // WriteOutputs writes after TearDown.
    output_bytes.emplace_back(bytes.begin(), bytes.end());
    // Dump outputs are left undecoded since their host buffer is not written by the plug-in.
    if (!spec.is_dump_output) output.values = DecodeValues(spec, bytes);
    report.outputs.push_back(std::move(output));
  }
  session.TearDown();

  if (options.output_dir.has_value()) {
    if (auto done = WriteOutputs(*options.output_dir, output_bytes, report.outputs); !done) {
      return Fail(done.GetError().message());
    }
  }
  // Expectations are checked against the decoded values of the non-dump outputs.
  if (options.expect_path.has_value()) report.expect = Check(expectations, report.outputs);

  const std::string text =
      options.json ? ReportJson(report, options.preview) : ReportText(report, options.preview);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  // A run that got this far exits with kExitMismatch only when the expectation check did not pass.
  return report.expect.passed() ? kExitOk : kExitMismatch;
}

}  // namespace vantro::runner
