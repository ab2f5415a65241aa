#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorded_counts.hpp"

namespace {

// The guarded method's evaluations on each standard problem at each of the
// seven tolerances, and over the generated families in total, at or below
// their recorded figures: a change that spends more fails here, however
// well it keeps within bisection's count.
TEST(RecordedCounts, NoCountRisesAboveItsFigure) {
    for (const std::string& line : counts_over_their_figures()) {
        ADD_FAILURE() << line;
    }
}

}  // namespace
