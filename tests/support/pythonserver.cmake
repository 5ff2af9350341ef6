# The part the throwaway test servers written in Python share (tests/support/pythonserver.*): the
# child process, its control lines, the test certificates. Included from smtpserver.cmake and
# ftpserver.cmake; expects the merrowind_options target.

include_guard(GLOBAL)
find_package(Qt6 REQUIRED COMPONENTS Core)

add_library(merrowind_testsupport_python STATIC ${CMAKE_CURRENT_LIST_DIR}/pythonserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/testcerts.cpp)
target_include_directories(merrowind_testsupport_python PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(merrowind_testsupport_python
  PUBLIC Qt6::Core
  PRIVATE merrowind_options)
