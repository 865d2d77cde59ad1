#include "platform/hdf5/hdf5_library.h"

#include <dlfcn.h>

namespace {

template <class T>
bool look_up(void* handle, const char* name, T& to)
{
    to = reinterpret_cast<T>(dlsym(handle, name));
    return to != nullptr;
}

// A predefined identifier of the library: its variable, read after H5open.
bool read_id(void* handle, const char* name, hid_t& to)
{
    const auto* at = static_cast<const hid_t*>(dlsym(handle, name));
    if (at == nullptr)
        return false;
    to = *at;
    return to >= 0;
}

bool look_up_all(void* h, Hdf5Library& l)
{
    return look_up(h, "H5Aclose", l.aclose) && look_up(h, "H5Acreate2", l.acreate2) &&
           look_up(h, "H5Awrite", l.awrite) && look_up(h, "H5Dclose", l.dclose) &&
           look_up(h, "H5Dcreate2", l.dcreate2) && look_up(h, "H5Dwrite", l.dwrite) &&
           look_up(h, "H5Eset_auto2", l.eset_auto2) && look_up(h, "H5Fclose", l.fclose) &&
           look_up(h, "H5Fcreate", l.fcreate) && look_up(h, "H5Fflush", l.fflush) &&
           look_up(h, "H5Fget_file_image", l.fget_file_image) && look_up(h, "H5Pclose", l.pclose) &&
           look_up(h, "H5Pcreate", l.pcreate) && look_up(h, "H5Pset_fapl_core", l.pset_fapl_core) &&
           look_up(h, "H5Sclose", l.sclose) && look_up(h, "H5Screate", l.screate) &&
           look_up(h, "H5Screate_simple", l.screate_simple) && look_up(h, "H5Tclose", l.tclose) &&
           look_up(h, "H5Tcopy", l.tcopy) && look_up(h, "H5Tset_cset", l.tset_cset) &&
           look_up(h, "H5Tset_size", l.tset_size);
}

// What the headers' H5CHECK and H5OPEN do before a file is made or a
// predefined type is named: the library's version against the headers'
// (a mismatch is the library's to report), then its initialisation.
bool initialise(void* h)
{
    decltype(&H5check_version) check = nullptr;
    decltype(&H5open) open = nullptr;
    return look_up(h, "H5check_version", check) && look_up(h, "H5open", open) &&
           check(H5_VERS_MAJOR, H5_VERS_MINOR, H5_VERS_RELEASE) >= 0 && open() >= 0;
}

bool read_ids(void* h, Hdf5Library& l)
{
    return read_id(h, "H5T_NATIVE_DOUBLE_g", l.native_double) && read_id(h, "H5T_NATIVE_LLONG_g", l.native_llong) &&
           read_id(h, "H5T_STD_I64LE_g", l.std_i64le) && read_id(h, "H5T_C_S1_g", l.c_s1) &&
           read_id(h, "H5P_CLS_FILE_ACCESS_ID_g", l.file_access);
}

}  // namespace

const Hdf5Library* hdf5_library(std::string& error)
{
    static Hdf5Library lib;
    static bool tried = false, loaded = false;
    if (!tried) {
        tried = true;
        // It stays loaded until the process ends.
        void* h = dlopen(XRD_HDF5_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        Hdf5Library l;
        loaded = h != nullptr && look_up_all(h, l) && initialise(h) && read_ids(h, l);
        if (loaded)
            lib = l;
    }
    if (!loaded)
        error = "the HDF5 library " XRD_HDF5_LIBRARY " cannot be opened";
    return loaded ? &lib : nullptr;
}
