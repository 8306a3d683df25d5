#include "vendors/qualcomm/backends/dsp_perf_control.h"

#include "DSP/QnnDspDevice.h"
#include "vendors/qualcomm/backends/perf_control_impl.h"
#include "vendors/qualcomm/backends/qnn_log.h"

namespace qnn {
namespace {

using Records = DspPerfTraits::VoteRecords;

// Every member of a record's union is one 32-bit word at the same place, so
// the value is set through the first.
constexpr QnnDspPerfInfrastructure_PowerConfig_t Record(
    QnnDspPerfInfrastructure_PowerConfigOption_t option, uint32_t value) {
  return {option, {value}};
}

// Sleep latency, the DCVS voltage corner three times (minimum, target,
// maximum), DCVS on or off, power mode.
constexpr Records Records6(uint32_t sleep_latency, uint32_t corner_min, uint32_t corner_target,
                           uint32_t corner_max, uint32_t dcvs_enable, uint32_t power_mode) {
  return {
      {Record(QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_SLEEP_LATENCY, sleep_latency),
       Record(QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_VOLTAGE_CORNER, corner_min),
       Record(QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_VOLTAGE_CORNER, corner_target),
       Record(QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_VOLTAGE_CORNER, corner_max),
       Record(QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_ENABLE, dcvs_enable),
       Record(QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_POWER_MODE, power_mode)}};
}

// Indexed by DspPerformanceMode 1 to 8.
constexpr Records kUpRecords[] = {
    Records6(100, 128, 128, 160, 0, 16),   // 1 SustainedHighPerformance
    Records6(40, 160, 160, 160, 0, 16),    // 2 Burst
    Records6(100, 128, 128, 160, 0, 16),   // 3 HighPerformance
    Records6(1000, 64, 64, 64, 0, 16),     // 4 PowerSaver
    Records6(1000, 48, 48, 48, 0, 16),     // 5 LowPowerSaver
    Records6(1000, 80, 80, 80, 0, 16),     // 6 HighPowerSaver
    Records6(1000, 96, 96, 96, 0, 16),     // 7 LowBalanced
    Records6(1000, 112, 112, 112, 0, 16),  // 8 Balanced
};

// The same for every mode.
constexpr Records kDownRecords = Records6(2000, 48, 64, 64, 1, 4);

}  // namespace

using Traits = DspPerfTraits;

template <>
const char* const Traits::kName = "DSP";
template <>
const char* const Traits::kRefusedInModeChange = "";  // no DSP mode is refused

template <>
void Traits::InitialRecords(VoteRecords& up, VoteRecords& down) {
  up = kDownRecords;
  down = kDownRecords;
}

template <>
bool Traits::CheckInfrastructure(QnnDevice_Infrastructure_t /*infrastructure*/) {
  return true;
}

template <>
Qnn_ErrorHandle_t Traits::CreatePowerConfigId(QnnDevice_Infrastructure_t infrastructure,
                                              uint32_t /*device_id*/, uint32_t* id) {
  return infrastructure->createPowerConfigId(id);
}

template <>
void Traits::DestroyPowerConfigId(QnnDevice_Infrastructure_t infrastructure, uint32_t id) {
  infrastructure->destroyPowerConfigId(id);
}

template <>
void Traits::SetPowerConfig(QnnDevice_Infrastructure_t infrastructure, uint32_t id,
                            const Record** list) {
  infrastructure->setPowerConfig(id, list);
}

template <>
void Traits::WriteVoteRecords(uint32_t mode, uint32_t /*id*/, VoteRecords& up,
                              VoteRecords& down) {
  if (mode >= 1 && mode <= 8) {
    up = kUpRecords[mode - 1];
  } else {
    QnnLog(kQnnLogInfo, "INFO: [Qnn] Unknown perf mode %d, use default.", static_cast<int>(mode));
  }
  down = kDownRecords;
}

template <>
void Traits::WriteDefaultDownRecords(uint32_t /*id*/, VoteRecords& down) {
  down = kDownRecords;  // the same for every mode
}

template <>
bool Traits::PrepareSetupList(uint32_t /*mode*/, SetupRecords& /*records*/, size_t* count) {
  *count = 0;
  return true;
}

template class PerfControl<DspPerfTraits>;

}  // namespace qnn
