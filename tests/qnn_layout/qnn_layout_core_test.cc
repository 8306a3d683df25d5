// Our declarations of QNN's core, system and saver interfaces have the published layout:
// every record, field, constant and function type of core_facts.inc is a
// compile-time assertion, as is every published name of core_names.inc,
// so drift or a missing or misplaced name fails the build.
#include "gtest/gtest.h"

// The headers, then the macros that turn the facts into assertions on them,
// then the facts: in this order.
// clang-format off
#include "core_headers.h"
#include "static_checks.h"
#include "core_facts.inc"
#include "core_names.inc"
// clang-format on

namespace {

TEST(QnnLayoutCore, DeclarationsHaveThePublishedLayout) { SUCCEED(); }

// Every enumerator, macro and record name of the group, by the group's
// headers alone (static_asserts in core_names.inc).
TEST(QnnLayoutCore, DeclaresEveryPublishedName) { SUCCEED(); }

}  // namespace
