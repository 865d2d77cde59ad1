// Patterns the program writes (--pattern FILE), read back as points, and the
// two-column text of a measured pattern made from them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_binary.h"

// (2theta, value) pairs.
using PatternPoints = std::vector<std::pair<double, double>>;

// The points of a written pattern's text, its '#' lines left out.
inline PatternPoints pattern_points(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    PatternPoints points;
    while (std::getline(in, line))
        if (line[0] != '#') {
            double t = 0, v = 0;
            std::istringstream(line) >> t >> v;
            points.emplace_back(t, v);
        }
    return points;
}

// The pattern p.xy that one run of the program with `args` writes (they
// name it with --pattern p.xy).
inline PatternPoints pattern_written_by(const std::vector<std::string>& args)
{
    const BinaryRun r = run_binary("", args);
    EXPECT_EQ(r.status, 0) << r.err;
    return pattern_points(read_file(r.dir / "p.xy"));
}

// The points (2theta, offset + factor value).
inline PatternPoints scaled_points(const PatternPoints& points, double offset, double factor)
{
    PatternPoints out;
    for (const auto& [t, v] : points)
        out.emplace_back(t, offset + factor * v);
    return out;
}

// A measured pattern's text: one row of `format` (2theta, counts) a point.
inline std::string measured_text(const PatternPoints& points, const char* format = "%.4f %.3f\n")
{
    std::string text;
    char row[80];
    for (const auto& [t, v] : points) {
        std::snprintf(row, sizeof row, format, t, v);
        text += row;
    }
    return text;
}
