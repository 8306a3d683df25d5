// Our declarations of QNN's DSP interface have the published layout:
// every record, field, constant and function type of dsp_facts.inc is a
// compile-time assertion, as is every published name of dsp_names.inc,
// so drift or a missing or misplaced name fails the build.
#include "gtest/gtest.h"

// The headers, then the macros that turn the facts into assertions on them,
// then the facts: in this order.
// clang-format off
#include "dsp_headers.h"
#include "static_checks.h"
#include "dsp_facts.inc"
#include "dsp_names.inc"
// clang-format on

namespace {

TEST(QnnLayoutDsp, DeclarationsHaveThePublishedLayout) { SUCCEED(); }

// Every enumerator, macro and record name of the group, by the group's
// headers alone (static_asserts in dsp_names.inc).
TEST(QnnLayoutDsp, DeclaresEveryPublishedName) { SUCCEED(); }

}  // namespace
