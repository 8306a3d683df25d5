/*
 * Finds the real QNN SDK libraries configured for this build and prepares the process to use them.
 * RealSdks lists each configured library set with the versions its providers answer.
 * LoadSdkRuntime loads the libc++ that an SDK ships next to its libraries, once for each
 * directory. ScratchDir and LibraryDirWith build fresh directories of symlinks that present
 * libraries under other names. MappedObjects walks the loader's list of loaded objects, and
 * MapsAnythingFrom uses that list to tell whether anything was opened from a given directory.
 */
#include "tests/qnn_sdk/sdk_libraries.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <set>

#include "absl/strings/match.h"
#include "gtest/gtest.h"

namespace vantro::testing {

namespace fs = std::filesystem;

std::string SdkLibraryDir() { return VANTRO_QNN_SDK_LIB_DIR; }

std::string SdkLibrary(const std::string& file) { return SdkLibraryDir() + "/" + file; }

void LoadSdkRuntime(const std::string& lib_dir) {
  // The set is allocated on the heap and never freed, so static destructors never touch it. insert
  // returns false in .second when the directory is already present, which makes a repeat call for
  // that directory do nothing.
  static std::set<std::string>* const loaded = new std::set<std::string>;
  if (!loaded->insert(lib_dir).second) return;
  // Kept for the life of the process; the loader then satisfies the QNN
  // libraries' libc++ dependencies by soname.
  for (const char* runtime : {"libc++abi.so.1", "libc++.so.1"}) {
    const std::string path = lib_dir + "/" + runtime;
    // A runtime file that is absent is skipped, and the system's runtime is used instead. A file
    // that exists but fails to load records a test failure with the loader's message, and the loop
    // goes on to the next file.
    if (fs::exists(path) && dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) {
      ADD_FAILURE() << dlerror();
    }
  }
}

std::vector<RealSdk> RealSdks() {
  std::vector<RealSdk> sdks;
  // The versions are the libraries' own (their SDK READMEs give them).
  if (const std::string dir = VANTRO_QNN_SDK_LIB_DIR; !dir.empty()) {
    sdks.push_back({"sdk_2_13", dir, "2.7.2", "1.1.0", false});
  }
  if (const std::string dir = VANTRO_QNN_SDK_2_25_LIB_DIR; !dir.empty()) {
#if defined(__aarch64__)
    constexpr bool kHasHtp = true;  // the HTP library ships for aarch64 only
#else
    constexpr bool kHasHtp = false;
#endif
    sdks.push_back({"sdk_2_25", dir, "2.18.0", "1.1.0", kHasHtp});
  }
  return sdks;
}

std::string ScratchDir(const std::string& name) {
  const fs::path directory = fs::path(VANTRO_QNN_SDK_SCRATCH_DIR) / name;
  // Removing the directory before creating it means files or links left by an earlier run cannot
  // remain.
  fs::remove_all(directory);
  fs::create_directories(directory);
  return directory.string();
}

std::string LibraryDirWith(const std::string& name,
                           const std::map<std::string, std::string>& links) {
  const std::string directory = ScratchDir(name);
  for (const auto& [file, target] : links) {
    // create_symlink throws if a file of that name already exists; the fresh directory from
    // ScratchDir rules that out, and the map's keys are unique.
    fs::create_symlink(target, fs::path(directory) / file);
  }
  return directory;
}

std::vector<std::string> MappedObjects() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        // Objects reported without a name, such as the main program, are skipped.
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
        }
        // Returning 0 keeps dl_iterate_phdr going until it has visited every loaded object.
        return 0;
      },
      &names);
  return names;
}

bool MapsAnythingFrom(const std::string& directory) {
  for (const std::string& name : MappedObjects()) {
    // The trailing "/" stops a sibling such as "/x/lib2" from matching the directory "/x/lib".
    if (absl::StartsWith(name, directory + "/")) return true;
  }
  return false;
}

}  // namespace vantro::testing
