#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Scenario {
    char name;
    double gain, loss, p0, p_infty;
};

// Runs the built driver once and checks everything it says: each root is the
// closed form ln(p_infty / p0) / (gain - loss) to the printed decimals, each
// residual is a negative zero, nothing goes to standard error, status 0.
TEST(Driver, PrintsTheFiveRootsAndNothingElse) {
    const std::string out = testing::TempDir() + "rootscan_driver_stdout";
    const std::string err = testing::TempDir() + "rootscan_driver_stderr";
    const std::string command = std::string("'") + ROOTSCAN_DRIVER + "' >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(err), "");

    const Scenario scenarios[] = {
        {'a', 0.1, 0.001, 2.0, 29.75},    {'b', 0.1, 0.001, 2.0, 115.35},   {'c', 0.1, 0.0001, 2.0, 115.35},
        {'d', 0.01, 0.001, 2.0, 155.346}, {'e', 0.1, 0.01, 100.0, 155.346},
    };
    std::string expected;
    for (const Scenario& s : scenarios) {
        const double closed_form = std::log(s.p_infty / s.p0) / (s.gain - s.loss);
        char line[128];
        std::snprintf(line, sizeof line, "%c ~ %f; P(%f) - P_infty = -0.000000\n", s.name, closed_form, closed_form);
        expected += line;
    }
    EXPECT_EQ(read_file(out), expected);
    EXPECT_EQ(expected,
              "a ~ 27.269515; P(27.269515) - P_infty = -0.000000\n"
              "b ~ 40.957816; P(40.957816) - P_infty = -0.000000\n"
              "c ~ 40.588827; P(40.588827) - P_infty = -0.000000\n"
              "d ~ 483.611967; P(483.611967) - P_infty = -0.000000\n"
              "e ~ 4.894274; P(4.894274) - P_infty = -0.000000\n");
}

// A report that cannot be written is a failure, said on standard error:
// on a full device the lines are lost when the buffer goes out at the end;
// with standard output closed, at the first write.
TEST(Driver, AReportThatCannotBeWrittenFailsTheRun) {
    const std::string err = testing::TempDir() + "rootscan_driver_stderr";
    const struct {
        const char* name;
        const char* redirection;
        int error;
    } cases[] = {
        {"a full device", ">/dev/full", ENOSPC},
        {"standard output closed", ">&-", EBADF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.redirection) == ">/dev/full" && access("/dev/full", W_OK) != 0) {
            continue;  // no full device to write to here
        }
        const std::string command = std::string("'") + ROOTSCAN_DRIVER + "' " + c.redirection + " 2>'" + err + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(read_file(err), std::string("rootscan: cannot write the report: ") + std::strerror(c.error) + "\n");
    }
}

}  // namespace
