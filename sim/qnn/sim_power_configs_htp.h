// The HTP records of the simulated QNN's recorded setPowerConfig calls.
// Apart from sim_qnn.h because it includes the HTP header group, which no
// translation unit shares with the DSP or LPAI group.
#ifndef VANTRO_SIM_QNN_SIM_POWER_CONFIGS_HTP_H_
#define VANTRO_SIM_QNN_SIM_POWER_CONFIGS_HTP_H_

#include <vector>

#include "HTP/QnnHtpPerfInfrastructure.h"
#include "sim/qnn/sim_qnn.h"

namespace vantro::sim {

// The records of a call the HTP infrastructure received; empty for a DSP call.
inline std::vector<QnnHtpPerfInfrastructure_PowerConfig_t> HtpPowerConfigs(
    const PowerConfigCall& call) {
  if (!call.htp) return {};
  return PowerConfigRecords<QnnHtpPerfInfrastructure_PowerConfig_t>(call);
}

}  // namespace vantro::sim

#endif  // VANTRO_SIM_QNN_SIM_POWER_CONFIGS_HTP_H_
