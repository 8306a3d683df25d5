// The simulated HTP library's own records: its device configs and power
// configs are logged and recorded by value, and its infrastructure answers
// as scripted.
#include <cstring>
#include <string>
#include <vector>

#include "HTP/QnnHtpDevice.h"
#include "gtest/gtest.h"
#include "sim/qnn/sim_power_configs_htp.h"
#include "sim/qnn/sim_qnn.h"
#include "tests/support/sim_backend_support.h"

namespace vantro::sim {
namespace {

using vantro::testing::SimCoreApi;

class SimQnnHtpRecordsTest : public ::testing::Test {
 protected:
  // Reset runs both before and after each test, so logged calls and power-config records never
  // cross between tests.
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
};

// The list holds a platform-info config that points at one hardware device and a custom
// signed-process-domain config, in that order, and the log must keep both the order and every
// nested value.
TEST_F(SimQnnHtpRecordsTest, DeviceConfigListsAreLoggedByValue) {
  const qnn::QnnApi* htp = SimCoreApi(Library::kHtp);
  ASSERT_NE(htp, nullptr);

  QnnDevice_HardwareDeviceInfo_t hardware;
  // Zeroing first leaves fields the test does not set, such as the device type, at 0; the expected
  // log shows device_type=0.
  std::memset(&hardware, 0, sizeof(hardware));
  hardware.version = QNN_DEVICE_HARDWARE_DEVICE_INFO_VERSION_1;
  hardware.v1.deviceId = 3;
  hardware.v1.numCores = 1;
  QnnDevice_PlatformInfo_t platform;
  std::memset(&platform, 0, sizeof(platform));
  platform.version = QNN_DEVICE_PLATFORM_INFO_VERSION_1;
  platform.v1.numHwDevices = 1;
  platform.v1.hwDevices = &hardware;
  QnnDevice_Config_t platform_config{};
  platform_config.option = QNN_DEVICE_CONFIG_OPTION_PLATFORM_INFO;
  platform_config.hardwareInfo = &platform;
  QnnHtpDevice_CustomConfig_t pd;
  std::memset(&pd, 0, sizeof(pd));
  pd.option = QNN_HTP_DEVICE_CONFIG_OPTION_SIGNEDPD;
  // Device id 3 matches the hardware entry's id; the later change to 9 is what the log must not
  // reflect.
  pd.useSignedProcessDomain.deviceId = 3;
  pd.useSignedProcessDomain.useSignedProcessDomain = true;
  QnnDevice_Config_t pd_config{};
  pd_config.option = QNN_DEVICE_CONFIG_OPTION_CUSTOM;
  pd_config.customConfig = &pd;
  const QnnDevice_Config_t* device_configs[] = {&platform_config, &pd_config, nullptr};
  Qnn_DeviceHandle_t device = nullptr;
  ClearCalls();
  ASSERT_EQ(htp->deviceCreate(nullptr, device_configs, &device), QNN_SUCCESS);
  // The records may change after the call; the log keeps what was passed.
  pd.useSignedProcessDomain.deviceId = 9;

  const std::vector<Call> calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  // device_id=3 in the htp part of this string proves the custom record was copied when the call
  // was made, not read again later.
  EXPECT_EQ(calls[0].detail,
            "log=null configs=[{option=1 platform_info={version=1 num_hw_devices=1 "
            "hw_devices=[{version=1 device_id=3 device_type=0 num_cores=1}]}}, "
            "{option=0 htp={option=2 device_id=3 use_signed_process_domain=1}}]");
  EXPECT_EQ(htp->deviceFree(device), QNN_SUCCESS);
}

TEST_F(SimQnnHtpRecordsTest, PowerConfigsAreRecordedByValue) {
  const qnn::QnnApi* api = SimCoreApi(Library::kHtp);
  ASSERT_NE(api, nullptr);
  QnnDevice_Infrastructure_t infrastructure = nullptr;
  ASSERT_EQ(api->deviceGetInfrastructure(&infrastructure), QNN_SUCCESS);
  const QnnHtpDevice_Infrastructure_t* htp = infrastructure;
  ASSERT_NE(htp, nullptr);
  // The infrastructure type is checked as perf before the test uses the perfInfra member.
  EXPECT_EQ(htp->infraType, QNN_HTP_DEVICE_INFRASTRUCTURE_TYPE_PERF);

  uint32_t id = 0;
  // Both leading arguments are passed as zero; only the returned id is used afterwards.
  ASSERT_EQ(htp->perfInfra.createPowerConfigId(0, 0, &id), QNN_SUCCESS);
  QnnHtpPerfInfrastructure_PowerConfig_t vote;
  std::memset(&vote, 0, sizeof(vote));
  vote.option = QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_V3;
  // The vote carries the returned id as its context id, so the same id links the config to its
  // record.
  vote.dcvsV3Config.contextId = id;
  vote.dcvsV3Config.powerMode = QNN_HTP_PERF_INFRASTRUCTURE_POWERMODE_ADJUST_UP_DOWN;
  vote.dcvsV3Config.busVoltageCornerTarget = DCVS_VOLTAGE_VCORNER_MAX_VOLTAGE_CORNER;
  QnnHtpPerfInfrastructure_PowerConfig_t polling;
  std::memset(&polling, 0, sizeof(polling));
  polling.option = QNN_HTP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_RPC_POLLING_TIME;
  polling.rpcPollingTimeConfig = 9999;
  // Two configs of different kinds go in one null-terminated list; both must be recorded, in list
  // order.
  const QnnHtpPerfInfrastructure_PowerConfig_t* list[] = {&vote, &polling, nullptr};
  ASSERT_EQ(htp->perfInfra.setPowerConfig(id, list), QNN_SUCCESS);
  // Recorded by value: the change must not show.
  vote.dcvsV3Config.powerMode = QNN_HTP_PERF_INFRASTRUCTURE_POWERMODE_POWER_SAVER_MODE;

  const std::vector<PowerConfigCall> recorded = PowerConfigCalls();
  ASSERT_EQ(recorded.size(), 1u);
  // A true htp flag marks this record as coming from the HTP infrastructure, so HtpPowerConfigs is
  // the right decoder.
  EXPECT_TRUE(recorded[0].htp);
  EXPECT_EQ(recorded[0].power_config_id, id);
  const std::vector<QnnHtpPerfInfrastructure_PowerConfig_t> configs =
      HtpPowerConfigs(recorded[0]);
  ASSERT_EQ(configs.size(), 2u);
  // The adjust-up-down mode is still read back after powerMode was changed above, so the list was
  // copied by value.
  EXPECT_EQ(configs[0].dcvsV3Config.powerMode,
            QNN_HTP_PERF_INFRASTRUCTURE_POWERMODE_ADJUST_UP_DOWN);
  EXPECT_EQ(configs[0].dcvsV3Config.busVoltageCornerTarget,
            DCVS_VOLTAGE_VCORNER_MAX_VOLTAGE_CORNER);
  EXPECT_EQ(configs[1].rpcPollingTimeConfig, 9999u);

  EXPECT_EQ(htp->perfInfra.destroyPowerConfigId(id), QNN_SUCCESS);
  // After the id is destroyed, setPowerConfig returns the invalid-handle code and the record count
  // stays at one.
  EXPECT_EQ(htp->perfInfra.setPowerConfig(id, list), kSimInvalidHandle);
  EXPECT_EQ(PowerConfigCalls().size(), 1u);
}

TEST_F(SimQnnHtpRecordsTest, InfrastructureAnswersAsScripted) {
  const qnn::QnnApi* api = SimCoreApi(Library::kHtp);
  ASSERT_NE(api, nullptr);
  QnnDevice_Infrastructure_t first = nullptr;
  ASSERT_EQ(api->deviceGetInfrastructure(&first), QNN_SUCCESS);
  ASSERT_NE(first, nullptr);

  // Scripting a raw type of 5 shows the simulator hands back whatever type was set, even one
  // outside the named types.
  SetInfrastructureConfig(InfrastructureConfig{false, 5});
  QnnDevice_Infrastructure_t scripted = nullptr;
  ASSERT_EQ(api->deviceGetInfrastructure(&scripted), QNN_SUCCESS);
  ASSERT_NE(scripted, nullptr);
  EXPECT_EQ(static_cast<uint32_t>(scripted->infraType), 5u);
  // Earlier answers stay intact.
  EXPECT_EQ(first->infraType, QNN_HTP_DEVICE_INFRASTRUCTURE_TYPE_PERF);

  SetInfrastructureConfig(InfrastructureConfig{true, 0});
  // Starting from a non-null value proves the scripted call writes null into the output rather
  // than leaving it untouched, while still returning success.
  QnnDevice_Infrastructure_t none = first;
  ASSERT_EQ(api->deviceGetInfrastructure(&none), QNN_SUCCESS);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace vantro::sim
