// The text form of a HTP power-config list, for the call log (defined in
// sim_config_text_htp.cc). Apart from sim_config_text.h because it needs the
// HTP header group, which no translation unit shares with another backend's.
#ifndef VANTRO_SIM_QNN_SIM_CONFIG_TEXT_HTP_H_
#define VANTRO_SIM_QNN_SIM_CONFIG_TEXT_HTP_H_

#include <string>

#include "HTP/QnnHtpPerfInfrastructure.h"

namespace vantro::sim::internal {

// A null-terminated list as "[record, record]", or "null" for a null list.
std::string HtpPowerConfigsText(const QnnHtpPerfInfrastructure_PowerConfig_t* const* configs);

}  // namespace vantro::sim::internal

#endif  // VANTRO_SIM_QNN_SIM_CONFIG_TEXT_HTP_H_
