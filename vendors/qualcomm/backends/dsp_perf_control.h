// DSP performance control: six up and six down power-config records applied
// through QNN's DSP performance infrastructure. The state machine is the
// shared PerfControl; this names the DSP's parts.
#ifndef VANTRO_VENDORS_QUALCOMM_BACKENDS_DSP_PERF_CONTROL_H_
#define VANTRO_VENDORS_QUALCOMM_BACKENDS_DSP_PERF_CONTROL_H_

#include "DSP/QnnDspPerfInfrastructure.h"
#include "vendors/qualcomm/backends/perf_control.h"

namespace qnn {

// Sleep latency, DCVS voltage corner (minimum, target, maximum), DCVS enable
// and power mode, in the order QNN receives them; no set-up list.
using DspPerfTraits = PerfTraits<QnnDspPerfInfrastructure_PowerConfig_t, 6, 0>;
extern template class PerfControl<DspPerfTraits>;

// The up records start as the down records, so a controller first started
// with an unknown mode votes a defined (low) level. No device id: the DSP's
// power-config id is created without one.
class DspPerfControl : public PerfControl<DspPerfTraits> {
 public:
  using PerfControl::PerfControl;
};

}  // namespace qnn

#endif  // VANTRO_VENDORS_QUALCOMM_BACKENDS_DSP_PERF_CONTROL_H_
