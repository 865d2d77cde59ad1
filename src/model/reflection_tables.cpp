#include "model/reflection_tables.h"

#include <array>

namespace {

using Items = std::array<ReflectionItem, kReflectionItemCount>;

// Appends items to the sequence; a table's count item is reserved when its
// name is written and filled in once its rows are known.
struct ItemWriter {
    Items items{};
    int16_t next = 0;
    int16_t count_slot = 0;

    constexpr void begin_table(std::string_view name)
    {
        items[next++] = ReflectionItem{name, 0};
        count_slot = next++;
    }
    constexpr void row(int16_t h, int16_t k, int16_t l, int16_t cls)
    {
        for (int16_t v : {h, k, l, cls})
            items[next++] = ReflectionItem{{}, v};
        ++items[count_slot].value;
    }
};

// In the loops below the index named first changes slowest.

constexpr void write_cubic(ItemWriter& w)
{
    w.begin_table("cubic");
    for (int16_t h = 1; h <= 7; ++h)  // hkl
        for (int16_t k = h + 1; k <= 7; ++k)
            for (int16_t l = k + 1; l <= 7; ++l)
                w.row(h, k, l, 1);
    for (int16_t m = 1; m <= 7; ++m)  // hhl
        for (int16_t n = 1; n <= 7; ++n)
            if (n != m)
                w.row(m, m, n, 2);
    for (int16_t k = 1; k <= 7; ++k)  // 0kl
        for (int16_t l = k + 1; l <= 7; ++l)
            w.row(0, k, l, 3);
    for (int16_t m = 1; m <= 7; ++m)  // 0kk
        w.row(0, m, m, 4);
    for (int16_t m = 1; m <= 7; ++m)  // hhh
        w.row(m, m, m, 5);
    for (int16_t m = 1; m <= 7; ++m)  // 00l
        w.row(0, 0, m, 6);
}

// The hexagonal and the tetragonal tables hold the same rows.
constexpr void write_uniaxial(ItemWriter& w, std::string_view name)
{
    w.begin_table(name);
    for (int16_t h = 1; h <= 7; ++h)  // hkl
        for (int16_t k = h + 1; k <= 7; ++k)
            for (int16_t l = 1; l <= 7; ++l)
                w.row(h, k, l, 1);
    for (int16_t m = 1; m <= 7; ++m)  // hhl
        for (int16_t l = 1; l <= 7; ++l)
            w.row(m, m, l, 2);
    for (int16_t k = 1; k <= 7; ++k)  // 0kl
        for (int16_t l = 1; l <= 7; ++l)
            w.row(0, k, l, 3);
    for (int16_t h = 1; h <= 7; ++h)  // hk0
        for (int16_t k = h + 1; k <= 7; ++k)
            w.row(h, k, 0, 4);
    for (int16_t m = 1; m <= 7; ++m)  // hh0
        w.row(m, m, 0, 5);
    for (int16_t m = 1; m <= 7; ++m)  // 0k0
        w.row(0, m, 0, 6);
    for (int16_t m = 1; m <= 7; ++m)  // 00l
        w.row(0, 0, m, 7);
}

constexpr void write_orthorhombic(ItemWriter& w)
{
    w.begin_table("orthorhombic");
    for (int16_t h = 1; h <= 7; ++h)  // hkl
        for (int16_t k = 1; k <= 7; ++k)
            for (int16_t l = 1; l <= 7; ++l)
                w.row(h, k, l, 1);
    for (int16_t k = 1; k <= 7; ++k)  // 0kl
        for (int16_t l = 1; l <= 7; ++l)
            w.row(0, k, l, 2);
    for (int16_t h = 1; h <= 7; ++h)  // h0l
        for (int16_t l = 1; l <= 7; ++l)
            w.row(h, 0, l, 3);
    for (int16_t h = 1; h <= 7; ++h)  // hk0
        for (int16_t k = 1; k <= 7; ++k)
            w.row(h, k, 0, 4);
    for (int16_t m = 1; m <= 7; ++m)  // h00
        w.row(m, 0, 0, 5);
    for (int16_t m = 1; m <= 7; ++m)  // 0k0
        w.row(0, m, 0, 6);
    for (int16_t m = 1; m <= 7; ++m)  // 00l
        w.row(0, 0, m, 7);
}

constexpr void write_monoclinic(ItemWriter& w)
{
    w.begin_table("monoclinic");
    for (int16_t h = 1; h <= 7; ++h)  // hkl
        for (int16_t k = 1; k <= 7; ++k)
            for (int16_t l = 1; l <= 7; ++l)
                w.row(h, k, l, 1);
    for (int16_t h = 1; h <= 7; ++h)  // h0l
        for (int16_t l = 1; l <= 7; ++l)
            w.row(h, 0, l, 2);
    for (int16_t m = 1; m <= 7; ++m)  // 0k0
        w.row(0, m, 0, 3);
    // Multiplicity 1: h00, 00l, 0kl, hk0.
    for (int16_t m = 1; m <= 7; ++m)
        w.row(m, 0, 0, 4);
    for (int16_t m = 1; m <= 7; ++m)
        w.row(0, 0, m, 4);
    for (int16_t k = 1; k <= 7; ++k)
        for (int16_t l = 1; l <= 7; ++l)
            w.row(0, k, l, 4);
    for (int16_t h = 1; h <= 7; ++h)
        for (int16_t k = 1; k <= 7; ++k)
            w.row(h, k, 0, 4);
}

// Every index triple but 000; class 1 with no zero index, 2 otherwise.
constexpr void write_triclinic(ItemWriter& w)
{
    w.begin_table("triclinic");
    for (int16_t h = 0; h <= 7; ++h)
        for (int16_t k = 0; k <= 7; ++k)
            for (int16_t l = 0; l <= 7; ++l)
                if (h != 0 || k != 0 || l != 0)
                    w.row(h, k, l, (h != 0 && k != 0 && l != 0) ? 1 : 2);
}

constexpr ItemWriter build_items()
{
    ItemWriter w;
    write_cubic(w);
    write_uniaxial(w, "hexagonal");
    write_uniaxial(w, "tetragonal");
    write_orthorhombic(w);
    write_monoclinic(w);
    write_triclinic(w);
    return w;
}

constexpr ItemWriter kBuilt = build_items();
static_assert(kBuilt.next == kReflectionItemCount, "the six tables fill the item sequence exactly");

constexpr Items kItems = kBuilt.items;

constexpr bool every_count_fits()
{
    for (int16_t i = 0; i + 1 < kReflectionItemCount; ++i)
        if (!kItems[i].name.empty() && kItems[i + 1].value > kMaxRows)
            return false;
    return true;
}
static_assert(every_count_fits(), "no table holds more rows than a loaded table can");

}  // namespace

std::span<const ReflectionItem> reflection_items() { return kItems; }

void load_reflection_table(RunState& s)
{
    int16_t i = 0;
    // Number items read as text are digits, never a table name.
    while (i < kReflectionItemCount && (kItems[i].name.empty() || kItems[i].name != s.crystal_system))
        ++i;
    if (i >= kReflectionItemCount - 1)
        return;  // no such table: the classification never names one
    ++i;
    const int16_t n = kItems[i++].value;
    s.table.row_count = n;
    for (int16_t r = 1; r <= n; ++r) {
        ReflectionRow& row = s.table.rows[r];
        row.h = kItems[i++].value;
        row.k = kItems[i++].value;
        row.l = kItems[i++].value;
        row.cls = kItems[i++].value;
    }
}
