// A DSP power-config call in short, for tests whose translation unit holds
// the HTP header group and so cannot read DSP records itself.
#ifndef VANTRO_TESTS_SUPPORT_DSP_POWER_CONFIG_TEXT_H_
#define VANTRO_TESTS_SUPPORT_DSP_POWER_CONFIG_TEXT_H_

#include <string>

#include "sim/qnn/sim_qnn.h"

namespace vantro::testing {

// The call's first DSP record as "dsp (option,first word)", "dsp []" when
// it has none.
std::string DescribeDspPowerConfig(const vantro::sim::PowerConfigCall& call);

}  // namespace vantro::testing

#endif  // VANTRO_TESTS_SUPPORT_DSP_POWER_CONFIG_TEXT_H_
