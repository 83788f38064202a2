# Debian packages from the install's components (cpack -G DEB in the build
# folder; scripts/package.sh makes the build the packages want):
#   snowsled         (games)     the programs, the default scene, the desktop entry
#   libsnowsled1     (libs)      the shared engine
#   libsnowsled-dev  (libdevel)  headers, the .so link, CMake package, pkg-config file
# A build with a static engine makes no libsnowsled1, and libsnowsled-dev
# holds the static library. The variables SNOWSLED_COMPONENTS,
# SNOWSLED_PACKAGE_<component> and SNOWSLED_MAINTAINER come from
# SnowsledInstall.cmake.
set(CPACK_PACKAGE_NAME snowsled)
set(CPACK_PACKAGE_VENDOR "The Snowsled developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SNOWSLED_MAINTAINER}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${SNOWSLED_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
foreach(component ${SNOWSLED_COMPONENTS})
  string(TOUPPER ${component} upper)
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${SNOWSLED_PACKAGE_${component}})
endforeach()
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION games)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)

# dpkg-shlibdeps names the packages of every library the programs and the
# engine link (freeglut, GLU, GL, assimp, libpng, the C++ runtime); the engine
# itself is found in the build folder, and the packages that use it depend
# on libsnowsled1 of the same version.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
if(library IN_LIST SNOWSLED_COMPONENTS)
  set(CPACK_COMPONENT_PROGRAMS_DEPENDS library)
  set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
  # A shlibs file, so that programs built on the engine depend on
  # libsnowsled1 of at least this version; and the ldconfig trigger, which
  # Debian uses instead of maintainer scripts that call ldconfig.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # CPack also writes postinst and postrm scripts that call ldconfig, which
  # the trigger replaces; they are taken out of the built package.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/dropLdconfigScripts.cmake)
endif()

# CPack indents the extended descriptions and marks their empty lines.
set(engine_description
  "The Snowsled engine holds the geometry of points, triangles and 4x4 matrices
with exact ray-triangle and triangle-triangle tests, readers for model files
and SGI images, axis-aligned bounding-box trees with line probes and
collision of two placed trees, a scene graph that rests a sled on a terrain
with vertical probes, and the motion of a sled that rides down a slope. It
needs no GL.")
set(CPACK_DEBIAN_PROGRAMS_DESCRIPTION
  "sled ride over snow-covered hills among trees, in 3D
Snowsled shows a sled on snow-covered terrain among trees in an OpenGL
window. The keys step and turn the sled, which always rests on the ground
under it; in ride mode it slides down the hill under gravity, friction and
air drag, and the trees stop it.

The package holds the program with a default scene and a desktop entry, the
scene generator snowscene, which writes new scenes from a seed, from a
greyscale heightmap or from the user's own meshes, and snowimport, which
turns a mesh of any common format into a model file for the program.")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "engine of the Snowsled sled ride, without GL (shared library)
${engine_description}

This package holds the shared library.")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "engine of the Snowsled sled ride, without GL (development files)
${engine_description}

This package holds the headers (snowsled/snowsled.h includes them all), the
CMake package (find_package(Snowsled), target Snowsled::engine) and the
pkg-config file (snowsled).")

include(CPack)
