// HTP performance control: per performance mode an "up" vote (the mode's
// clock level), a "down" vote (where to fall back when idle) and the RPC
// polling setting, applied through QNN's HTP performance infrastructure. The
// state machine is the shared PerfControl; this names the HTP's parts.
#ifndef VANTRO_VENDORS_QUALCOMM_BACKENDS_HTP_PERF_CONTROL_H_
#define VANTRO_VENDORS_QUALCOMM_BACKENDS_HTP_PERF_CONTROL_H_

#include "HTP/QnnHtpPerfInfrastructure.h"
#include "vendors/qualcomm/backends/htp_backend.h"
#include "vendors/qualcomm/backends/perf_control.h"

namespace qnn {

// One DCVS v3 vote record per list; the set-up list is the RPC polling
// list of up to two records.
using HtpPerfTraits = PerfTraits<QnnHtpPerfInfrastructure_PowerConfig_t, 1, 2>;
extern template class PerfControl<HtpPerfTraits>;

class HtpBackend::HtpPerfControl : public PerfControl<HtpPerfTraits> {
 public:
  using PerfControl::PerfControl;
};

}  // namespace qnn

#endif  // VANTRO_VENDORS_QUALCOMM_BACKENDS_HTP_PERF_CONTROL_H_
