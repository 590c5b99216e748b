# The temporary directory of a test run: `cmake -DDIR=<dir> -DSTEP=prepare`
# makes it afresh (what an earlier run kept goes), and others may pass
# through it, for the tests that run a program as another user;
# `-DSTEP=check` fails if any test left something in it, then removes it.
# QUABBLER_KEEP_TEST_DIRS keeps what was left, until the next run, for a look
# at a failed run.
if(STEP STREQUAL "prepare")
  file(REMOVE_RECURSE "${DIR}")
  file(MAKE_DIRECTORY "${DIR}")
  file(CHMOD "${DIR}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
elseif(STEP STREQUAL "check")
  file(GLOB left RELATIVE "${DIR}" "${DIR}/*" "${DIR}/.*")
  if(left AND NOT "$ENV{QUABBLER_KEEP_TEST_DIRS}" STREQUAL "" AND NOT "$ENV{QUABBLER_KEEP_TEST_DIRS}" STREQUAL "0")
    message(STATUS "Kept in ${DIR}: ${left}")
    return()
  endif()
  file(REMOVE_RECURSE "${DIR}")
  if(left)
    message(FATAL_ERROR "Tests left these in ${DIR}: ${left}")
  endif()
else()
  message(FATAL_ERROR "STEP is prepare or check")
endif()
