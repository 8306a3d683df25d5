// Test equipment for the real QNN libraries of an SDK: where they are, the
// C++ runtime they need, library directories that present them under the
// plug-in's file names, and what the process has mapped.
#ifndef VANTRO_TESTS_QNN_SDK_SDK_LIBRARIES_H_
#define VANTRO_TESTS_QNN_SDK_SDK_LIBRARIES_H_

#include <map>
#include <string>
#include <vector>

namespace vantro::testing {

// The SDK's lib/x86_64-linux-clang directory this stage was configured with.
std::string SdkLibraryDir();
// SdkLibraryDir()/`file`.
std::string SdkLibrary(const std::string& file);

// Loads the C++ runtime an SDK ships beside its libraries (2.13's libc++)
// globally, once per directory: its QNN libraries name libc++ without
// saying where it is. Without one there, the system's is used.
void LoadSdkRuntime(const std::string& lib_dir = SdkLibraryDir());

// One set of real QNN libraries this build tests against, with the
// versions their providers truly answer.
struct RealSdk {
  std::string name;            // a test-name part: "sdk_2_13", "sdk_2_25"
  std::string lib_dir;         // where libQnnSystem.so, libQnnSaver.so, ... are
  std::string core_version;    // of every backend library, the saver included
  std::string system_version;  // of libQnnSystem.so
  bool has_htp = false;        // libQnnHtp.so is there (aarch64 only)
};
// The sets configured for this build: the qnn-sdk stage's SDK (2.13) and
// SDK 2.25's libraries for this platform, each when named.
std::vector<RealSdk> RealSdks();

// A fresh, empty directory under this build tree for `name`.
std::string ScratchDir(const std::string& name);

// A fresh directory holding one link per entry: file name -> target path.
std::string LibraryDirWith(const std::string& name,
                           const std::map<std::string, std::string>& links);

// The file names of the objects the process has mapped now, as they were
// opened (a link keeps the link's path).
std::vector<std::string> MappedObjects();
// Whether any mapped object was opened from below `directory`.
bool MapsAnythingFrom(const std::string& directory);

}  // namespace vantro::testing

#endif  // VANTRO_TESTS_QNN_SDK_SDK_LIBRARIES_H_
