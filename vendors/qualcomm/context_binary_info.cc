/*
 * Reads a QNN context binary's info record into owned data. Query creates a system context, asks
 * QNN for the binary's info record, and passes it to FromRecord. FromRecord picks the build id,
 * context tensors and graphs from the record's version layout. It then parses the build id into an
 * SDK version and, when a current SDK is given, compares the two: a newer binary is rejected and
 * an older one only warned about. Finally it copies the tensors and builds one GraphInfo per
 * graph. Create and ReadWithoutSdkCheck differ only in that check, while CreateFromRecord always
 * checks against the version it is given.
 */
#include "vendors/qualcomm/context_binary_info.h"

#include <optional>
#include <utility>

#include "absl/strings/str_format.h"
#include "absl/strings/string_view.h"
#include "cc/vantro_logging.h"
#include "vendors/qualcomm/build_id.h"

namespace vantro::qualcomm {
namespace {

// The build-id rule of the QNN manager, as this file's version type.
std::optional<ContextBinarySdkVersion> ParseBuildId(const char* build_id) {
  const std::optional<BuildIdVersion> v = ParseBuildIdVersion(build_id);
  if (!v) return std::nullopt;
  return ContextBinarySdkVersion{v->major, v->minor, v->patch};
}

// -1, 0 or 1 as `a` is older than, equal to or newer than `b`, major first.
int Compare(const ContextBinarySdkVersion& a, const ContextBinarySdkVersion& b) {
  // Fields are compared from major to patch and the first difference decides. For example, 2.10.0
  // against 2.9.5 differs at minor (10 > 9), so the result is 1 and patch is never looked at.
  if (a.major != b.major) return a.major < b.major ? -1 : 1;
  if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
  if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
  return 0;
}

// One wrapper per record, in order. A null array is read as empty rather
// than followed.
std::vector<qnn::TensorWrapper> WrapTensors(uint32_t count, const Qnn_Tensor_t* tensors) {
  std::vector<qnn::TensorWrapper> list;
  // A null array with a non-zero count gives an empty list, not `count` wrappers.
  if (tensors == nullptr) return list;
  list.reserve(count);
  for (uint32_t i = 0; i < count; ++i) list.emplace_back(tensors[i]);
  return list;
}

// The fields the binary-info versions keep in different places.
struct BinaryInfoFields {
  const char* build_id;
  uint32_t num_context_tensors;
  const Qnn_Tensor_t* context_tensors;
  uint32_t num_graphs;
  const QnnSystemContext_GraphInfo_t* graphs;
};

// An unknown version gives nullopt, which FromRecord turns into an unsupported-version error.
std::optional<BinaryInfoFields> FieldsOf(const QnnSystemContext_BinaryInfo_t& info) {
  switch (qnn::QnnWord(info.version)) {
    case QNN_SYSTEM_CONTEXT_BINARY_INFO_VERSION_1:
    case QNN_SYSTEM_CONTEXT_BINARY_INFO_VERSION_2: {
      // Version 2 only appends to version 1's fields.
      const QnnSystemContext_BinaryInfoV1_t& v1 = info.contextBinaryInfoV1;
      return BinaryInfoFields{v1.buildId, v1.numContextTensors, v1.contextTensors, v1.numGraphs,
                              v1.graphs};
    }
    case QNN_SYSTEM_CONTEXT_BINARY_INFO_VERSION_3: {
      const QnnSystemContext_BinaryInfoV3_t& v3 = info.contextBinaryInfoV3;
      return BinaryInfoFields{v3.buildId, v3.numContextTensors, v3.contextTensors, v3.numGraphs,
                              v3.graphs};
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// Only graph info versions 1 to 3 are accepted, and all three are read through graphInfoV1.
Expected<GraphInfo> GraphInfo::Create(const QnnSystemContext_GraphInfo_t& info) {
  const uint32_t version = qnn::QnnWord(info.version);
  if (version != QNN_SYSTEM_CONTEXT_GRAPH_INFO_VERSION_1 &&
      version != QNN_SYSTEM_CONTEXT_GRAPH_INFO_VERSION_2 &&
      version != QNN_SYSTEM_CONTEXT_GRAPH_INFO_VERSION_3) {
    return Error(Status::RuntimeFailure, "Unsupported graph info version.");
  }
  // Versions 1 to 3 keep name, inputs and outputs in the same places.
  const QnnSystemContext_GraphInfoV1_t& record = info.graphInfoV1;
  GraphInfo graph;
  // A null name leaves the name empty, and the log then prints an empty name.
  if (record.graphName != nullptr) graph.name_ = record.graphName;
  VANTRO_LOG_INFO("Found qnn graph: %s", graph.name_.c_str());
  graph.inputs_ = WrapTensors(record.numGraphInputs, record.graphInputs);
  graph.outputs_ = WrapTensors(record.numGraphOutputs, record.graphOutputs);
  return graph;
}

SdkCompatibilityResult CheckSdkCompatibility(const ContextBinarySdkVersion& binary,
                                             const QnnSdkVersion& current) {
  // The current SDK's fields are cast to int32_t so both sides compare as the same type.
  const ContextBinarySdkVersion sdk{static_cast<int32_t>(current.major),
                                    static_cast<int32_t>(current.minor),
                                    static_cast<int32_t>(current.patch)};
  // For example, binary 2.20.0 against SDK 2.19.3 gives order 1, so the result is kNewer and its
  // update message.
  const int order = Compare(binary, sdk);
  if (order > 0) {
    return {SdkCompatibility::kNewer,
            absl::StrFormat("Context binary (%d.%d.%d) is newer than the current SDK (%d.%d.%d). "
                            "Please update your SDK.",
                            binary.major, binary.minor, binary.patch, sdk.major, sdk.minor,
                            sdk.patch)};
  }
  if (order < 0) {
    return {SdkCompatibility::kOlder,
            absl::StrFormat("Context binary (%d.%d.%d) is older than the current SDK (%d.%d.%d). "
                            "Consider regenerating it for optimal performance and compatibility.",
                            binary.major, binary.minor, binary.patch, sdk.major, sdk.minor,
                            sdk.patch)};
  }
  return {SdkCompatibility::kMatches,
          absl::StrFormat("Context binary SDK version matches current SDK: %d.%d.%d", sdk.major,
                          sdk.minor, sdk.patch)};
}

Expected<ContextBinaryInfo> ContextBinaryInfo::Create(QnnManager& manager, const void* binary,
                                                      uint64_t size) {
  return Query(manager, binary, size, /*check_sdk=*/true);
}

Expected<ContextBinaryInfo> ContextBinaryInfo::ReadWithoutSdkCheck(QnnManager& manager,
                                                                   const void* binary,
                                                                   uint64_t size) {
  return Query(manager, binary, size, /*check_sdk=*/false);
}

Expected<ContextBinaryInfo> ContextBinaryInfo::Query(QnnManager& manager, const void* binary,
                                                     uint64_t size, bool check_sdk) {
  // Each query makes its own system context, and a failure to create one is returned unchanged.
  Expected<SystemContextHandle> system_context = manager.CreateSystemContext();
  if (!system_context.HasValue()) return system_context.GetError();
  const QnnSystemContext_BinaryInfo_t* info = nullptr;
  Qnn_ContextBinarySize_t info_size = 0;
  // QNN only reads the binary; the parameter's type has no const.
  const Qnn_ErrorHandle_t result = manager.SystemApi()->systemContextGetBinaryInfo(
      system_context.Value().get(), const_cast<void*>(binary), size, &info, &info_size);
  if (result != QNN_SUCCESS) {
    VANTRO_LOG_ERROR("Failed to get context binary info: %d", static_cast<int>(result));
    return Error(Status::RuntimeFailure, "Failed to get context binary info");
  }
  // The system context (and the record QNN keeps with it) goes when this
  // returns, after the record has been copied.
  return FromRecord(info, check_sdk ? std::optional<QnnSdkVersion>(manager.SdkVersion())
                                    : std::nullopt);
}

Expected<ContextBinaryInfo> ContextBinaryInfo::CreateFromRecord(
    const QnnSystemContext_BinaryInfo_t* info, const QnnSdkVersion& current) {
  return FromRecord(info, current);
}

Expected<ContextBinaryInfo> ContextBinaryInfo::FromRecord(
    const QnnSystemContext_BinaryInfo_t* info, const std::optional<QnnSdkVersion>& current) {
  if (info == nullptr) {
    VANTRO_LOG_ERROR("Null binary info");
    return Error(Status::RuntimeFailure, "Null binary info");
  }
  // Where the build id lies depends on the version: a record of another
  // version is not read any further.
  const std::optional<BinaryInfoFields> fields = FieldsOf(*info);
  if (!fields) return Error(Status::RuntimeFailure, "Unsupported context binary version.");

  // An unparsable build id fails the read even when no SDK check is asked for.
  const std::optional<ContextBinarySdkVersion> version = ParseBuildId(fields->build_id);
  if (!version) return Error(Status::RuntimeFailure, "Failed to parse build ID");
  // With no current SDK there is no comparison and no compatibility log line.
  if (current.has_value()) {
    const SdkCompatibilityResult verdict = CheckSdkCompatibility(*version, *current);
    switch (verdict.verdict) {
      case SdkCompatibility::kNewer:
        VANTRO_LOG_ERROR("%s", verdict.message.c_str());
        // Only a newer binary stops the read; an older or matching one continues to the copy
        // below.
        return Error(Status::RuntimeFailure,
                     "Context binary isn't compatible with the current SDK.");
      case SdkCompatibility::kOlder:
        VANTRO_LOG_WARNING("%s", verdict.message.c_str());
        break;
      case SdkCompatibility::kMatches:
        VANTRO_LOG_INFO("%s", verdict.message.c_str());
        break;
    }
  }

  ContextBinaryInfo result;
  result.build_id_ = fields->build_id;
  result.sdk_version_ = *version;
  result.context_tensors_ = WrapTensors(fields->num_context_tensors, fields->context_tensors);
  // A null graph array gives no graphs whatever num_graphs says.
  if (fields->graphs != nullptr) {
    result.graphs_.reserve(fields->num_graphs);
    for (uint32_t i = 0; i < fields->num_graphs; ++i) {
      Expected<GraphInfo> graph = GraphInfo::Create(fields->graphs[i]);
      // The first graph that fails fails the whole read, and the graphs already built are
      // discarded.
      if (!graph.HasValue()) return graph.GetError();
      result.graphs_.push_back(std::move(graph).Value());
    }
  }
  return result;
}

}  // namespace vantro::qualcomm
