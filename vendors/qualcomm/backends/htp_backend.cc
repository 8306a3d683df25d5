/*
 * Sets up and runs the HTP backend. Init creates the log, backend and device handles in turn. The
 * device is built from configs for an optional chosen device and an optional signed process
 * domain. When a performance mode other than Default is asked for, Init then starts an HTP
 * performance controller before committing the handles, and any failed step unwinds what was made
 * through one rollback lambda. The vote and SetPerformanceMode methods forward to that controller,
 * which exists only once a non-Default mode was asked for. GetGraphConfigs turns the options into
 * HTP custom graph records plus a graph priority.
 */
#include "vendors/qualcomm/backends/htp_backend.h"

#include <cstring>
#include <string>
#include <utility>

#include "HTP/QnnHtpDevice.h"
#include "HTP/QnnHtpGraph.h"
#include "HTP/QnnHtpProperty.h"
#include "vendors/qualcomm/backends/htp_perf_control.h"
#include "vendors/qualcomm/backends/qnn_log.h"

namespace qnn {
namespace {

// QNN's initial value of an HTP graph custom record: option and first value
// word "undefined", the rest zero.
QnnHtpGraph_CustomConfig_t InitialGraphRecord() {
  // Zeroing first means that any word no option writes below is zero, not indeterminate.
  QnnHtpGraph_CustomConfig_t record;
  std::memset(&record, 0, sizeof(record));
  record.option = QNN_HTP_GRAPH_CONFIG_OPTION_UNKNOWN;
  record.optimizationOption.type = QNN_HTP_GRAPH_OPTIMIZATION_TYPE_UNKNOWN;
  return record;
}

// `member` is the record's bool for `option`; a bool replaces only the
// first byte of the value word.
QnnHtpGraph_CustomConfig_t BoolGraphRecord(QnnHtpGraph_ConfigOption_t option,
                                           bool QnnHtpGraph_CustomConfig_t::*member, bool value) {
  // Built on the initial record, so the rest of the value word stays zero.
  QnnHtpGraph_CustomConfig_t record = InitialGraphRecord();
  record.option = option;
  record.*member = value;
  return record;
}

QnnHtpGraph_CustomConfig_t OptimizationRecord(QnnHtpGraph_OptimizationType_t type, float value) {
  // The type picks what `value` sets: a level for the finalize flag, or 1.0 to switch on DLBC or
  // DLBC weights.
  QnnHtpGraph_CustomConfig_t record = InitialGraphRecord();
  record.option = QNN_HTP_GRAPH_CONFIG_OPTION_OPTIMIZATION;
  record.optimizationOption.type = type;
  record.optimizationOption.floatValue = value;
  return record;
}

QnnHtpGraph_CustomConfig_t FinalizeRecord(const char* name, int32_t value) {
  // The key is kept as the pointer, not a copy, so `name` must outlive the record; both callers
  // pass string literals.
  QnnHtpGraph_CustomConfig_t record = InitialGraphRecord();
  record.option = QNN_HTP_GRAPH_CONFIG_OPTION_FINALIZE_CONFIG;
  record.finalizeConfig.key = name;
  record.finalizeConfig.value.dataType = QNN_DATATYPE_INT_32;
  record.finalizeConfig.value.int32Value = value;
  return record;
}

float FinalizeOptimizationLevel(OptimizationLevel level) {
  // O3 gives 3 and Prepare gives 1; every other level falls to 2.
  switch (level) {
    case OptimizationLevel::kHtpOptimizeForInferenceO3: return 3.0f;
    case OptimizationLevel::kHtpOptimizeForPrepare: return 1.0f;
    default: return 2.0f;
  }
}

Qnn_Priority_t QnnPriority(GraphPriority priority) {
  // Default and Normal both give QNN's normal priority; a value outside the enum gives the
  // undefined priority.
  switch (priority) {
    case GraphPriority::kDefault: return QNN_PRIORITY_NORMAL;
    case GraphPriority::kLow: return QNN_PRIORITY_LOW;
    case GraphPriority::kNormal: return QNN_PRIORITY_NORMAL;
    case GraphPriority::kNormalHigh: return QNN_PRIORITY_NORMAL_HIGH;
    case GraphPriority::kHigh: return QNN_PRIORITY_HIGH;
    default: return QNN_PRIORITY_UNDEFINED;
  }
}

}  // namespace

// One signed-PD device record, at a stable address the device config
// points at.
struct HtpBackend::PdRecord {
  QnnHtpDevice_CustomConfig_t config;
};

HtpBackend::HtpBackend(const qnn::QnnApi* api, VotingThread::Clock::duration down_vote_delay)
    : QnnBackend(api), down_vote_delay_(down_vote_delay) {}

HtpBackend::~HtpBackend() {
  // The order is explicit rather than left to member destruction. The controller goes first, so
  // its final down vote and power-config id destruction happen before the signed-PD records and
  // the kept platform info are released.
  perf_control_.Reset();
  pd_records_.clear();
  platform_info_.Reset();
}

std::unique_ptr<HtpBackend::HtpPerfControl> HtpBackend::NewPerfControl(uint32_t device_id) const {
  return std::make_unique<HtpPerfControl>(api(), device_id, down_vote_delay_);
}

bool HtpBackend::Init(const Options& options, std::optional<SocInfo> soc_info) {
  // The handles stay local until every step has succeeded and are handed over only by
  // CommitHandles at the end; until then `fail` releases them.
  LogHandleT log;
  BackendHandleT backend;
  DeviceHandleT device;
  // Everything made so far goes in reverse order of creation: the
  // controller's id and final vote while the device still exists, then the
  // device, the kept platform info, the backend and the logger.
  auto fail = [&] {
    perf_control_.Reset();
    device.Reset();
    platform_info_.Reset();
    backend.Reset();
    log.Reset();
    return false;
  };

  const uint32_t log_level = static_cast<uint32_t>(options.GetLogLevel());
  log = CreateLogHandle(log_level);
  // A missing logger is an error only when logging was asked for: with level 0, a null log is
  // passed on to the backend and the device.
  if (!log && log_level != 0) {
    QnnLog(kQnnLogError, "ERROR: [Qnn] Failed to create log handle.");
    return fail();
  }

  // No backend configs are passed.
  backend = CreateBackendHandle(log.get(), nullptr, 0);
  if (!backend) {
    QnnLog(kQnnLogError, "ERROR: [Qnn] Failed to create backend handle.");
    return fail();
  }

  if (soc_info.has_value()) {
    QnnLog(kQnnLogInfo, "INFO: [Qnn] Using provided SoC info. SoC name: %s.",
           std::string(soc_info->soc_name).c_str());
    SetSocInfo(*soc_info);
  }

  // Stays empty when neither a device nor a signed domain is chosen; the device is then created
  // with no configs and a count of 0.
  std::vector<const QnnDevice_Config_t*> device_configs;
  if (!BuildDeviceConfigs(options, &device_configs)) return fail();

  // When configs exist, the count includes the trailing null that BuildDeviceConfigs appends.
  device = CreateDeviceHandle(log.get(), device_configs.data(), device_configs.size());
  if (!device) {
    QnnLog(kQnnLogError, "ERROR: [Qnn] Failed to create device handle.");
    return fail();
  }

  const uint32_t mode = static_cast<uint32_t>(options.GetHtpPerformanceMode());
  // Mode 0 (Default) makes no controller, so the vote methods then only log their warnings.
  if (mode != 0) {
    QnnLog(kQnnLogInfo, "INFO: [Qnn] Set HTP performance mode: %d", static_cast<int>(mode));
    HtpPerfControl* control =
        perf_control_.GetOrCreate([&] { return NewPerfControl(options.GetHtpDeviceId()); });
    // Under Manual, Start applies the mode's up list at once; under Auto, the votes come later
    // through the vote methods.
    const PerfStart started =
        control->Start(mode, options.GetHtpPerfCtrlMode() == PerfCtrlMode::kManual);
    // Either failed start aborts Init. `fail` resets the controller, whose destructor applies the
    // final down vote and destroys any id it got, before the device goes.
    if (started == PerfStart::kNoInfrastructure) {
      QnnLog(kQnnLogError,
             "ERROR: [Qnn] Failed to initialize HTP performance Control, using default "
             "performance mode.");
      return fail();
    }
    // For HTP, the set-up list refuses only modes outside 1 to 9.
    if (started == PerfStart::kRefused) {
      QnnLog(kQnnLogError, "ERROR: [Qnn] Failed to initialize HTP RPC polling.");
      return fail();
    }
  }

  CommitHandles(std::move(log), std::move(backend), std::move(device));
  return true;
}

bool HtpBackend::BuildDeviceConfigs(const Options& options,
                                    std::vector<const QnnDevice_Config_t*>* configs) {
  // Device id 0 chooses no device; any other id must be found in the platform info, or the build
  // fails. Example: id 2 with a signed session gives [platform info, signed PD, null]; id 0 with
  // no session gives an empty list.
  const uint32_t device_id = options.GetHtpDeviceId();
  if (device_id != 0 && !SelectDevice(device_id, configs)) return false;

  switch (options.GetHtpPdSession()) {
    case PdSession::kSigned:
      AddSignedPdConfig(device_id, configs);
      break;
    case PdSession::kAdaptive: {
      // Without the query QNN cannot tell, and the signed domain is the safe
      // choice.
      const bool signed_pd =
          api()->propertyHasCapability == nullptr ||
          api()->propertyHasCapability(QNN_PROPERTY_CUSTOM_HTP_UNSIGNED_PD_SUPPORT) != 0;
      QnnLog(kQnnLogInfo, "INFO: [Qnn] HTP adaptive PD selected %s PD.",
             signed_pd ? "signed" : "unsigned");
      if (signed_pd) AddSignedPdConfig(device_id, configs);
      break;
    }
    // Any other session adds no record.
    default:
      break;
  }

  // The list is null-terminated only when it is non-empty, so an empty list reaches device
  // creation with a count of 0.
  if (!configs->empty()) configs->push_back(nullptr);
  return true;
}

bool HtpBackend::SelectDevice(uint32_t device_id, std::vector<const QnnDevice_Config_t*>* configs) {
  const QnnDevice_PlatformInfo_t* raw_info = nullptr;
  // A failed call is logged with its code; a success that returns no info is also treated as
  // failure below.
  const Qnn_ErrorHandle_t result = api()->deviceGetPlatformInfo(nullptr, &raw_info);
  if (result != QNN_SUCCESS) {
    QnnLog(kQnnLogError, "ERROR: [Qnn] failed to get device platform info, %d",
           static_cast<int>(result));
  }
  if (result != QNN_SUCCESS || raw_info == nullptr) {
    QnnLog(kQnnLogError, "ERROR: [Qnn] Cannot select HTP device_id=%u without platform info.",
           device_id);
    return false;
  }
  const qnn::QnnApi* api = this->api();
  // From here, the handle frees the info on every return except success, where it moves into
  // platform_info_ because `found` points into it.
  PlatformInfoHandle info(raw_info, [api](const QnnDevice_PlatformInfo_t* to_free) {
    return api->deviceFreePlatformInfo(nullptr, to_free);
  });

  const QnnDevice_PlatformInfoV1_t& devices = raw_info->v1;
  // A non-zero count with no array is refused rather than read.
  if (devices.hwDevices == nullptr) {
    QnnLog(kQnnLogError,
           "ERROR: [Qnn] HTP platform info reports %u devices but has no device array.",
           devices.numHwDevices);
    return false;
  }
  const QnnDevice_HardwareDeviceInfo_t* found = nullptr;
  // The first device with a matching id wins.
  for (uint32_t i = 0; i < devices.numHwDevices; ++i) {
    if (devices.hwDevices[i].v1.deviceId == device_id) {
      found = &devices.hwDevices[i];
      break;
    }
  }
  if (found == nullptr) {
    QnnLog(kQnnLogError, "ERROR: [Qnn] HTP device_id=%u was not found among %u devices.", device_id,
           devices.numHwDevices);
    return false;
  }

  QnnLog(kQnnLogInfo, "INFO: [Qnn] Using HTP device_id=%u.", device_id);
  platform_info_ = std::move(info);  // kept while the device exists
  // The selection lists only the found device, pointing into the kept info instead of copying it.
  QnnDevice_PlatformInfo_t& selection = AddPlatformInfo();
  selection.v1.numHwDevices = 1;
  // QNN only reads the selection; its type has no const.
  selection.v1.hwDevices = const_cast<QnnDevice_HardwareDeviceInfo_t*>(found);
  QnnDevice_Config_t& config = AddDeviceConfig();
  config.option = QNN_DEVICE_CONFIG_OPTION_PLATFORM_INFO;
  config.hardwareInfo = &selection;
  configs->push_back(&config);
  return true;
}

void HtpBackend::AddSignedPdConfig(uint32_t device_id,
                                   std::vector<const QnnDevice_Config_t*>* configs) {
  QnnHtpDevice_CustomConfig_t& record = pd_records_.emplace_back().config;
  // Zeroed so that fields not set below are zero; with no device chosen, the device id written is
  // 0.
  std::memset(&record, 0, sizeof(record));
  record.option = QNN_HTP_DEVICE_CONFIG_OPTION_SIGNEDPD;
  record.useSignedProcessDomain.deviceId = device_id;
  record.useSignedProcessDomain.useSignedProcessDomain = true;
  QnnDevice_Config_t& config = AddDeviceConfig();
  config.option = QNN_DEVICE_CONFIG_OPTION_CUSTOM;
  config.customConfig = &record;
  configs->push_back(&config);
}

// Mode 0 with no controller yet returns true and does nothing. Any other mode first creates the
// controller if needed, then changes the mode.
bool HtpBackend::SetPerformanceMode(const Options& options) {
  return HtpPerfControl::SetPerformanceMode(
      perf_control_, [&] { return NewPerfControl(options.GetHtpDeviceId()); },
      static_cast<uint32_t>(options.GetHtpPerformanceMode()),
      options.GetHtpPerfCtrlMode() == PerfCtrlMode::kManual,
      "ERROR: [Qnn] Failed to set HTP performance mode in SetPerformanceMode");
}

void HtpBackend::UpVote() {
  // Applies the up list on this thread, ahead of votes still scheduled; with no controller, only
  // the warning is logged.
  HtpPerfControl::VoteThrough(
      perf_control_.get(), &HtpPerfControl::ApplyUpList,
      "WARNING: [Qnn] UpVote called but HTP performance control is not initialized.");
}

void HtpBackend::ScheduleUpVote() {
  // Queued, not applied here: the voting thread applies the up vote without delay.
  HtpPerfControl::VoteThrough(
      perf_control_.get(), &HtpPerfControl::ScheduleUpVote,
      "WARNING: [Qnn] ScheduleUpVote called but HTP performance control is not initialized.");
}

void HtpBackend::ScheduleDownVote() {
  // The voting thread delays this down vote only when the stored mode is 1 or 2.
  HtpPerfControl::VoteThrough(
      perf_control_.get(), &HtpPerfControl::ScheduleDownVote,
      "WARNING: [Qnn] ScheduleDownVote called but HTP performance control is not initialized.");
}

GraphConfigs HtpBackend::GetGraphConfigs(const Options& options, absl::string_view /*graph_name*/) {
  // The graph name is unused, so every graph gets the same configs. The optimization level, VTCM
  // size and the two HMX and ReLU switches are always added. P point, tile size, HVX threads and
  // DLBC are added only when set, and the priority always comes last as a plain graph config.
  GraphConfigs configs;
  // Each record is registered with `configs`, then listed as a custom entry.
  auto add = [&configs](const QnnHtpGraph_CustomConfig_t& record) {
    configs.AddCustomEntry(configs.AddRecord(record));
  };

  add(OptimizationRecord(QNN_HTP_GRAPH_OPTIMIZATION_TYPE_FINALIZE_OPTIMIZATION_FLAG,
                         FinalizeOptimizationLevel(options.GetOptimizationLevel())));

  QnnHtpGraph_CustomConfig_t vtcm = InitialGraphRecord();
  vtcm.option = QNN_HTP_GRAPH_CONFIG_OPTION_VTCM_SIZE;
  vtcm.vtcmSizeInMB = options.GetVtcmSize();
  add(vtcm);

  // The options say whether to use a feature and the records say whether to turn it off, so the
  // value is negated: GetUseFoldReLU true writes false.
  add(BoolGraphRecord(QNN_HTP_GRAPH_CONFIG_OPTION_FOLD_RELU_ACTIVATION_INTO_CONV_OFF,
                      &QnnHtpGraph_CustomConfig_t::foldReluActivationIntoConvOff,
                      !options.GetUseFoldReLU()));
  add(BoolGraphRecord(QNN_HTP_GRAPH_CONFIG_OPTION_SHORT_DEPTH_CONV_ON_HMX_OFF,
                      &QnnHtpGraph_CustomConfig_t::shortDepthConvOnHmxOff,
                      !options.GetUseConvHMX()));

  const int32_t p_point = options.GetHtpPPoint();
  // A value of 0 adds nothing silently; only a negative value is warned about. Example: 2 adds the
  // finalize key P with value 2.
  if (p_point > 0) {
    add(FinalizeRecord("P", p_point));
  } else if (p_point < 0) {
    QnnLog(kQnnLogWarning,
           "WARNING: [Qnn] Invalid P point (%d): negative values not supported, skipping P point "
           "config.",
           p_point);
  }

  const int32_t tile_size = options.GetHtpWeightSharingChannelTileSize();
  // Same rule as the P point: a positive value adds a record, 0 skips, a negative value warns.
  if (tile_size > 0) {
    add(FinalizeRecord("weight_sharing_channel_tile_size", tile_size));
  } else if (tile_size < 0) {
    QnnLog(kQnnLogWarning,
           "WARNING: [Qnn] Invalid weight sharing channel tile size (%d): negative values not "
           "supported, skipping weight sharing channel tile size config.",
           tile_size);
  }

  // A thread count of 0 adds no record.
  if (options.GetNumHvxThreads() != 0) {
    QnnHtpGraph_CustomConfig_t hvx = InitialGraphRecord();
    hvx.option = QNN_HTP_GRAPH_CONFIG_OPTION_NUM_HVX_THREADS;
    hvx.numHvxThreads = options.GetNumHvxThreads();
    add(hvx);
  }
  if (options.GetHtpDlbc()) {
    add(OptimizationRecord(QNN_HTP_GRAPH_OPTIMIZATION_TYPE_ENABLE_DLBC, 1.0f));
  }
  if (options.GetHtpDlbcWeights()) {
    add(OptimizationRecord(QNN_HTP_GRAPH_OPTIMIZATION_TYPE_ENABLE_DLBC_WEIGHTS, 1.0f));
  }

  // A plain QNN graph config, not an HTP custom record. It is added even for the default priority,
  // which maps to normal.
  QnnGraph_Config_t priority{};
  priority.option = QNN_GRAPH_CONFIG_OPTION_PRIORITY;
  priority.priority = QnnPriority(options.GetGraphPriority());
  configs.AddEntry(priority);
  return configs;
}

}  // namespace qnn
