cmake_minimum_required(VERSION 3.25)
# Checks that every C++ file of the program, its tests, benchmarks and fuzz targets is
# formatted as .clang-format says (scripts/format.sh applies it).
# Run: cmake -DROOT=<source dir> -DCLANG_FORMAT=<clang-format> -P format.cmake
set(files "")
foreach(dir src tests bench fuzz)
  file(GLOB_RECURSE found "${ROOT}/${dir}/*.cpp" "${ROOT}/${dir}/*.h")
  list(APPEND files ${found})
endforeach()
list(SORT files)
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run --Werror --style=file ${files}
                WORKING_DIRECTORY "${ROOT}" RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted[^\n]*" faults "${out}")
  list(REMOVE_DUPLICATES faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "Files not formatted as .clang-format says (scripts/format.sh formats them):\n${text}")
endif()
