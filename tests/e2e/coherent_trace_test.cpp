// The coherent model's trace of a cell with many lines of one angle: every
// --xy value finite and within the plot.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/run_binary.h"

namespace {

TEST(CoherentTrace, TwoCarbonAtomsInALargeP1CellStayWithinThePlot)
{
    // A 10 A P1 cell with two carbon atoms: hundreds of lines share each
    // angle of the cubic metric.
    const std::string cif =
        "data_c2\\n_cell_length_a 10\\n_cell_length_b 10\\n_cell_length_c 10\\n"
        "_cell_angle_alpha 90\\n_cell_angle_beta 90\\n_cell_angle_gamma 90\\n"
        "_space_group_name_H-M_alt 'P 1'\\nloop_\\n_atom_site_label\\n_atom_site_type_symbol\\n"
        "_atom_site_fract_x\\n_atom_site_fract_y\\n_atom_site_fract_z\\n"
        "C1 C 0.1 0.2 0.3\\nC2 C 0.6 0.15 0.8\\n";
    const BinaryRun r = run_binary("", {"--cif", "c2.cif", "--target", "Cu", "--coherent", "--xy", "c2.xy"},
                                   "printf \"" + cif + "\" > c2.cif");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream xy(read_file(r.dir / "c2.xy"));
    std::string line;
    std::getline(xy, line);  // the header
    int rows = 0;
    double highest = 0;
    while (std::getline(xy, line)) {
        std::istringstream fields(line);
        double angle = 0, value = 0;
        fields >> angle >> value;
        ASSERT_TRUE(fields) << line;
        ASSERT_TRUE(std::isfinite(value)) << line;
        EXPECT_GE(value, 0) << line;
        EXPECT_LE(value, 110) << line;
        highest = std::max(highest, value);
        ++rows;
    }
    EXPECT_EQ(rows, 560);
    EXPECT_GT(highest, 50);
}

}  // namespace
