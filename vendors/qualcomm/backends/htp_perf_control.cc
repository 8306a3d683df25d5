/*
 * Fills in the HTP parts of the shared performance controller. Tables give each mode an up vote
 * (modes 1 to 9) and a down vote (modes 0 to 9), each written as one DCVS v3 record with bus and
 * core set alike. WriteVoteRecords and WriteDefaultDownRecords turn a table row into a record for
 * the controller's power-config id. PrepareSetupList builds the RPC list and refuses modes outside
 * 1 to 9. The infrastructure calls go through the HTP perf infrastructure, which
 * CheckInfrastructure requires first. The tables are indexed by mode, so their row order must
 * follow the mode numbers.
 */
#include "vendors/qualcomm/backends/htp_perf_control.h"

#include <cstring>

#include "HTP/QnnHtpDevice.h"
#include "vendors/qualcomm/backends/perf_control_impl.h"
#include "vendors/qualcomm/backends/qnn_log.h"

namespace qnn {
namespace {

constexpr QnnHtpPerfInfrastructure_PowerMode_t kAdjustUpDown =
    QNN_HTP_PERF_INFRASTRUCTURE_POWERMODE_ADJUST_UP_DOWN;
constexpr QnnHtpPerfInfrastructure_PowerMode_t kPowerSaver =
    QNN_HTP_PERF_INFRASTRUCTURE_POWERMODE_POWER_SAVER_MODE;
constexpr QnnHtpPerfInfrastructure_PowerMode_t kPerformance =
    QNN_HTP_PERF_INFRASTRUCTURE_POWERMODE_PERFORMANCE_MODE;

constexpr QnnHtpPerfInfrastructure_VoltageCorner_t kCornerDisable = DCVS_VOLTAGE_CORNER_DISABLE;
constexpr QnnHtpPerfInfrastructure_VoltageCorner_t kCornerMin =
    DCVS_VOLTAGE_VCORNER_MIN_VOLTAGE_CORNER;
constexpr QnnHtpPerfInfrastructure_VoltageCorner_t kSvs2 = DCVS_VOLTAGE_VCORNER_SVS2;
constexpr QnnHtpPerfInfrastructure_VoltageCorner_t kSvs = DCVS_VOLTAGE_VCORNER_SVS;
constexpr QnnHtpPerfInfrastructure_VoltageCorner_t kSvsPlus = DCVS_VOLTAGE_VCORNER_SVS_PLUS;
constexpr QnnHtpPerfInfrastructure_VoltageCorner_t kNom = DCVS_VOLTAGE_VCORNER_NOM;
constexpr QnnHtpPerfInfrastructure_VoltageCorner_t kNomPlus = DCVS_VOLTAGE_VCORNER_NOM_PLUS;
constexpr QnnHtpPerfInfrastructure_VoltageCorner_t kTurbo = DCVS_VOLTAGE_VCORNER_TURBO;
constexpr QnnHtpPerfInfrastructure_VoltageCorner_t kCornerMax =
    DCVS_VOLTAGE_VCORNER_MAX_VOLTAGE_CORNER;

// One up vote: every "set" flag is on except sleep disable; bus and core
// share one corner value for minimum, target and maximum.
struct UpRow {
  // 0 (DCVS off) for modes 1 to 3, 1 for modes 4 to 9.
  uint32_t dcvs_enable;
  QnnHtpPerfInfrastructure_PowerMode_t power_mode;
  // 40 for Burst, 100 for modes 1 and 3, 1000 for the rest.
  uint32_t sleep_latency;
  // Written as minimum, target and maximum alike; mode 9 writes the disable corner.
  QnnHtpPerfInfrastructure_VoltageCorner_t corner;
};

// Indexed by HtpPerformanceMode 1 to 9.
constexpr UpRow kUpRows[] = {
    {0, kAdjustUpDown, 100, kTurbo},          // 1 SustainedHighPerformance
    {0, kAdjustUpDown, 40, kCornerMax},       // 2 Burst
    {0, kAdjustUpDown, 100, kTurbo},          // 3 HighPerformance
    {1, kPerformance, 1000, kSvs},            // 4 PowerSaver
    {1, kPerformance, 1000, kSvs2},           // 5 LowPowerSaver
    {1, kPerformance, 1000, kSvsPlus},        // 6 HighPowerSaver
    {1, kPerformance, 1000, kNom},            // 7 LowBalanced
    {1, kPerformance, 1000, kNomPlus},        // 8 Balanced
    {1, kPerformance, 1000, kCornerDisable},  // 9 ExtremePowerSaver
};

// One down vote: DCVS on, the longest sleep latency, bus and core corners
// alike.
struct DownRow {
  // Power saver in Default and in modes 4 to 7 and 9; adjust up/down in modes 1 to 3 and 8.
  QnnHtpPerfInfrastructure_PowerMode_t power_mode;
  // Unlike the up rows, the corners can differ: modes 1 to 3, 7 and 8 range from SVS2 up to SVS.
  QnnHtpPerfInfrastructure_VoltageCorner_t corner_min;
  QnnHtpPerfInfrastructure_VoltageCorner_t corner_target;
  QnnHtpPerfInfrastructure_VoltageCorner_t corner_max;
};

// Indexed by HtpPerformanceMode 0 to 9.
constexpr DownRow kDownRows[] = {
    {kPowerSaver, kNom, kNom, kNom},                                // 0 Default
    {kAdjustUpDown, kSvs2, kSvs, kSvs},                             // 1 SustainedHighPerformance
    {kAdjustUpDown, kSvs2, kSvs, kSvs},                             // 2 Burst
    {kAdjustUpDown, kSvs2, kSvs, kSvs},                             // 3 HighPerformance
    {kPowerSaver, kCornerMin, kCornerMin, kCornerMin},              // 4 PowerSaver
    {kPowerSaver, kCornerMin, kCornerMin, kCornerMin},              // 5 LowPowerSaver
    {kPowerSaver, kCornerMin, kCornerMin, kCornerMin},              // 6 HighPowerSaver
    {kPowerSaver, kSvs2, kSvs, kSvs},                               // 7 LowBalanced
    {kAdjustUpDown, kSvs2, kSvs, kSvs},                             // 8 Balanced
    {kPowerSaver, kCornerDisable, kCornerDisable, kCornerDisable},  // 9 ExtremePowerSaver
};

// Every down vote uses this latency, whatever the mode.
constexpr uint32_t kDownSleepLatency = 65535;
// Used only in the set-up list of modes 1 to 3.
constexpr uint32_t kRpcPollingTime = QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIG_MAX_RPC_POLLING_TIME;

// A vote record that asks for nothing (every "set" flag off) until a mode
// writes it, so an early vote never carries indeterminate words.
QnnHtpPerfInfrastructure_PowerConfig_t EmptyVoteRecord() {
  QnnHtpPerfInfrastructure_PowerConfig_t record;
  // Zeroing clears every set flag and the context id; only the option is then set.
  std::memset(&record, 0, sizeof(record));
  record.option = QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_V3;
  return record;
}

QnnHtpPerfInfrastructure_PowerConfig_t InitialRpcRecord() {
  // Slots that PrepareSetupList does not fill keep this unknown option and a zero value.
  QnnHtpPerfInfrastructure_PowerConfig_t record;
  std::memset(&record, 0, sizeof(record));
  record.option = QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_UNKNOWN;
  return record;
}

// Fills `record` as one DCVS v3 vote for `context_id`: bus and core get the
// same corners.
void WriteDcvsV3Record(QnnHtpPerfInfrastructure_PowerConfig_t& record, uint32_t context_id,
                       uint32_t dcvs_enable, QnnHtpPerfInfrastructure_PowerMode_t power_mode,
                       uint32_t sleep_latency, QnnHtpPerfInfrastructure_VoltageCorner_t corner_min,
                       QnnHtpPerfInfrastructure_VoltageCorner_t corner_target,
                       QnnHtpPerfInfrastructure_VoltageCorner_t corner_max) {
  // Each field set here is rewritten on every call, so none of them keeps a previous mode's value.
  QnnHtpPerfInfrastructure_DcvsV3_t& dcvs = record.dcvsV3Config;
  record.option = QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_V3;
  dcvs.contextId = context_id;
  dcvs.setDcvsEnable = 1;
  dcvs.dcvsEnable = dcvs_enable;
  dcvs.powerMode = power_mode;
  dcvs.setSleepLatency = 1;
  dcvs.sleepLatency = sleep_latency;
  // Sleep disable is the one setting not voted: both its flag and its value are 0.
  dcvs.setSleepDisable = 0;
  dcvs.sleepDisable = 0;
  dcvs.setBusParams = 1;
  dcvs.busVoltageCornerMin = corner_min;
  dcvs.busVoltageCornerTarget = corner_target;
  dcvs.busVoltageCornerMax = corner_max;
  dcvs.setCoreParams = 1;
  dcvs.coreVoltageCornerMin = corner_min;
  dcvs.coreVoltageCornerTarget = corner_target;
  dcvs.coreVoltageCornerMax = corner_max;
}

// The down record of `mode` (0 to 9).
void WriteDownRecord(QnnHtpPerfInfrastructure_PowerConfig_t& record, uint32_t id, uint32_t mode) {
  // `mode` is not checked here: WriteVoteRecords passes only 0 to 9, and the default writer passes
  // 0.
  const DownRow& row = kDownRows[mode];
  WriteDcvsV3Record(record, id, /*dcvs_enable=*/1, row.power_mode, kDownSleepLatency,
                    row.corner_min, row.corner_target, row.corner_max);
}

}  // namespace

using Traits = HtpPerfTraits;

template <>
const char* const Traits::kName = "HTP";
template <>
const char* const Traits::kRefusedInModeChange =
    "ERROR: [Qnn] Failed to set RPC polling in SetPerfModeAndApplyIfManual.";

template <>
void Traits::InitialRecords(VoteRecords& up, VoteRecords& down) {
  // One empty record per list, since each vote list holds one record.
  up = {EmptyVoteRecord()};
  down = {EmptyVoteRecord()};
}

template <>
bool Traits::CheckInfrastructure(QnnDevice_Infrastructure_t infrastructure) {
  // Only the perf infrastructure type is accepted; any other type is logged and rejected.
  const uint32_t type = QnnWord(infrastructure->infraType);
  if (type == QNN_HTP_DEVICE_INFRASTRUCTURE_TYPE_PERF) return true;
  QnnLog(kQnnLogError, "ERROR: [Qnn] HTP infra type = %d, which is not perf infra type.",
         static_cast<int>(type));
  return false;
}

template <>
Qnn_ErrorHandle_t Traits::CreatePowerConfigId(QnnDevice_Infrastructure_t infrastructure,
                                              uint32_t device_id, uint32_t* id) {
  // The id is tied to the options' device id (0 when none was chosen) and always to core 0.
  return infrastructure->perfInfra.createPowerConfigId(device_id, /*core_id=*/0, id);
}

template <>
void Traits::DestroyPowerConfigId(QnnDevice_Infrastructure_t infrastructure, uint32_t id) {
  infrastructure->perfInfra.destroyPowerConfigId(id);
}

template <>
void Traits::SetPowerConfig(QnnDevice_Infrastructure_t infrastructure, uint32_t id,
                            const Record** list) {
  infrastructure->perfInfra.setPowerConfig(id, list);
}

template <>
void Traits::WriteVoteRecords(uint32_t mode, uint32_t id, VoteRecords& up, VoteRecords& down) {
  // The up and down checks differ. Mode 0 (Default) has no up row, so the up record is left as it
  // was and an error is logged, while the down record gets Default's row. Example: mode 5 writes
  // up row 4 (DCVS on, performance mode, latency 1000, SVS2) and down row 5 (power saver, minimum
  // corner); mode 10 leaves both records and logs twice.
  if (mode < 1 || mode > 9) {
    QnnLog(kQnnLogError,
           "ERROR: [Qnn] Invalid performance profile %d to set power configs during upvote.",
           static_cast<int>(mode));
  } else {
    const UpRow& row = kUpRows[mode - 1];
    WriteDcvsV3Record(up[0], id, row.dcvs_enable, row.power_mode, row.sleep_latency, row.corner,
                      row.corner, row.corner);
  }
  if (mode > 9) {
    QnnLog(kQnnLogError,
           "ERROR: [Qnn] Invalid performance profile %d to set power configs during downvote.",
           static_cast<int>(mode));
  } else {
    WriteDownRecord(down[0], id, mode);
  }
}

template <>
void Traits::WriteDefaultDownRecords(uint32_t id, VoteRecords& down) {
  // Default's row, used as the fall-back down vote.
  WriteDownRecord(down[0], id, /*mode=*/0);
}

template <>
bool Traits::PrepareSetupList(uint32_t mode, SetupRecords& records, size_t* count) {
  // Both slots are reset first, so a longer list from an earlier mode leaves no record behind.
  // Example: mode 2 gives count 2 (polling time, then control latency 0); mode 6 gives count 1
  // (control latency 0).
  records = {InitialRpcRecord(), InitialRpcRecord()};
  if (mode >= 1 && mode <= 3) {
    // The fast modes poll instead of sleeping between RPC calls.
    records[0].option = QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_RPC_POLLING_TIME;
    records[0].rpcPollingTimeConfig = kRpcPollingTime;
    records[1].option = QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_RPC_CONTROL_LATENCY;
    records[1].rpcControlLatencyConfig = 0;
    *count = 2;
    return true;
  }
  if (mode >= 4 && mode <= 9) {
    records[0].option = QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_RPC_CONTROL_LATENCY;
    records[0].rpcControlLatencyConfig = 0;
    *count = 1;
    return true;
  }
  // Mode 0 or any mode above 9 is refused, which the controller reports as a refused start or a
  // failed mode change.
  QnnLog(kQnnLogError, "ERROR: [Qnn] Invalid performance profile %d to set power configs",
         static_cast<int>(mode));
  QnnLog(kQnnLogError, "ERROR: [Qnn] Failed to init RPC polling power config.");
  return false;
}

// Instantiated here; the `extern template` in the header keeps other translation units from
// instantiating it again.
template class PerfControl<HtpPerfTraits>;

}  // namespace qnn
