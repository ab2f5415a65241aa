# The seed corpus of each fuzz target replayed as a test in any build, by a
# plain main that feeds each saved input to the target's entry point: the
# inputs that once found a fault keep being run without libFuzzer or clang.
# The targets read their input through clang's FuzzedDataProvider, a header
# alone; where it is not installed the replay is skipped.
file(GLOB ROOTSCAN_CLANG_INCLUDE_DIRS /usr/lib/llvm-*/lib/clang/*/include /usr/lib/clang/*/include
  /usr/local/lib/clang/*/include)
find_path(ROOTSCAN_FUZZED_DATA_PROVIDER_DIR fuzzer/FuzzedDataProvider.h HINTS ${ROOTSCAN_CLANG_INCLUDE_DIRS}
  DOC "The folder that holds fuzzer/FuzzedDataProvider.h (clang's; on Debian libclang-rt-14-dev)")
if(NOT ROOTSCAN_FUZZED_DATA_PROVIDER_DIR)
  message(STATUS "fuzzer/FuzzedDataProvider.h not found (on Debian: apt-get install libclang-rt-14-dev, or set "
    "ROOTSCAN_FUZZED_DATA_PROVIDER_DIR): the fuzz corpus is not replayed as tests")
  return()
endif()
# Only the header itself is put on the include path, copied into the build
# tree: clang's include folder also holds its own stddef.h and others, which
# g++ must not see.
set(ROOTSCAN_REPLAY_INCLUDE_DIR "${PROJECT_BINARY_DIR}/fuzz_replay_include")
configure_file("${ROOTSCAN_FUZZED_DATA_PROVIDER_DIR}/fuzzer/FuzzedDataProvider.h"
  "${ROOTSCAN_REPLAY_INCLUDE_DIR}/fuzzer/FuzzedDataProvider.h" COPYONLY)
foreach(target vectors roots solve)
  add_executable(replay_${target} "${PROJECT_SOURCE_DIR}/fuzz/fuzz_${target}.cpp"
    "${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp")
  target_link_libraries(replay_${target} PRIVATE rootscan::roots)
  # The header as a system one: its own code is not held to this project's
  # warnings.
  target_include_directories(replay_${target} SYSTEM PRIVATE "${ROOTSCAN_REPLAY_INCLUDE_DIR}")
  target_include_directories(replay_${target} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
  add_test(NAME FuzzCorpus.${target} COMMAND replay_${target} "${PROJECT_SOURCE_DIR}/fuzz/corpus/${target}")
endforeach()
