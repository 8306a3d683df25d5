// The DSP records of the simulated QNN's recorded setPowerConfig calls.
// Apart from sim_qnn.h because it includes the DSP header group, which no
// translation unit shares with the HTP or LPAI group.
#ifndef VANTRO_SIM_QNN_SIM_POWER_CONFIGS_DSP_H_
#define VANTRO_SIM_QNN_SIM_POWER_CONFIGS_DSP_H_

#include <vector>

#include "DSP/QnnDspPerfInfrastructure.h"
#include "sim/qnn/sim_qnn.h"

namespace vantro::sim {

// The records of a call the DSP infrastructure received; empty for an HTP call.
inline std::vector<QnnDspPerfInfrastructure_PowerConfig_t> DspPowerConfigs(
    const PowerConfigCall& call) {
  if (call.htp) return {};
  return PowerConfigRecords<QnnDspPerfInfrastructure_PowerConfig_t>(call);
}

}  // namespace vantro::sim

#endif  // VANTRO_SIM_QNN_SIM_POWER_CONFIGS_DSP_H_
