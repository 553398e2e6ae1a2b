// A stereo take's loop crossfade measures how alike its two signals are on both sides: a side
// whose tail and head oppose each other is made up for as much as one whose signals agree.

#include "render/end_shaping.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace quorvane;

// Interleaved frames of a cell whose left and right sides are given apart.
std::vector<double> frames(const std::vector<double>& left, const std::vector<double>& right) {
    std::vector<double> out;
    for (std::size_t i = 0; i < left.size(); ++i) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

// The cell's sums over both sides are each side's sums added: a side the left does not show
// (silent, agreeing or opposed there) changes the correlation the crossfade makes up for.
TEST(LoopSides, TheCrossfadeCorrelationTakesBothSides) {
    const std::vector<double> tone = {0.5, -0.25, 1.0, 0.75, -0.5, 0.125};
    std::vector<double> opposed;
    for (double x : tone) opposed.push_back(-x);
    const std::vector<double> silence(tone.size(), 0.0);
    const struct {
        const char* name;
        std::vector<double> tail_right, head_right;
        double correlation;
    } rows[] = {
        {"both sides agree", tone, tone, 1.0},
        {"the right side opposed", tone, opposed, 0.0},
        {"the right side silent", silence, silence, 1.0},
        {"the right side's head silent", tone, silence, 2.0 / 3.0},
    };
    for (const auto& row : rows) {
        const std::vector<double> tail = frames(tone, row.tail_right);
        const std::vector<double> head = frames(tone, row.head_right);
        const CellSums sums = cell_sums(tail, head, 2);
        const CellSums left = cell_sums(tone, tone, 1);
        const CellSums right = cell_sums(row.tail_right, row.head_right, 1);
        EXPECT_EQ(sums.cross, left.cross + right.cross) << row.name;
        EXPECT_EQ(sums.tail, left.tail + right.tail) << row.name;
        EXPECT_EQ(sums.head, left.head + right.head) << row.name;
        const std::vector<CellSums> cells(loop_window_cells, sums);
        EXPECT_DOUBLE_EQ(loop_correlations(cells)[loop_window_cells / 2], row.correlation)
            << row.name;
    }
}

}  // namespace
