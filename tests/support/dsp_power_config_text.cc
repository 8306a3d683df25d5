/*
 * Renders a simulated power-config call as short text by decoding its DSP records and showing only
 * the first record's option number and its dcvsEnableConfig value.
 */
#include "tests/support/dsp_power_config_text.h"

#include <cstdint>
#include <vector>

#include "absl/strings/str_cat.h"
#include "sim/qnn/sim_power_configs_dsp.h"

namespace vantro::testing {

std::string DescribeDspPowerConfig(const vantro::sim::PowerConfigCall& call) {
  const std::vector<QnnDspPerfInfrastructure_PowerConfig_t> configs =
      vantro::sim::DspPowerConfigs(call);
  if (configs.empty()) return "dsp []";
  return absl::StrCat("dsp (", static_cast<uint32_t>(configs[0].config), ",",
                      configs[0].dcvsEnableConfig, ")");
}

}  // namespace vantro::testing
