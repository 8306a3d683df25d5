// The LPAI backend's context settings: the option numbers of its custom
// context config (where the model buffer lives, island mode).
#ifndef VANTRO_QNN_API_LPAI_QNN_LPAI_CONTEXT_H_
#define VANTRO_QNN_API_LPAI_QNN_LPAI_CONTEXT_H_

#include "QnnContext.h"

#define QNN_LPAI_CONTEXT_SET_CFG_MODEL_BUFFER_MEM_TYPE_DEFAULT 1
#define QNN_LPAI_CONTEXT_SET_CFG_ENABLE_ISLAND_DEFAULT 11

#endif  // VANTRO_QNN_API_LPAI_QNN_LPAI_CONTEXT_H_
