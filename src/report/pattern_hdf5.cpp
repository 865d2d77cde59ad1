#include "report/pattern_hdf5.h"

#include <functional>

#include "platform/hdf5/hdf5_library.h"

namespace {

// Closes an HDF5 handle when it goes out of scope.
struct Handle {
    hid_t id = H5I_INVALID_HID;
    herr_t (*close)(hid_t) = nullptr;
    Handle(hid_t i, herr_t (*c)(hid_t)) : id(i), close(c) {}
    ~Handle()
    {
        if (id >= 0)
            close(id);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return id >= 0; }
};

bool write_doubles(const Hdf5Library& lib, hid_t file, const char* name, const std::vector<hsize_t>& dims, const double* data)
{
    Handle space(lib.screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr), lib.sclose);
    if (!space.ok())
        return false;
    Handle set(lib.dcreate2(file, name, lib.native_double, space.id, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
               lib.dclose);
    return set.ok() &&
           (data == nullptr || lib.dwrite(set.id, lib.native_double, H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0);
}

bool write_strings(const Hdf5Library& lib, hid_t file, const char* name, const std::vector<PatternRow>& rows,
                   const std::function<const std::string&(const PatternRow&)>& field)
{
    Handle type(lib.tcopy(lib.c_s1), lib.tclose);
    if (!type.ok() || lib.tset_size(type.id, H5T_VARIABLE) < 0 || lib.tset_cset(type.id, H5T_CSET_UTF8) < 0)
        return false;
    const hsize_t dims[1] = {rows.size()};
    Handle space(lib.screate_simple(1, dims, nullptr), lib.sclose);
    if (!space.ok())
        return false;
    Handle set(lib.dcreate2(file, name, type.id, space.id, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), lib.dclose);
    if (!set.ok())
        return false;
    std::vector<const char*> text;
    for (const PatternRow& r : rows)
        text.push_back(field(r).c_str());
    return rows.empty() || lib.dwrite(set.id, type.id, H5S_ALL, H5S_ALL, H5P_DEFAULT, text.data()) >= 0;
}

bool write_attribute(const Hdf5Library& lib, hid_t file, const char* name, double value)
{
    Handle space(lib.screate(H5S_SCALAR), lib.sclose);
    Handle attr(lib.acreate2(file, name, lib.native_double, space.id, H5P_DEFAULT, H5P_DEFAULT), lib.aclose);
    return attr.ok() && lib.awrite(attr.id, lib.native_double, &value) >= 0;
}

bool write_text_attribute(const Hdf5Library& lib, hid_t file, const char* name, const std::string& value)
{
    Handle type(lib.tcopy(lib.c_s1), lib.tclose);
    if (!type.ok() || lib.tset_size(type.id, value.size() + 1) < 0)
        return false;
    Handle space(lib.screate(H5S_SCALAR), lib.sclose);
    Handle attr(lib.acreate2(file, name, type.id, space.id, H5P_DEFAULT, H5P_DEFAULT), lib.aclose);
    return attr.ok() && lib.awrite(attr.id, type.id, value.c_str()) >= 0;
}

bool write_set(const Hdf5Library& lib, hid_t file, const PatternSet& set)
{
    const hsize_t m = set.rows.size(), n = set.two_theta.size();
    std::vector<double> intensity, cell;
    std::vector<long long> lines;
    intensity.reserve(m * n);
    for (const PatternRow& r : set.rows) {
        if (r.intensity.size() != n)
            return false;
        intensity.insert(intensity.end(), r.intensity.begin(), r.intensity.end());
        cell.insert(cell.end(), r.cell.begin(), r.cell.end());
        lines.push_back(r.lines);
    }
    const hsize_t line_dims[1] = {m};
    Handle line_space(lib.screate_simple(1, line_dims, nullptr), lib.sclose);
    Handle line_set(
        lib.dcreate2(file, "lines", lib.std_i64le, line_space.id, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), lib.dclose);
    return write_doubles(lib, file, "two_theta", {n}, set.two_theta.data()) &&
           write_doubles(lib, file, "intensity", {m, n}, m * n != 0 ? intensity.data() : nullptr) &&
           write_doubles(lib, file, "cell", {m, 6}, m != 0 ? cell.data() : nullptr) && line_set.ok() &&
           (m == 0 || lib.dwrite(line_set.id, lib.native_llong, H5S_ALL, H5S_ALL, H5P_DEFAULT, lines.data()) >= 0) &&
           write_strings(lib, file, "file", set.rows,
                         [](const PatternRow& r) -> const std::string& { return r.file; }) &&
           write_strings(lib, file, "block", set.rows,
                         [](const PatternRow& r) -> const std::string& { return r.block; }) &&
           write_strings(lib, file, "formula", set.rows,
                         [](const PatternRow& r) -> const std::string& { return r.formula; }) &&
           write_strings(lib, file, "system", set.rows,
                         [](const PatternRow& r) -> const std::string& { return r.system; }) &&
           write_attribute(lib, file, "wavelength_1", set.wavelength_1) &&
           write_attribute(lib, file, "wavelength_2", set.wavelength_2) &&
           write_text_attribute(lib, file, "profile", "sticks");
}

}  // namespace

std::string pattern_hdf5_image(const PatternSet& set, std::string& error)
{
    const Hdf5Library* loaded = hdf5_library(error);
    if (loaded == nullptr)
        return {};
    const Hdf5Library& lib = *loaded;
    // The library's own messages stay off standard error: a failure is one line.
    lib.eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    Handle fapl(lib.pcreate(lib.file_access), lib.pclose);
    // A file in memory only: its image is written through the output file.
    if (!fapl.ok() || lib.pset_fapl_core(fapl.id, 1 << 20, 0) < 0) {
        error = "the HDF5 library cannot make a file in memory";
        return {};
    }
    // H5F_ACC_TRUNC without the headers' H5CHECK H5OPEN (hdf5_library did both).
    constexpr unsigned kTruncate = 0x0002u;
    Handle file(lib.fcreate("xrdtrace-patterns.h5", kTruncate, H5P_DEFAULT, fapl.id), lib.fclose);
    if (!file.ok() || !write_set(lib, file.id, set) || lib.fflush(file.id, H5F_SCOPE_GLOBAL) < 0) {
        error = "the HDF5 library could not build the patterns' file";
        return {};
    }
    const ssize_t size = lib.fget_file_image(file.id, nullptr, 0);
    std::string image(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    if (size <= 0 || lib.fget_file_image(file.id, image.data(), image.size()) != size) {
        error = "the HDF5 library could not give the patterns' file";
        return {};
    }
    return image;
}
