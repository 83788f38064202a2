# Writes a public header in its installed form: its includes of the engine's
# other headers ("math/geometry.h", relative to src/) become relative to its
# own folder ("../math/geometry.h"). Nothing else changes.
# Usage: cmake -DIN=FILE -DOUT=FILE -DUP=../ -DDIRS=math|assets|... -P stageHeader.cmake
file(READ "${IN}" text)
string(REGEX REPLACE "#include \"(${DIRS})/" "#include \"${UP}\\1/" text "${text}")
file(WRITE "${OUT}" "${text}")
