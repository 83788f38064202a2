# Run by CPack after it has built the packages (CPACK_POST_BUILD_SCRIPTS).
# CPack gives a package with a shared library maintainer scripts that call
# ldconfig; Debian updates the cache through the ldconfig trigger instead,
# which the package declares (packaging/triggers), and lintian warns about
# the scripts. This takes them out of the library's package: it is unpacked,
# the two scripts go if they do nothing but that, and it is packed again.
find_program(DPKG_DEB dpkg-deb REQUIRED)
foreach(package ${CPACK_PACKAGE_FILES})
  get_filename_component(name ${package} NAME)
  if(NOT name MATCHES "^libsnowsled[0-9]+_")
    continue()
  endif()
  set(tree ${CPACK_TOPLEVEL_DIRECTORY}/repack)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND ${DPKG_DEB} --raw-extract ${package} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  foreach(script postinst postrm)
    set(file ${tree}/DEBIAN/${script})
    if(EXISTS ${file})
      file(STRINGS ${file} lines)
      list(FILTER lines EXCLUDE REGEX "^(#!/bin/sh|set -e|ldconfig|[ \t]*|if .*then|fi|.*ldconfig.*|#.*)$")
      if(lines)
        message(FATAL_ERROR "${name}: ${script} does more than call ldconfig: ${lines}")
      endif()
      file(REMOVE ${file})
    endif()
  endforeach()
  execute_process(COMMAND ${DPKG_DEB} --root-owner-group --build ${tree} ${package}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
endforeach()
