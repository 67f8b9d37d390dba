// The unit tests' names, as CTest shows them: each of these tests is a test
// of its own there, named by its suite, its name and its case.
#include <gtest/gtest.h>

#include <string>

namespace {

// On a terminal CTest rewrites one line with the test it has come to,
// "1234/1234 Test #1234: " and the name, and lists the tests that failed
// as a tab, "1234 - ", the name and " (Failed)": a name of 55 columns keeps
// both within 79 for up to 9999 tests. A longer one wraps at 80 columns,
// and the rewriting leaves its start on the line above, test after test.
TEST(TestNames, FitCTestsLineAtEightyColumns) {
    constexpr std::size_t most = 55;
    const testing::UnitTest& all = *testing::UnitTest::GetInstance();
    for (int s = 0; s < all.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *all.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const std::string name = std::string(suite.name()) + "." + suite.GetTestInfo(t)->name();
            EXPECT_LE(name.size(), most) << name;
        }
    }
}

}  // namespace
