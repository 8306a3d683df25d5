// Our declarations of QNN's GPU and IR interfaces have the published layout:
// every record, field, constant and function type of gpu_ir_facts.inc is a
// compile-time assertion, as is every published name of gpu_ir_names.inc,
// so drift or a missing or misplaced name fails the build.
#include "gtest/gtest.h"

// The headers, then the macros that turn the facts into assertions on them,
// then the facts: in this order.
// clang-format off
#include "gpu_ir_headers.h"
#include "static_checks.h"
#include "gpu_ir_facts.inc"
#include "gpu_ir_names.inc"
// clang-format on

namespace {

TEST(QnnLayoutGpuIr, DeclarationsHaveThePublishedLayout) { SUCCEED(); }

// Every enumerator, macro and record name of the group, by the group's
// headers alone (static_asserts in gpu_ir_names.inc).
TEST(QnnLayoutGpuIr, DeclaresEveryPublishedName) { SUCCEED(); }

}  // namespace
