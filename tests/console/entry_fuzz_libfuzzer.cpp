// libFuzzer entry point for the entry reader and the number text (built only
// with clang and -DXRD_FUZZ=ON). The first byte picks the kinds asked for,
// the rest is the typed line; the first four bytes are also read as a single.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/entry_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<ValueKind> kinds(1 + data[0] % 4);
    for (size_t i = 0; i < kinds.size(); ++i)
        kinds[i] = (data[0] >> (2 + i)) & 1 ? ValueKind::Whole : ValueKind::Real;
    fuzz::check_entry_line(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), kinds);
    if (size >= 4) {
        float v;
        std::memcpy(&v, data, sizeof v);
        fuzz::check_number_text(v);
    }
    return 0;
}
