#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <tuple>
#include <vector>

#include "model/reflection_tables.h"

namespace {

ReflectionTable loaded(const char* system)
{
    RunState s;
    s.crystal_system = system;
    load_reflection_table(s);
    return s.table;
}

using Hkl = std::tuple<int16_t, int16_t, int16_t>;
Hkl hkl(const ReflectionRow& r) { return {r.h, r.k, r.l}; }

// What the rows of one class look like, and how many the table holds.
struct ClassShape {
    int16_t cls;
    int16_t count;
    std::function<bool(int, int, int)> holds;
};

struct TableCase {
    const char* system;
    int16_t rows;
    std::vector<ClassShape> classes;
    bool classes_in_blocks;  // each class one contiguous block, in class order
};

std::vector<TableCase> table_cases()
{
    auto all_nonzero = [](int h, int k, int l) { return h > 0 && k > 0 && l > 0; };
    std::vector<ClassShape> uniaxial{
        {1, 147, [](int h, int k, int l) { return 0 < h && h < k && l > 0; }},
        {2, 49, [](int h, int k, int l) { return h > 0 && h == k && l > 0; }},
        {3, 49, [](int h, int k, int l) { return h == 0 && k > 0 && l > 0; }},
        {4, 21, [](int h, int k, int l) { return 0 < h && h < k && l == 0; }},
        {5, 7, [](int h, int k, int l) { return h > 0 && h == k && l == 0; }},
        {6, 7, [](int h, int k, int l) { return h == 0 && k > 0 && l == 0; }},
        {7, 7, [](int h, int k, int l) { return h == 0 && k == 0 && l > 0; }},
    };
    return {
        {"cubic",
         119,
         {
             {1, 35, [](int h, int k, int l) { return 0 < h && h < k && k < l; }},
             {2, 42, [](int h, int k, int l) { return h > 0 && h == k && l > 0 && l != h; }},
             {3, 21, [](int h, int k, int l) { return h == 0 && 0 < k && k < l; }},
             {4, 7, [](int h, int k, int l) { return h == 0 && k > 0 && k == l; }},
             {5, 7, [](int h, int k, int l) { return h > 0 && h == k && k == l; }},
             {6, 7, [](int h, int k, int l) { return h == 0 && k == 0 && l > 0; }},
         },
         true},
        {"hexagonal", 287, uniaxial, true},
        {"tetragonal", 287, uniaxial, true},
        {"orthorhombic",
         511,
         {
             {1, 343, all_nonzero},
             {2, 49, [](int h, int k, int l) { return h == 0 && k > 0 && l > 0; }},
             {3, 49, [](int h, int k, int l) { return h > 0 && k == 0 && l > 0; }},
             {4, 49, [](int h, int k, int l) { return h > 0 && k > 0 && l == 0; }},
             {5, 7, [](int h, int k, int l) { return h > 0 && k == 0 && l == 0; }},
             {6, 7, [](int h, int k, int l) { return h == 0 && k > 0 && l == 0; }},
             {7, 7, [](int h, int k, int l) { return h == 0 && k == 0 && l > 0; }},
         },
         true},
        {"monoclinic",
         511,
         {
             {1, 343, all_nonzero},
             {2, 49, [](int h, int k, int l) { return h > 0 && k == 0 && l > 0; }},
             {3, 7, [](int h, int k, int l) { return h == 0 && k > 0 && l == 0; }},
             // h00, 00l, 0kl, hk0: exactly one of h and l is zero
             {4, 112, [](int h, int, int l) { return (h == 0) != (l == 0); }},
         },
         true},
        {"triclinic",
         511,
         {
             {1, 343, all_nonzero},
             {2, 168, [](int h, int k, int l) { return h == 0 || k == 0 || l == 0; }},
         },
         false},
    };
}

}  // namespace

TEST(ReflectionTables, ItemSequenceHoldsSixTablesInStoredOrder)
{
    const auto items = reflection_items();
    ASSERT_EQ(items.size(), 8916u);
    ASSERT_EQ(kReflectionItemCount, 8916);

    std::vector<std::pair<std::string_view, int16_t>> headers;
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].name.empty())
            headers.emplace_back(items[i].name, items[i + 1].value);
    const std::vector<std::pair<std::string_view, int16_t>> expected{
        {"cubic", 119}, {"hexagonal", 287}, {"tetragonal", 287},
        {"orthorhombic", 511}, {"monoclinic", 511}, {"triclinic", 511}};
    EXPECT_EQ(headers, expected);
}

// Counts per class, the shape of every row of each class, no repeated and no
// 000 row: together these fix which rows each table holds.
TEST(ReflectionTables, EachTableHoldsItsRowsWithTheirClasses)
{
    for (const TableCase& tc : table_cases()) {
        SCOPED_TRACE(tc.system);
        const ReflectionTable t = loaded(tc.system);
        ASSERT_EQ(t.row_count, tc.rows);

        std::set<Hkl> seen;
        std::array<int16_t, 8> per_class{};
        int16_t previous_class = 0;
        for (int16_t i = 1; i <= t.row_count; ++i) {
            const ReflectionRow& r = t.rows[i];
            SCOPED_TRACE(testing::Message() << "row " << i << " (" << r.h << "," << r.k << "," << r.l << ")");
            ASSERT_TRUE(r.h >= 0 && r.h <= 7 && r.k >= 0 && r.k <= 7 && r.l >= 0 && r.l <= 7);
            EXPECT_FALSE(r.h == 0 && r.k == 0 && r.l == 0);
            EXPECT_TRUE(seen.insert(hkl(r)).second) << "repeated row";
            auto shape = std::find_if(tc.classes.begin(), tc.classes.end(),
                                      [&](const ClassShape& c) { return c.cls == r.cls; });
            ASSERT_NE(shape, tc.classes.end()) << "class " << r.cls << " not used by this table";
            EXPECT_TRUE(shape->holds(r.h, r.k, r.l)) << "class " << r.cls;
            ++per_class[static_cast<size_t>(r.cls)];
            if (tc.classes_in_blocks) {
                EXPECT_GE(r.cls, previous_class) << "class blocks out of order";
            }
            previous_class = r.cls;
        }
        for (const ClassShape& c : tc.classes)
            EXPECT_EQ(per_class[static_cast<size_t>(c.cls)], c.count) << "class " << c.cls;
    }
}

TEST(ReflectionTables, NamedRowsSitWhereTheTableOrderPutsThem)
{
    struct NamedRow {
        const char* system;
        int16_t index;
        ReflectionRow row;
    };
    const NamedRow cases[] = {
        {"cubic", 1, {1, 2, 3, 1}},
        {"cubic", 36, {1, 1, 2, 2}},
        {"cubic", 42, {2, 2, 1, 2}},
        {"cubic", 119, {0, 0, 7, 6}},
        {"hexagonal", 1, {1, 2, 1, 1}},
        {"hexagonal", 148, {1, 1, 1, 2}},
        {"tetragonal", 287, {0, 0, 7, 7}},
        {"orthorhombic", 1, {1, 1, 1, 1}},
        {"orthorhombic", 511, {0, 0, 7, 7}},
        {"monoclinic", 400, {1, 0, 0, 4}},  // class-4 block: 343 + 49 + 7 rows before it
        {"monoclinic", 414, {0, 1, 1, 4}},  // its row 15
        {"monoclinic", 511, {7, 7, 0, 4}},
        {"triclinic", 1, {0, 0, 1, 2}},
        {"triclinic", 8, {0, 1, 0, 2}},
        {"triclinic", 72, {1, 1, 0, 2}},
        {"triclinic", 73, {1, 1, 1, 1}},
        {"triclinic", 79, {1, 1, 7, 1}},
        {"triclinic", 80, {1, 2, 0, 2}},
        {"triclinic", 511, {7, 7, 7, 1}},
    };
    for (const NamedRow& c : cases) {
        const ReflectionRow r = loaded(c.system).rows[c.index];
        EXPECT_EQ(std::make_tuple(r.h, r.k, r.l, r.cls), std::make_tuple(c.row.h, c.row.k, c.row.l, c.row.cls))
            << c.system << " row " << c.index;
    }
}

TEST(ReflectionTables, TriclinicRunsThroughEveryTripleInOrderAndOthersWithinBlocks)
{
    // The triclinic table visits all 511 triples lexicographically, h slowest;
    // every other table is lexicographic inside each of its class blocks but
    // the monoclinic class-4 block, which is four sub-blocks.
    const ReflectionTable tri = loaded("triclinic");
    for (int16_t i = 2; i <= tri.row_count; ++i)
        EXPECT_LT(hkl(tri.rows[i - 1]), hkl(tri.rows[i])) << "triclinic row " << i;

    for (const char* system : {"cubic", "hexagonal", "orthorhombic", "monoclinic"}) {
        const ReflectionTable t = loaded(system);
        for (int16_t i = 2; i <= t.row_count; ++i) {
            const ReflectionRow& a = t.rows[i - 1];
            const ReflectionRow& b = t.rows[i];
            if (a.cls == b.cls && !(std::string_view(system) == "monoclinic" && a.cls == 4)) {
                EXPECT_LT(hkl(a), hkl(b)) << system << " row " << i;
            }
        }
    }
}

TEST(ReflectionTables, HexagonalAndTetragonalTablesAreIdentical)
{
    const ReflectionTable hex = loaded("hexagonal");
    const ReflectionTable tet = loaded("tetragonal");
    ASSERT_EQ(hex.row_count, tet.row_count);
    for (int16_t i = 1; i <= hex.row_count; ++i)
        EXPECT_EQ(std::make_tuple(hex.rows[i].h, hex.rows[i].k, hex.rows[i].l, hex.rows[i].cls),
                  std::make_tuple(tet.rows[i].h, tet.rows[i].k, tet.rows[i].l, tet.rows[i].cls))
            << "row " << i;
}
