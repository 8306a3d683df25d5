// Our declarations of QNN's HTP interface have the published layout:
// every record, field, constant and function type of htp_facts.inc is a
// compile-time assertion, as is every published name of htp_names.inc,
// so drift or a missing or misplaced name fails the build.
#include "gtest/gtest.h"

// The headers, then the macros that turn the facts into assertions on them,
// then the facts: in this order.
// clang-format off
#include "htp_headers.h"
#include "static_checks.h"
#include "htp_facts.inc"
#include "htp_names.inc"
// clang-format on

namespace {

TEST(QnnLayoutHtp, DeclarationsHaveThePublishedLayout) { SUCCEED(); }

// Every enumerator, macro and record name of the group, by the group's
// headers alone (static_asserts in htp_names.inc).
TEST(QnnLayoutHtp, DeclaresEveryPublishedName) { SUCCEED(); }

}  // namespace
