cmake_minimum_required(VERSION 3.25)
# Checks that the program's parts include only what lies below them:
#   - no file of the core, the workbook layer or the program entry's core side
#     includes a window header (the include roots already make that fail to compile);
#   - inside the core, a folder includes only from itself and the folders below it;
#   - inside the windows, an area includes only the shared windows (ui/common), the
#     widgets and the core; only the main window and the start-up (ui/shell) reach
#     into the areas.
# Run: cmake -DSRC=<source dir>/src -P layers.cmake
set(below_shared "")
set(below_datastore "shared")
set(below_mail "shared;datastore")
set(below_web "shared;datastore")
set(below_import "shared;datastore;mail;web;maintenance")
set(below_delivery "shared;datastore;mail;web")
set(below_maintenance "shared;datastore;mail;web")
set(below_access "shared;datastore")
set(below_forms "shared;datastore;access")
set(below_applicants "shared;datastore;mail;web;delivery;maintenance;access;forms")
set(below_reports "shared;datastore;access")
set(below_commands "shared;datastore;mail;web;import;delivery;maintenance;access;reports")
set(below_demo "shared;datastore")
set(core_folders shared datastore mail web import delivery maintenance access forms applicants reports commands demo)

set(faults "")
file(GLOB_RECURSE files RELATIVE "${SRC}/core" "${SRC}/core/*.h" "${SRC}/core/*.cpp")
foreach(f IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder "${f}")
  if(NOT folder IN_LIST core_folders)
    string(APPEND faults "  core/${f}: folder ${folder} has no place in the layers\n")
    continue()
  endif()
  file(STRINGS "${SRC}/core/${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" inc "${line}")
    string(REGEX MATCH "^[^/]+/" top "${inc}")
    if(top STREQUAL "")
      if(NOT inc MATCHES "^(workbook|compoundfile)\\.h$")
        string(APPEND faults "  core/${f}: includes \"${inc}\"\n")
      endif()
      continue()
    endif()
    string(REGEX REPLACE "/$" "" top "${top}")
    if(top STREQUAL folder)
      continue()
    endif()
    if(NOT top IN_LIST below_${folder})
      string(APPEND faults "  core/${f}: includes \"${inc}\", which is not below ${folder}\n")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE wb RELATIVE "${SRC}" "${SRC}/workbook/*.h" "${SRC}/workbook/*.cpp")
foreach(f IN LISTS wb)
  file(STRINGS "${SRC}/${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z]+/")
  foreach(line IN LISTS lines)
    string(APPEND faults "  ${f}: ${line}\n")
  endforeach()
endforeach()

# The windows (src/ui): shell, the main window and the start-up, lies on top and may
# include every area; an area includes only common/, widgets/ and the core, besides
# the areas named for it here; common/, the services every area shares, includes only
# widgets/; widgets/ only itself. A quoted include is a window header when src/ui has
# that file, else the core's, the workbook layer's or a form's ui_*.h. The headers of
# the widgets a .ui file promotes count as its includes.
set(ui_areas mail web import delivery maintenance reports applicants admin)
set(ui_below_widgets "")
set(ui_below_common "widgets")
foreach(area IN LISTS ui_areas)
  set(ui_below_${area} "common;widgets")
endforeach()
# The export window sends its file to the department through the e-mail window.
list(APPEND ui_below_delivery mail)
set(ui_below_shell "common;widgets;${ui_areas}")
set(ui_folders shell ${ui_areas} common widgets)

file(GLOB_RECURSE ui_files RELATIVE "${SRC}/ui" "${SRC}/ui/*.h" "${SRC}/ui/*.cpp" "${SRC}/ui/*.ui")
foreach(f IN LISTS ui_files)
  string(REGEX MATCH "^[^/]+/" folder "${f}")
  string(REGEX REPLACE "/$" "" folder "${folder}")
  if(NOT folder IN_LIST ui_folders)
    string(APPEND faults "  ui/${f}: not in one of the folders ${ui_folders}\n")
    continue()
  endif()
  if(f MATCHES "\\.ui$")
    file(STRINGS "${SRC}/ui/${f}" incs REGEX "<header>")
    list(TRANSFORM incs REPLACE "^.*<header>([^<]*)</header>.*$" "\\1")
  else()
    file(STRINGS "${SRC}/ui/${f}" incs REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    list(TRANSFORM incs REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1")
  endif()
  foreach(inc IN LISTS incs)
    if(NOT EXISTS "${SRC}/ui/${inc}")
      # A form's own generated header, or a Qt class a form promotes (QPdfView).
      if(NOT inc MATCHES "^ui_[a-z0-9_]+\\.h$" AND NOT inc MATCHES "^Q[A-Za-z]+$" AND NOT EXISTS "${SRC}/core/${inc}"
         AND NOT EXISTS "${SRC}/workbook/${inc}")
        string(APPEND faults "  ui/${f}: includes \"${inc}\", found in neither src/ui nor the core\n")
      endif()
      continue()
    endif()
    string(REGEX MATCH "^[^/]+/" top "${inc}")
    string(REGEX REPLACE "/$" "" top "${top}")
    if(NOT top STREQUAL folder AND NOT top IN_LIST ui_below_${folder})
      string(APPEND faults "  ui/${f}: includes \"${inc}\", which is not below ${folder}\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that cross the layers:\n${faults}")
endif()
message(STATUS "layers: ${CMAKE_CURRENT_LIST_FILE}: every include is in its place")
