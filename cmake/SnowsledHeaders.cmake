# The engine's public headers, as a consumer includes them:
# <snowsled/bvh/AABB.h>, <snowsled/math/Matrix.h>, ..., and all of them
# through <snowsled/snowsled.h>; <snowsled/version.h> holds the version.
# Included by the top-level CMakeLists.txt before the engine target, which
# depends on snowsled_headers.
#
# Every header of the engine's folders is public except the drawing headers
# (the GL library's, by the same name rule as its sources) and those listed
# here, which are the engine's own; but a listed header that a public header
# includes, directly or not, is installed with it (and compiled alone too),
# since the public one cannot compile without it. So a new header is
# installed, joins the umbrella header and is compiled alone by its test
# without being named anywhere; a header for the engine's own use is named
# here. A name here that no longer exists is only reported.
set(SNOWSLED_INTERNAL_HEADERS
  math/hugePages.h math/rayTriangle.h math/tritri.h math/vectorOps.h
  assets/numberScan.h assets/scanStream.h assets/triangleReader.h
  bvh/boxes.h bvh/collision.h bvh/collisionTree.h bvh/lineWalk.h bvh/placement.h
  bvh/smallStack.h bvh/treeBuilder.h)

# Installed, a header finds the others by a path relative to its own folder
# ("../math/geometry.h"). A quoted include is looked up beside the including
# file first, so our headers always find each other within one installation,
# whatever the consumer's include path holds; and the consumer needs only
# -I<prefix>/include, never -I<prefix>/include/snowsled, which would let a
# "math/geometry.h" or "scene/sceneGraph.h" of its own and ours take each
# other's place. The sources keep their includes from src/; the build writes
# the installed form of each public header into this folder, which is also
# what the engine's users in the build tree (add_subdirectory) include.
set(SNOWSLED_HEADER_STAGE ${PROJECT_BINARY_DIR}/include)

set(SNOWSLED_PUBLIC_HEADERS "")
foreach(dir ${SNOWSLED_ENGINE_DIRS})
  file(GLOB_RECURSE found RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/${dir}/*.h)
  list(APPEND SNOWSLED_PUBLIC_HEADERS ${found})
endforeach()
list(SORT SNOWSLED_PUBLIC_HEADERS)
list(FILTER SNOWSLED_PUBLIC_HEADERS EXCLUDE REGEX "${SNOWSLED_DRAW_RULE}")
foreach(header ${SNOWSLED_INTERNAL_HEADERS})
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/${header})
    message(AUTHOR_WARNING "SNOWSLED_INTERNAL_HEADERS names ${header}, which is gone.")
  endif()
endforeach()
set(all_headers ${SNOWSLED_PUBLIC_HEADERS})
list(REMOVE_ITEM SNOWSLED_PUBLIC_HEADERS ${SNOWSLED_INTERNAL_HEADERS})
list(JOIN SNOWSLED_ENGINE_DIRS "|" engine_dirs)
# What the public headers include from the engine, until nothing is added.
set(pending ${SNOWSLED_PUBLIC_HEADERS})
while(pending)
  list(POP_FRONT pending header)
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/${header} includes
    REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${engine_dirs})/")
  foreach(line ${includes})
    string(REGEX REPLACE "^.*\"([^\"]+)\".*$" "\\1" included "${line}")
    if(included IN_LIST all_headers AND NOT included IN_LIST SNOWSLED_PUBLIC_HEADERS)
      list(APPEND SNOWSLED_PUBLIC_HEADERS ${included})
      list(APPEND pending ${included})
    endif()
  endforeach()
endwhile()
list(SORT SNOWSLED_PUBLIC_HEADERS)

set(staged "")
foreach(header ${SNOWSLED_PUBLIC_HEADERS})
  # A GL header in a public header would tie every consumer to GL.
  file(STRINGS ${PROJECT_SOURCE_DIR}/src/${header} gl_includes
    REGEX "^[ \t]*#[ \t]*include[ \t]*<GL/")
  if(gl_includes)
    message(FATAL_ERROR "src/${header} includes GL: the engine's headers are GL-free. "
      "Drawing goes into a header whose name ends in _draw.h or Draw.h (the GL library).")
  endif()
  string(REGEX REPLACE "[^/]+" ".." up "${header}")
  get_filename_component(up "${up}" DIRECTORY)
  set(out ${SNOWSLED_HEADER_STAGE}/snowsled/${header})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/src/${header} -DOUT=${out}
      -DUP=${up}/ -DDIRS=${engine_dirs} -P ${PROJECT_SOURCE_DIR}/cmake/stageHeader.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/src/${header} ${PROJECT_SOURCE_DIR}/cmake/stageHeader.cmake
    COMMENT "Staging snowsled/${header}" VERBATIM)
  list(APPEND staged ${out})
endforeach()
add_custom_target(snowsled_headers ALL DEPENDS ${staged})

configure_file(${PROJECT_SOURCE_DIR}/cmake/version.h.in
  ${SNOWSLED_HEADER_STAGE}/snowsled/version.h @ONLY)
# The umbrella: the version, then every public header in name order.
set(umbrella "// Every public header of the Snowsled engine.\n#pragma once\n\n#include \"version.h\"\n")
foreach(header ${SNOWSLED_PUBLIC_HEADERS})
  string(APPEND umbrella "#include \"${header}\"\n")
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/snowsled.h.new "${umbrella}")
configure_file(${PROJECT_BINARY_DIR}/snowsled.h.new ${SNOWSLED_HEADER_STAGE}/snowsled/snowsled.h
  COPYONLY)
# A header that stopped being public leaves the staging folder too, so that
# the build tree's users cannot go on including it.
set(SNOWSLED_INSTALLED_HEADERS ${SNOWSLED_PUBLIC_HEADERS} version.h snowsled.h)
file(GLOB_RECURSE staged_before RELATIVE ${SNOWSLED_HEADER_STAGE}/snowsled
  ${SNOWSLED_HEADER_STAGE}/snowsled/*.h)
foreach(header ${staged_before})
  if(NOT header IN_LIST SNOWSLED_INSTALLED_HEADERS)
    file(REMOVE ${SNOWSLED_HEADER_STAGE}/snowsled/${header})
  endif()
endforeach()
# SNOWSLED_INSTALLED_HEADERS: every header a consumer can include, what the
# install puts under include/snowsled and the header test compiles one by one.
