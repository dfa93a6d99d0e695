// Every in-process test runs with the ANSI code page the program is written for. Under Wine the
// code page comes from LANG; with any other than 932 the Shift_JIS texts of the tests would
// mean something else, so the whole run stops at once with the reason.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

class CodePage932 : public ::testing::Environment {
public:
  void SetUp() override {
    ASSERT_EQ(GetACP(), 932u) << "the ANSI code page is " << GetACP()
                              << ", not 932: under Wine, run with LANG=ja_JP.UTF-8 "
                                 "(scripts/test.sh does; scripts/setup.sh makes the locale)";
  }
};

const ::testing::Environment* const kCodePage =
    ::testing::AddGlobalTestEnvironment(new CodePage932);

} // namespace
