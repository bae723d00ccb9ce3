# instgen_left_out(WHY): a part whose tools or libraries are missing. In CI (CI=true), where
# scripts/deps.sh installs all of them, configuring fails, so that no test is ever skipped
# there unseen; elsewhere WHY is said and the calling file returns, leaving the part out.
macro(instgen_left_out why)
  if("$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${why} (scripts/deps.sh --test installs them)")
  endif()
  message(STATUS "instgen: left out: ${why} (scripts/deps.sh --test installs them)")
  return()
endmacro()
