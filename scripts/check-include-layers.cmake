# Checks that the includes of Veltrane/ point down the layer order:
#
#   Support < Platform < Services < Model < the rule folders (one layer; they may include each
#   other) < Persistence < Scanning < Inventory < Views and App (one layer)
#
# A file may include files of its own layer and of lower layers. An include that points up fails
# the check unless the edge ("including file -> included file", both relative to the checkout) is
# listed in the allowlist; an allowlisted edge that no longer exists fails it too, so the list only
# shrinks and always says what is left to fix. The layer is the first folder below Veltrane/; a
# folder missing from the table below fails the check until it is given a layer.
#
# Run from anywhere: cmake -P scripts/check-include-layers.cmake
# (-DSOURCE_DIR=<checkout> and -DALLOWLIST=<file> override the defaults.)

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
endif()
if(NOT DEFINED ALLOWLIST)
  set(ALLOWLIST "${CMAKE_CURRENT_LIST_DIR}/include-layers-allowlist.txt")
endif()

set(layer_Support 0)
set(layer_Platform 1)
set(layer_Services 2)
set(layer_Model 3)
foreach(folder IN ITEMS Catalog Sources Updates Vendors Packages Plugins Homebrew AppStore Hosted)
  set(layer_${folder} 4)
endforeach()
set(layer_Persistence 5)
set(layer_Scanning 6)
set(layer_Inventory 7)
set(layer_Views 8)
set(layer_App 8)

set(failures "")

# The layer of a path "Veltrane/<Folder>/..." into `out`; records a failure for an unknown folder.
function(layer_of path out)
  if(NOT path MATCHES "^Veltrane/([^/]+)/")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(folder "${CMAKE_MATCH_1}")
  if(NOT DEFINED layer_${folder})
    set(failures "${failures}  ${path}: the folder Veltrane/${folder} has no layer in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}\n" PARENT_SCOPE)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(${out} "${layer_${folder}}" PARENT_SCOPE)
endfunction()

# The allowlist: one edge a line, "#" starts a comment.
set(allowed "")
if(EXISTS "${ALLOWLIST}")
  file(STRINGS "${ALLOWLIST}" allowlist_lines)
  foreach(line IN LISTS allowlist_lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([^ ]+) -> ([^ ]+)$")
      string(APPEND failures "  ${ALLOWLIST}: not an edge \"<file> -> <included file>\": ${line}\n")
      continue()
    endif()
    list(APPEND allowed "${line}")
  endforeach()
endif()

file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/Veltrane/*.h" "${SOURCE_DIR}/Veltrane/*.cpp")
list(SORT sources)

set(upward "")
set(checked_includes 0)
foreach(source IN LISTS sources)
  layer_of("${source}" source_layer)
  if(source_layer STREQUAL "")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]Veltrane/")
  foreach(include IN LISTS includes)
    if(NOT include MATCHES "[\"<](Veltrane/[^\">]+)[\">]")
      continue()
    endif()
    set(target "${CMAKE_MATCH_1}")
    math(EXPR checked_includes "${checked_includes} + 1")
    layer_of("${target}" target_layer)
    if(NOT target_layer STREQUAL "" AND target_layer GREATER source_layer)
      list(APPEND upward "${source} -> ${target}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES upward)

set(new_edges "")
foreach(edge IN LISTS upward)
  if(NOT edge IN_LIST allowed)
    string(APPEND new_edges "  ${edge}\n")
  endif()
endforeach()
set(stale_edges "")
foreach(edge IN LISTS allowed)
  if(NOT edge IN_LIST upward)
    string(APPEND stale_edges "  ${edge}\n")
  endif()
endforeach()

if(NOT new_edges STREQUAL "")
  string(APPEND failures "Includes that point up the layer order (move the type or function to the lowest layer that needs it):\n${new_edges}")
endif()
if(NOT stale_edges STREQUAL "")
  string(APPEND failures "Allowlisted edges that no longer exist (delete them from ${ALLOWLIST}):\n${stale_edges}")
endif()

list(LENGTH sources source_count)
list(LENGTH upward upward_count)
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "Include layers: ${source_count} files, ${checked_includes} includes, ${upward_count} upward.\n${failures}")
endif()
message(STATUS "Include layers: ${source_count} files, ${checked_includes} includes, ${upward_count} upward, all allowlisted.")
