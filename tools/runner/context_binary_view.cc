/*
 * Renders a parsed context binary either as text lines or as a JSON object. Both public functions
 * walk the same data in the same order: build id and SDK version, the context tensors, then each
 * graph's inputs and outputs. Each tensor goes through TensorText or TensorJson. These share the
 * data-type and tensor-type name lookups and read quantisation parameters the same way, so the
 * text and JSON forms carry the same facts.
 */
#include "tools/runner/context_binary_view.h"

#include <map>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_split.h"
#include "vendors/qualcomm/qnn_interface.h"
#include "vendors/qualcomm/tensor_wrapper.h"

namespace vantro::runner {
namespace {

using qualcomm::ContextBinaryInfo;
using qualcomm::GraphInfo;

// Maps a data-type code to a short name. Codes not in the table print as hex padded to at least
// four digits, so 4660 would print as "0x1234".
std::string DataTypeName(uint32_t code) {
  static const std::map<uint32_t, const char*> kNames = {
      {QNN_DATATYPE_INT_8, "int8"},           {QNN_DATATYPE_INT_16, "int16"},
      {QNN_DATATYPE_INT_32, "int32"},         {QNN_DATATYPE_INT_64, "int64"},
      {QNN_DATATYPE_UINT_8, "uint8"},         {QNN_DATATYPE_UINT_16, "uint16"},
      {QNN_DATATYPE_UINT_32, "uint32"},       {QNN_DATATYPE_UINT_64, "uint64"},
      {QNN_DATATYPE_FLOAT_16, "float16"},     {QNN_DATATYPE_FLOAT_32, "float32"},
      {QNN_DATATYPE_FLOAT_64, "float64"},     {QNN_DATATYPE_SFIXED_POINT_8, "sfixed8"},
      {QNN_DATATYPE_SFIXED_POINT_16, "sfixed16"}, {QNN_DATATYPE_SFIXED_POINT_32, "sfixed32"},
      {QNN_DATATYPE_UFIXED_POINT_8, "ufixed8"},   {QNN_DATATYPE_UFIXED_POINT_16, "ufixed16"},
      {QNN_DATATYPE_UFIXED_POINT_32, "ufixed32"}, {QNN_DATATYPE_BOOL_8, "bool8"},
  };
  auto it = kNames.find(code);
  return it != kNames.end() ? it->second : absl::StrFormat("0x%04x", code);
}

// An unknown tensor type prints as its decimal code, so the line still shows what the record held.
std::string TensorTypeName(uint32_t type) {
  switch (type) {
    case QNN_TENSOR_TYPE_APP_WRITE: return "app_write";
    case QNN_TENSOR_TYPE_APP_READ: return "app_read";
    case QNN_TENSOR_TYPE_APP_READWRITE: return "app_readwrite";
    case QNN_TENSOR_TYPE_NATIVE: return "native";
    case QNN_TENSOR_TYPE_STATIC: return "static";
    default: return absl::StrFormat("%d", type);
  }
}

// ------------------------------------------------------------------ text

std::string QuantisationText(const qnn::QuantizeParamsWrapper& q) {
  // Each form starts with a space so it can be appended straight after the byte count: scale 0.5
  // and offset -128 give " scale=0.5 offset=-128". Parameters of neither encoding give the empty
  // string.
  if (const auto* p = q.Get<qnn::ScaleOffsetQuantizeParams>())
    return absl::StrFormat(" scale=%g offset=%d", p->scale, p->offset);
  if (const auto* p = q.Get<qnn::AxisScaleOffsetQuantizeParams>()) {
    // One "scale/offset" pair per entry, joined by commas, so two channels give e.g.
    // "0.5/0,0.25/0".
    std::vector<std::string> pairs;
    for (const Qnn_ScaleOffset_t& so : p->scale_offsets)
      pairs.push_back(absl::StrFormat("%g/%d", so.scale, so.offset));
    return absl::StrFormat(" axis=%d scale/offset=%s", p->axis, absl::StrJoin(pairs, ","));
  }
  return "";
}

std::string TensorText(const char* role, const qnn::TensorWrapper& t) {
  // Both record versions accepted below are read through the v1 view. Any other version gets a
  // one-line placeholder naming that version instead of the fields.
  const Qnn_TensorV1_t& r = t.tensor().v1;
  const uint32_t version = qnn::QnnWord(t.tensor().version);
  if (version != 1 && version != 2) {
    return absl::StrFormat("  %s (tensor record version %d)\n", role, version);
  }
  // Role and name are left-aligned in 6 and 16 columns so that short names line up. Longer names
  // push the rest of the line to the right.
  return absl::StrFormat("  %-6s %-16s id=%d %s %s [%s] %d bytes%s\n", role, t.name(), r.id,
                               TensorTypeName(qnn::QnnWord(r.type)),
                               DataTypeName(qnn::QnnWord(r.dataType)),
                               absl::StrJoin(t.dimensions(), ", "), t.ByteSize(),
                               QuantisationText(t.quantize_params()));
}

// ------------------------------------------------------------------ json

nlohmann::json TensorJson(const qnn::TensorWrapper& t) {
  nlohmann::json j;
  // record_version is set before the check, so an unrecognised version still yields an object that
  // says which version it was, with no other keys.
  const uint32_t version = qnn::QnnWord(t.tensor().version);
  j["record_version"] = version;
  if (version != 1 && version != 2) return j;
  const Qnn_TensorV1_t& r = t.tensor().v1;
  j["name"] = t.name();
  j["id"] = r.id;
  j["type"] = TensorTypeName(qnn::QnnWord(r.type));
  j["data_type"] = DataTypeName(qnn::QnnWord(r.dataType));
  // The raw code sits beside the name, so an unknown type stays exact instead of appearing only as
  // a hex string.
  j["data_type_code"] = qnn::QnnWord(r.dataType);
  j["shape"] = t.dimensions();
  j["bytes"] = t.ByteSize();
  const qnn::QuantizeParamsWrapper& q = t.quantize_params();
  if (const auto* p = q.Get<qnn::ScaleOffsetQuantizeParams>()) {
    j["quantization"] = {{"encoding", "scale_offset"}, {"scale", p->scale}, {"offset", p->offset}};
  } else if (const auto* p = q.Get<qnn::AxisScaleOffsetQuantizeParams>()) {
    nlohmann::json pairs = nlohmann::json::array();
    for (const Qnn_ScaleOffset_t& so : p->scale_offsets)
      pairs.push_back({{"scale", so.scale}, {"offset", so.offset}});
    j["quantization"] = {{"encoding", "axis_scale_offset"}, {"axis", p->axis},
                         {"scale_offsets", pairs}};
  } else {
    // An explicit null means every object of a known record version has a quantization key.
    j["quantization"] = nullptr;
  }
  return j;
}

nlohmann::json TensorsJson(const std::vector<qnn::TensorWrapper>& tensors) {
  nlohmann::json list = nlohmann::json::array();
  for (const qnn::TensorWrapper& t : tensors) list.push_back(TensorJson(t));
  return list;
}

}  // namespace

std::string ContextBinaryText(const ContextBinaryInfo& info, const std::string& indent) {
  const auto& v = info.sdk_version();
  std::string text = absl::StrFormat("build id: %s (SDK %d.%d.%d)\n", info.build_id(), v.major,
                                     v.minor, v.patch);
  absl::StrAppend(&text, "context tensors: ", info.context_tensors().size(), "\n");
  for (const qnn::TensorWrapper& t : info.context_tensors()) {
    absl::StrAppend(&text, TensorText("tensor", t));
  }
  absl::StrAppend(&text, "graphs: ", info.graphs().size(), "\n");
  for (const GraphInfo& g : info.graphs()) {
    absl::StrAppend(&text, "graph \"", g.name(), "\"\n");
    for (const qnn::TensorWrapper& t : g.inputs()) absl::StrAppend(&text, TensorText("input", t));
    for (const qnn::TensorWrapper& t : g.outputs()) absl::StrAppend(&text, TensorText("output", t));
  }
  // With an indent, the text is split on newlines and empty pieces are skipped. Each remaining
  // line is rebuilt as indent, line and newline, so the result still ends with a newline.
  if (indent.empty()) return text;
  std::string indented;
  for (absl::string_view line : absl::StrSplit(text, '\n', absl::SkipEmpty())) {
    absl::StrAppend(&indented, indent, line, "\n");
  }
  return indented;
}

// The default nlohmann::json object keeps its keys sorted, so the dumped key order is alphabetical
// rather than the order assigned here.
nlohmann::json ContextBinaryJson(const ContextBinaryInfo& info) {
  nlohmann::json j;
  j["build_id"] = info.build_id();
  j["sdk_version"] = {{"major", info.sdk_version().major},
                      {"minor", info.sdk_version().minor},
                      {"patch", info.sdk_version().patch}};
  j["context_tensors"] = TensorsJson(info.context_tensors());
  nlohmann::json graphs = nlohmann::json::array();
  for (const GraphInfo& g : info.graphs()) {
    graphs.push_back({{"name", g.name()},
                      {"inputs", TensorsJson(g.inputs())},
                      {"outputs", TensorsJson(g.outputs())}});
  }
  j["graphs"] = graphs;
  return j;
}

}  // namespace vantro::runner
