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

// A file of its own, made by mkstemp and removed when it goes out of
// scope: tests that run at once (ctest -j) never write to one another's.
struct temporary_file {
    std::string path = testing::TempDir() + "rootscan_driver_XXXXXX";
    temporary_file() {
        const int descriptor = mkstemp(path.data());
        EXPECT_GE(descriptor, 0) << path << ": " << std::strerror(errno);
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    ~temporary_file() { std::remove(path.c_str()); }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;
};

struct Scenario {
    char name;
    double gain, loss, p0, p_infty;
};

// Runs the built driver once and checks everything it says: each root is the
// closed form ln(p_infty / p0) / (gain - loss) to the printed decimals, each
// residual is a negative zero, nothing goes to standard error, status 0.
TEST(Driver, PrintsTheFiveRootsAndNothingElse) {
    const temporary_file out_file;
    const temporary_file err_file;
    const std::string& out = out_file.path;
    const std::string& err = err_file.path;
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
    const temporary_file err_file;
    const std::string& err = err_file.path;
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

// --help and --version answer on standard output with status 0; any other
// argument, or more than one, is a usage error: the usage on standard error,
// nothing on standard output, status 2.
TEST(Driver, AnswersHelpAndVersionAndRefusesOtherArguments) {
    const std::string usage = "usage: rootscan [--help | --version]\n";
    const struct {
        const char* arguments;
        int status;
        std::string out_starts_with;
        std::string err;
    } cases[] = {
        {"--help", 0, usage, ""},
        {"--version", 0, "rootscan " ROOTSCAN_PROJECT_VERSION "\n", ""},
        {"--frobnicate", 2, "", "rootscan: unrecognised argument '--frobnicate'\n" + usage},
        {"-h", 2, "", "rootscan: unrecognised argument '-h'\n" + usage},
        {"''", 2, "", "rootscan: unrecognised argument ''\n" + usage},
        {"--help --version", 2, "", "rootscan: at most one argument\n" + usage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const temporary_file out_file;
        const temporary_file err_file;
        const std::string command = std::string("'") + ROOTSCAN_DRIVER + "' " + c.arguments + " >'" + out_file.path +
                                    "' 2>'" + err_file.path + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        const std::string out = read_file(out_file.path);
        EXPECT_EQ(out.substr(0, c.out_starts_with.size()), c.out_starts_with);
        if (c.out_starts_with.empty()) {
            EXPECT_EQ(out, "");
        }
        EXPECT_EQ(read_file(err_file.path), c.err);
    }
    // The version is the whole line; the help says what the driver prints.
    const temporary_file out_file;
    ASSERT_EQ(std::system((std::string("'") + ROOTSCAN_DRIVER + "' --help >'" + out_file.path + "'").c_str()), 0);
    EXPECT_NE(read_file(out_file.path).find("--version  print the version and exit"), std::string::npos);
}

}  // namespace
