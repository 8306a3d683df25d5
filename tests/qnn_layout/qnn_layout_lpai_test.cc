// Our declarations of QNN's LPAI interface have the published layout:
// every record, field, constant and function type of lpai_facts.inc is a
// compile-time assertion, as is every published name of lpai_names.inc,
// so drift or a missing or misplaced name fails the build.
#include "gtest/gtest.h"

// The headers, then the macros that turn the facts into assertions on them,
// then the facts: in this order.
// clang-format off
#include "lpai_headers.h"
#include "static_checks.h"
#include "lpai_facts.inc"
#include "lpai_names.inc"
// clang-format on

namespace {

TEST(QnnLayoutLpai, DeclarationsHaveThePublishedLayout) { SUCCEED(); }

// Every enumerator, macro and record name of the group, by the group's
// headers alone (static_asserts in lpai_names.inc).
TEST(QnnLayoutLpai, DeclaresEveryPublishedName) { SUCCEED(); }

}  // namespace
