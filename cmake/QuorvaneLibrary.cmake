# quorvane_library(<name> SOURCES <files>... [PUBLIC_HEADERS <headers>... | ALL_HEADERS_PUBLIC])
#
# One folder, one static library, quorvane::<name>. Its users see only its public headers, as
# "<folder>/<header>.h" (the folder's own name), through an include root in the build tree that
# holds links to just those headers; the library itself sees all of its own. So nothing outside a
# folder can reach a header the folder keeps to itself, nor a folder it does not link.
function(quorvane_library name)
  cmake_parse_arguments(ARG "ALL_HEADERS_PUBLIC" "" "SOURCES;PUBLIC_HEADERS" ${ARGN})
  get_filename_component(folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
  set(target quorvane_${name})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  add_library(quorvane::${name} ALIAS ${target})

  if(ARG_ALL_HEADERS_PUBLIC)
    file(GLOB ARG_PUBLIC_HEADERS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" CONFIGURE_DEPENDS
         "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  endif()
  set(public_root "${CMAKE_BINARY_DIR}/include/public/${name}")
  file(REMOVE_RECURSE "${public_root}")
  file(MAKE_DIRECTORY "${public_root}/${folder}")
  foreach(header IN LISTS ARG_PUBLIC_HEADERS)
    file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}/${header}" "${public_root}/${folder}/${header}"
         SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} "$<BUILD_INTERFACE:${public_root}>")

  if(ARG_SOURCES)
    # The library's own sources (and its white-box tests, through quorvane_own_headers) find
    # every header of the folder under the same name.
    set(own_root "${CMAKE_BINARY_DIR}/include/own/${name}")
    file(MAKE_DIRECTORY "${own_root}")
    if(NOT EXISTS "${own_root}/${folder}")
      file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${own_root}/${folder}" SYMBOLIC)
    endif()
    target_include_directories(${target} BEFORE PRIVATE "${own_root}")
    target_link_libraries(${target} PRIVATE quorvane::warnings)
  endif()
endfunction()

# For tests that look inside a library: every header of its folder, not just the public ones.
function(quorvane_own_headers target)
  foreach(name IN LISTS ARGN)
    target_include_directories(${target} BEFORE PRIVATE "${CMAKE_BINARY_DIR}/include/own/${name}")
  endforeach()
endfunction()
