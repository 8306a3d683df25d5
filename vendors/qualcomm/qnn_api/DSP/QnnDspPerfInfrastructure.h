// The DSP backend's power voting: one-word power-config records (DCVS,
// sleep, voltage corners, RPC settings) applied to a power-config id, and
// its memory and thread settings.
#ifndef VANTRO_QNN_API_DSP_QNN_DSP_PERF_INFRASTRUCTURE_H_
#define VANTRO_QNN_API_DSP_QNN_DSP_PERF_INFRASTRUCTURE_H_

#include "QnnCommon.h"

#ifdef __cplusplus
extern "C" {
#endif

// Error codes for the power-voting calls. NO_ERROR is QNN_SUCCESS, the failures sit in the range
// from QNN_MIN_ERROR_PERF_INFRASTRUCTURE to QNN_MAX_ERROR_PERF_INFRASTRUCTURE, and the 0x7FFFFFFF
// member keeps the enum's range at a full int.
typedef enum {
  QNN_DSP_PERF_INFRASTRUCTURE_MIN_ERROR = QNN_MIN_ERROR_PERF_INFRASTRUCTURE,
  QNN_DSP_PERF_INFRASTRUCTURE_NO_ERROR = QNN_SUCCESS,
  // INVALID_HANDLE_PTR is the base plus 0, so it has the same value as MIN_ERROR, and a C switch
  // cannot list both as cases.
  QNN_DSP_PERF_INFRASTRUCTURE_ERROR_INVALID_HANDLE_PTR = QNN_MIN_ERROR_PERF_INFRASTRUCTURE + 0,
  QNN_DSP_PERF_INFRASTRUCTURE_ERROR_INVALID_INPUT = QNN_MIN_ERROR_PERF_INFRASTRUCTURE + 1,
  QNN_DSP_PERF_INFRASTRUCTURE_ERROR_UNSUPPORTED_CONFIG = QNN_MIN_ERROR_PERF_INFRASTRUCTURE + 2,
  QNN_DSP_PERF_INFRASTRUCTURE_ERROR_TRANSPORT = QNN_MIN_ERROR_PERF_INFRASTRUCTURE + 3,
  QNN_DSP_PERF_INFRASTRUCTURE_ERROR_UNSUPPORTED = QNN_MIN_ERROR_PERF_INFRASTRUCTURE + 4,
  // The specific failures run from base + 0 to base + 5, so FAILED is the highest named code below
  // MAX_ERROR.
  QNN_DSP_PERF_INFRASTRUCTURE_ERROR_FAILED = QNN_MIN_ERROR_PERF_INFRASTRUCTURE + 5,
  QNN_DSP_PERF_INFRASTRUCTURE_MAX_ERROR = QNN_MAX_ERROR_PERF_INFRASTRUCTURE,
  QNN_DSP_PERF_INFRASTRUCTURE_ERROR_UNDEFINED = 0x7FFFFFFF
} QnnDspPerfInfrastructure_Error_t;

// The longest RPC polling time, in microseconds.
#define QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIG_MAX_RPC_POLLING_TIME 9999

// Each setting is a plain uint32_t, which is what lets a power, memory or thread record hold its
// value in one word of a union.
typedef uint32_t QnnDspPerfInfrastructure_DcvsEnable_t;
typedef uint32_t QnnDspPerfInfrastructure_SleepLatency_t;
typedef uint32_t QnnDspPerfInfrastructure_SleepDisable_t;
typedef uint32_t QnnDspPerfInfrastructure_RpcControlLatency_t;
typedef uint32_t QnnDspPerfInfrastructure_RpcPollingTime_t;
typedef uint32_t QnnDspPerfInfrastructure_HmxTimeoutIntervalUs_t;
typedef uint32_t QnnDspPerfInfrastructure_MemGrowSize_t;
typedef uint32_t QnnDspPerfInfrastructure_VtcmSize_t;
// The HVX thread count carried by the thread-config record's numHvxThreads.
typedef uint32_t QnnDspPerfInfrastructure_HvxThreadNumber_t;

// Voltage corners, unprefixed and valued as the HTP backend's own: this
// header and HTP/QnnHtpPerfInfrastructure.h cannot share a translation unit.
typedef enum {
  // The corners rise in steps of 0x10. DISABLE (0x10) is below MIN_VOLTAGE_CORNER (0x20), and the
  // named corners SVS2 (0x30) through TURBO_PLUS (0x90) lie strictly between MIN and MAX (0xA0),
  // so the order of values follows the order of the corners.
  DCVS_VOLTAGE_CORNER_DISABLE = 0x10,
  DCVS_VOLTAGE_VCORNER_MIN_VOLTAGE_CORNER = 0x20,
  DCVS_VOLTAGE_VCORNER_SVS2 = 0x30,
  DCVS_VOLTAGE_VCORNER_SVS = 0x40,
  DCVS_VOLTAGE_VCORNER_SVS_PLUS = 0x50,
  DCVS_VOLTAGE_VCORNER_NOM = 0x60,
  DCVS_VOLTAGE_VCORNER_NOM_PLUS = 0x70,
  DCVS_VOLTAGE_VCORNER_TURBO = 0x80,
  DCVS_VOLTAGE_VCORNER_TURBO_PLUS = 0x90,
  DCVS_VOLTAGE_VCORNER_MAX_VOLTAGE_CORNER = 0xA0,
  DCVS_VOLTAGE_VCORNER_UNKNOWN = 0x7FFFFFFF
} QnnDspPerfInfrastructure_VoltageCorner_t;

// Each mode is a distinct single bit, from 0x1 to 0x20. A power record carries one of them in
// dcvsPowerModeConfig.
typedef enum {
  QNN_DSP_PERF_INFRASTRUCTURE_POWERMODE_ADJUST_UP_DOWN = 0x1,
  QNN_DSP_PERF_INFRASTRUCTURE_POWERMODE_ADJUST_ONLY_UP = 0x2,
  QNN_DSP_PERF_INFRASTRUCTURE_POWERMODE_POWER_SAVER_MODE = 0x4,
  QNN_DSP_PERF_INFRASTRUCTURE_POWERMODE_POWER_SAVER_AGGRESSIVE_MODE = 0x8,
  QNN_DSP_PERF_INFRASTRUCTURE_POWERMODE_PERFORMANCE_MODE = 0x10,
  QNN_DSP_PERF_INFRASTRUCTURE_POWERMODE_DUTY_CYCLE_MODE = 0x20,
  QNN_DSP_PERF_INFRASTRUCTURE_POWERMODE_UNKNOWN = 0x7FFFFFFF
} QnnDspPerfInfrastructure_PowerMode_t;

// The option numbers skip 8: they run 1 to 7, then 9 to 11. Option 5 and the bus and core options
// 6 and 7 each pair with a min, target and max member of the record's union.
typedef enum {
  QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_ENABLE = 1,
  QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_SLEEP_LATENCY = 2,
  QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_SLEEP_DISABLE = 3,
  QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_POWER_MODE = 4,
  QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_DCVS_VOLTAGE_CORNER = 5,
  QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_BUS_VOLTAGE_CORNER = 6,
  QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_CORE_VOLTAGE_CORNER = 7,
  QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_RPC_CONTROL_LATENCY = 9,
  QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_RPC_POLLING_TIME = 10,
  QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_HMX_TIMEOUT_INTERVAL_US = 11,
  QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIGOPTION_UNKNOWN = 0x7FFFFFFF
} QnnDspPerfInfrastructure_PowerConfigOption_t;

// GROW_SIZE pairs with memGrowSizeConfig, VTCM_SIZE with vtcmSizeInMB, and VTCM_USAGE_FACTOR with
// vtcmUsageConfig in the memory record.
typedef enum {
  QNN_DSP_PERF_INFRASTRUCTURE_MEMORY_CONFIGOPTION_GROW_SIZE = 1,
  QNN_DSP_PERF_INFRASTRUCTURE_MEMORY_CONFIGOPTION_VTCM_SIZE = 2,
  QNN_DSP_PERF_INFRASTRUCTURE_MEMORY_CONFIGOPTION_VTCM_USAGE_FACTOR = 3,
  QNN_DSP_PERF_INFRASTRUCTURE_MEMORY_CONFIGOPTION_UNKNOWN = 0x7FFFFFFF
} QnnDspPerfInfrastructure_MemoryConfigOption_t;

// Only the HVX thread count has an option. It pairs with numHvxThreads.
typedef enum {
  QNN_DSP_PERF_INFRASTRUCTURE_THREAD_CONFIGOPTION_NUMBER_OF_HVX_THREADS = 1,
  QNN_DSP_PERF_INFRASTRUCTURE_THREAD_CONFIGOPTION_UNKNOWN = 0x7FFFFFFF
} QnnDspPerfInfrastructure_ThreadConfigOption_t;

// The two values that vtcmUsageConfig can name: FULL is 1 and MIN is 2.
typedef enum {
  QNN_DSP_PERF_INFRASTRUCTURE_VTCM_USE_FULL = 1,
  QNN_DSP_PERF_INFRASTRUCTURE_VTCM_USE_MIN = 2,
  QNN_DSP_PERF_INFRASTRUCTURE_VTCM_USE_UNKNOWN = 0x7FFFFFFF
} QnnDspPerfInfrastructure_VtcmUsageFactor_t;

// One power-config record: the option (named `config` here) says which
// one-word member is valid.
typedef struct {
  // The option named here decides how the union's word must be read. Reading a member for another
  // option reinterprets the same bits.
  QnnDspPerfInfrastructure_PowerConfigOption_t config;
  // All members overlay the same storage, so setting one member overwrites whatever an earlier
  // member held.
  union {
    QnnDspPerfInfrastructure_DcvsEnable_t dcvsEnableConfig;
    QnnDspPerfInfrastructure_SleepLatency_t sleepLatencyConfig;
    QnnDspPerfInfrastructure_SleepDisable_t sleepDisableConfig;
    QnnDspPerfInfrastructure_PowerMode_t dcvsPowerModeConfig;
    // Min, target and max overlay one another and every other member, so one record carries only
    // one of them.
    QnnDspPerfInfrastructure_VoltageCorner_t dcvsVoltageCornerMinConfig;
    QnnDspPerfInfrastructure_VoltageCorner_t dcvsVoltageCornerTargetConfig;
    QnnDspPerfInfrastructure_VoltageCorner_t dcvsVoltageCornerMaxConfig;
    QnnDspPerfInfrastructure_VoltageCorner_t busVoltageCornerMinConfig;
    QnnDspPerfInfrastructure_VoltageCorner_t busVoltageCornerTargetConfig;
    QnnDspPerfInfrastructure_VoltageCorner_t busVoltageCornerMaxConfig;
    QnnDspPerfInfrastructure_VoltageCorner_t coreVoltageCornerMinConfig;
    QnnDspPerfInfrastructure_VoltageCorner_t coreVoltageCornerTargetConfig;
    QnnDspPerfInfrastructure_VoltageCorner_t coreVoltageCornerMaxConfig;
    QnnDspPerfInfrastructure_RpcControlLatency_t rpcControlLatencyConfig;
    // Its value is bounded by QNN_DSP_PERF_INFRASTRUCTURE_POWER_CONFIG_MAX_RPC_POLLING_TIME, which
    // is defined above as 9999.
    QnnDspPerfInfrastructure_RpcPollingTime_t rpcPollingTimeConfig;
    QnnDspPerfInfrastructure_HmxTimeoutIntervalUs_t hmxTimeoutIntervalUsConfig;
  };
} QnnDspPerfInfrastructure_PowerConfig_t;

// This record has the same option-plus-union shape as the power record, with one word per memory
// setting.
typedef struct {
  QnnDspPerfInfrastructure_MemoryConfigOption_t config;
  union {
    QnnDspPerfInfrastructure_MemGrowSize_t memGrowSizeConfig;
    QnnDspPerfInfrastructure_VtcmSize_t vtcmSizeInMB;
    QnnDspPerfInfrastructure_VtcmUsageFactor_t vtcmUsageConfig;
  };
} QnnDspPerfInfrastructure_MemoryConfig_t;

// A union with a single member keeps the layout of this thread record the same as that of the
// other two records.
typedef struct {
  QnnDspPerfInfrastructure_ThreadConfigOption_t config;
  union {
    QnnDspPerfInfrastructure_HvxThreadNumber_t numHvxThreads;
  };
} QnnDspPerfInfrastructure_ThreadConfig_t;

// Writes a new id through `powerConfigId`. That id is what SetPowerConfig and DestroyPowerConfigId
// take by value.
typedef Qnn_ErrorHandle_t (*QnnDspPerfInfrastructure_CreatePowerConfigIdFn_t)(
    uint32_t* powerConfigId);
typedef Qnn_ErrorHandle_t (*QnnDspPerfInfrastructure_DestroyPowerConfigIdFn_t)(
    uint32_t powerConfigId);
// Applies a null-terminated list of records to `powerConfigId`.
typedef Qnn_ErrorHandle_t (*QnnDspPerfInfrastructure_SetPowerConfigFn_t)(
    uint32_t powerConfigId, const QnnDspPerfInfrastructure_PowerConfig_t** config);
// The memory and thread settings take no power-config id, only an array of pointers to their
// records.
typedef Qnn_ErrorHandle_t (*QnnDspPerfInfrastructure_SetMemoryConfigFn_t)(
    const QnnDspPerfInfrastructure_MemoryConfig_t** config);
typedef Qnn_ErrorHandle_t (*QnnDspPerfInfrastructure_SetThreadConfigFn_t)(
    const QnnDspPerfInfrastructure_ThreadConfig_t** config);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VANTRO_QNN_API_DSP_QNN_DSP_PERF_INFRASTRUCTURE_H_
