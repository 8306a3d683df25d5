/*
 * Sets up the QNN DSP backend. Init creates a log handle and a backend handle, which carries a
 * signed process-domain config when one is chosen. When a performance mode is set, it starts DSP
 * performance voting, and only then commits the handles. SetPerformanceMode and the up and down
 * votes all go through the one perf_control_, which NewPerfControl creates on first need.
 * GetGraphConfigs supplies the per-graph encoding choice.
 */
#include "vendors/qualcomm/backends/dsp_backend.h"

#include <cstring>
#include <utility>

#include "DSP/QnnDspBackend.h"
#include "DSP/QnnDspGraph.h"
#include "DSP/QnnDspProperty.h"
#include "vendors/qualcomm/backends/dsp_perf_control.h"
#include "vendors/qualcomm/backends/qnn_log.h"

namespace qnn {

// One signed-PD backend record, at a stable address the backend config
// points at.
struct DspBackend::PdRecord {
  QnnDspBackend_CustomConfig_t config;
};

DspBackend::DspBackend(const qnn::QnnApi* api, VotingThread::Clock::duration down_vote_delay)
    : QnnBackend(api), down_vote_delay_(down_vote_delay) {}

DspBackend::~DspBackend() {
  // The performance controller is dropped before the signed-PD records that the backend config
  // points at are cleared.
  perf_control_.Reset();
  pd_records_.clear();
}

std::unique_ptr<DspPerfControl> DspBackend::NewPerfControl() const {
  return std::make_unique<DspPerfControl>(api(), /*device_id=*/0, down_vote_delay_);
}

bool DspBackend::Init(const Options& options, std::optional<SocInfo> soc_info) {
  const uint32_t log_level = static_cast<uint32_t>(options.GetLogLevel());
  LogHandleT log = CreateLogHandle(log_level);
  // A null log handle is only a failure when logging was asked for; level 0 goes on without a log.
  if (!log && log_level != 0) {
    QnnLog(kQnnLogError, "ERROR: [Qnn] Failed to create log handle.");
    return false;
  }

  // configs is either empty or {&config, nullptr}, so for a signed PD the size passed is 2,
  // terminator included.
  std::vector<const QnnBackend_Config_t*> configs = BuildPdConfigs(options.GetDspPdSession());
  BackendHandleT backend = CreateBackendHandle(log.get(), configs.data(), configs.size());
  if (!backend) {
    QnnLog(kQnnLogError, "ERROR: [Qnn] Failed to create backend handle.");
    return false;
  }

  // SoC info is applied only once a backend handle exists.
  if (soc_info.has_value()) SetSocInfo(*soc_info);

  const uint32_t mode = static_cast<uint32_t>(options.GetDspPerformanceMode());
  // Mode 0 starts no performance control, and the later votes then only warn.
  if (mode != 0) {
    DspPerfControl* control = perf_control_.GetOrCreate([this] { return NewPerfControl(); });
    // No DSP mode is refused: only a missing infrastructure or id fails.
    if (control->Start(mode, options.GetDspPerfCtrlMode() == PerfCtrlMode::kManual) !=
        PerfStart::kStarted) {
      QnnLog(kQnnLogError, "ERROR: [Qnn] Failed to initialize DSP performance Control.");
      // Reverse order of creation: the controller's id before the backend.
      perf_control_.Reset();
      return false;
    }
  }

  // The handles are committed only after every step succeeds; on an earlier return they stay in
  // the locals.
  CommitHandles(std::move(log), std::move(backend), DeviceHandleT());
  return true;
}

// kSigned always gives signed. kAdaptive gives unsigned only when the capability query exists and
// returns 0. Every other session gives unsigned and an empty config list.
std::vector<const QnnBackend_Config_t*> DspBackend::BuildPdConfigs(PdSession session) {
  bool signed_pd = false;
  if (session == PdSession::kSigned) {
    signed_pd = true;
  } else if (session == PdSession::kAdaptive) {
    // Without the query QNN cannot tell, and the signed domain is the safe
    // choice.
    signed_pd = api()->propertyHasCapability == nullptr ||
                api()->propertyHasCapability(QNN_PROPERTY_CUSTOM_DSP_UNSIGNED_PD_SUPPORT) != 0;
    QnnLog(kQnnLogInfo, "INFO: [Qnn] DSP adaptive PD selected %s PD.",
           signed_pd ? "signed" : "unsigned");
  }
  if (!signed_pd) return {};

  QnnDspBackend_CustomConfig_t& record = pd_records_.emplace_back().config;
  // The record is zeroed so that every field besides option and the flag is zero.
  std::memset(&record, 0, sizeof(record));
  record.option = QNN_DSP_BACKEND_CONFIG_OPTION_USE_SIGNED_PROCESS_DOMAIN;
  record.useSignedProcessDomain = true;
  QnnBackend_Config_t& config = AddBackendConfig();
  config.option = QNN_BACKEND_CONFIG_OPTION_CUSTOM;
  config.customConfig = &record;
  return {&config, nullptr};
}

bool DspBackend::SetPerformanceMode(const Options& options) {
  // Uses the same lazy factory as Init, so a mode set after Init can create the controller then.
  return DspPerfControl::SetPerformanceMode(
      perf_control_, [this] { return NewPerfControl(); },
      static_cast<uint32_t>(options.GetDspPerformanceMode()),
      options.GetDspPerfCtrlMode() == PerfCtrlMode::kManual,
      "ERROR: [Qnn] Failed to set DSP performance mode in SetPerformanceMode");
}

void DspBackend::ScheduleUpVote() {
  // perf_control_.get() may be null when no mode was started; the warning text is for that case.
  DspPerfControl::VoteThrough(
      perf_control_.get(), &DspPerfControl::ScheduleUpVote,
      "WARNING: [Qnn] ScheduleUpVote called but DSP performance control is not initialized.");
}

void DspBackend::ScheduleDownVote() {
  DspPerfControl::VoteThrough(
      perf_control_.get(), &DspPerfControl::ScheduleDownVote,
      "WARNING: [Qnn] ScheduleDownVote called but DSP performance control is not initialized.");
}

GraphConfigs DspBackend::GetGraphConfigs(const Options& options, absl::string_view /*graph_name*/) {
  GraphConfigs configs;
  // Three words: option, encoding, and a zero the encoding leaves unused.
  QnnDspGraph_CustomConfig_t record;
  std::memset(&record, 0, sizeof(record));
  record.option = QNN_DSP_GRAPH_CONFIG_OPTION_ENCODING;
  // Any encoding other than kDynamic maps to static.
  record.encoding = options.GetDspEncoding() == DspEncoding::kDynamic
                        ? QNN_DSP_GRAPH_ENCODING_DYNAMIC
                        : QNN_DSP_GRAPH_ENCODING_STATIC;
  configs.AddCustomEntry(configs.AddRecord(record));
  return configs;
}

}  // namespace qnn
