// The HDF5 C library, opened at run time when a batch writes its patterns'
// file (--hdf5). Linked in, it would bring its own dependencies (curl, TLS,
// Kerberos, LDAP: some thirty libraries) into every start of the program,
// about 13 ms of symbol lookups and mappings before the first prompt.
// The functions used, looked up once, and the library's predefined types
// and classes, read once it is initialised.
#pragma once

#include <hdf5.h>

#include <string>

struct Hdf5Library {
    decltype(&H5Aclose) aclose = nullptr;
    decltype(&H5Acreate2) acreate2 = nullptr;
    decltype(&H5Awrite) awrite = nullptr;
    decltype(&H5Dclose) dclose = nullptr;
    decltype(&H5Dcreate2) dcreate2 = nullptr;
    decltype(&H5Dwrite) dwrite = nullptr;
    decltype(&H5Eset_auto2) eset_auto2 = nullptr;
    decltype(&H5Fclose) fclose = nullptr;
    decltype(&H5Fcreate) fcreate = nullptr;
    decltype(&H5Fflush) fflush = nullptr;
    decltype(&H5Fget_file_image) fget_file_image = nullptr;
    decltype(&H5Pclose) pclose = nullptr;
    decltype(&H5Pcreate) pcreate = nullptr;
    decltype(&H5Pset_fapl_core) pset_fapl_core = nullptr;
    decltype(&H5Sclose) sclose = nullptr;
    decltype(&H5Screate) screate = nullptr;
    decltype(&H5Screate_simple) screate_simple = nullptr;
    decltype(&H5Tclose) tclose = nullptr;
    decltype(&H5Tcopy) tcopy = nullptr;
    decltype(&H5Tset_cset) tset_cset = nullptr;
    decltype(&H5Tset_size) tset_size = nullptr;
    // H5T_NATIVE_DOUBLE, H5T_NATIVE_LLONG, H5T_STD_I64LE, H5T_C_S1 and
    // H5P_FILE_ACCESS (the headers' macros name the library's variables).
    hid_t native_double = H5I_INVALID_HID, native_llong = H5I_INVALID_HID, std_i64le = H5I_INVALID_HID,
          c_s1 = H5I_INVALID_HID, file_access = H5I_INVALID_HID;
};

// The library, opened, checked against the headers' version and
// initialised on the first call; nullptr, with one line in `error`, where
// it cannot be.
const Hdf5Library* hdf5_library(std::string& error);
