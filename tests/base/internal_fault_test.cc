/*
 * Checks that RaiseInternalFault throws or ends the process as the current policy says, and which
 * policy a build starts with.
 */
#include "base/internal_fault.h"

#include <gtest/gtest.h>

namespace phpq::base {
namespace {

// Restores the build's policy after each test.
class InternalFaultTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFaultPolicy(saved_); }
  // Read while the fixture is built, before a test body can change the policy, so the last test
  // sees the starting value.
  FaultPolicy saved_ = CurrentFaultPolicy();
};

TEST_F(InternalFaultTest, ReportPolicyThrowsTheFault) {
  SetFaultPolicy(FaultPolicy::kReport);
  try {
    RaiseInternalFault("grammar action received an unexpected value");
    FAIL() << "no fault raised";
  } catch (const InternalFault& fault) {
    EXPECT_STREQ(fault.what(), "grammar action received an unexpected value");
  }
}

TEST_F(InternalFaultTest, AbortPolicyStopsTheProcess) {
  SetFaultPolicy(FaultPolicy::kAbort);
  // The statement runs in a child process, whose stderr must match the pattern.
  EXPECT_DEATH(RaiseInternalFault("injected"), "internal fault: injected");
}

TEST_F(InternalFaultTest, SanitizerAndFuzzBuildsStartWithAbort) {
#ifdef PHPQ_ABORT_ON_INTERNAL_FAULT
  EXPECT_EQ(saved_, FaultPolicy::kAbort);
#else
  EXPECT_EQ(saved_, FaultPolicy::kReport);
#endif
}

}  // namespace
}  // namespace phpq::base
