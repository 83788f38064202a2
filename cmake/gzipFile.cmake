# Compresses one file as Debian wants its manual pages and changelogs: at
# the highest level, without the name and time stamp of the original (so the
# same file gives the same bytes).
# Usage: cmake -DIN=FILE -DOUT=FILE.gz -P gzipFile.cmake
execute_process(COMMAND gzip -9 -n -c "${IN}" OUTPUT_FILE "${OUT}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip could not compress ${IN}")
endif()
