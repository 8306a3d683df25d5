// Memory the HTP backend can register: the descriptor a memRegister of
// custom memory points at, naming which kind of buffer it is.
#ifndef VANTRO_QNN_API_HTP_QNN_HTP_MEM_H_
#define VANTRO_QNN_API_HTP_QNN_HTP_MEM_H_

#include "QnnMem.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
  QNN_HTP_MEM_QURT = 0,
  QNN_HTP_MEM_SHARED_BUFFER = 1,
  QNN_HTP_MEM_WEIGHTS_BUFFER = 2,
  QNN_HTP_MEM_SHARED_SPILLFILL_BUFFER = 3,
  QNN_HTP_MEM_UNDEFINED = 0x7FFFFFFF
} QnnHtpMem_Type_t;

// An address in the DSP's own (QuRT) address space.
typedef uint32_t QnnHtpMem_QurtAddress_t;

// A file descriptor of shared memory and the offset into it.
typedef struct {
  int32_t fd;
  uint64_t offset;
} QnnHtpMem_SharedBufferConfig_t;

// `type` says which member of the union is valid.
typedef struct {
  QnnHtpMem_Type_t type;
  uint64_t size;
  union {
    QnnHtpMem_QurtAddress_t qurtAddress;
    QnnHtpMem_SharedBufferConfig_t sharedBufferConfig;
    QnnHtpMem_SharedBufferConfig_t weightsBufferConfig;
    QnnHtpMem_SharedBufferConfig_t sharedSpillfillBufferConfig;
  };
} QnnMemHtp_Descriptor_t;

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VANTRO_QNN_API_HTP_QNN_HTP_MEM_H_
