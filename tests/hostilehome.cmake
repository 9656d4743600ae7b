# A user's home with a preferences file no test may read or touch: every test runs with
# HOME and XDG_CONFIG_HOME here.
#   cmake -DHOME_DIR=... -DACTION=create|check -P hostilehome.cmake
# "create" writes the file (tariffs in whole units, the second currency, time-only
# counting, recent files) dated long ago; "check" fails unless it is still there byte for
# byte, never written since, and alone in the configuration folder.
set(ini "${HOME_DIR}/.config/zr-58e_st.ini")
set(stamp "2001-02-03 04:05:06")
set(content "; A user's own preferences: running the tests must leave this file as it is.\n\
[settings]\n\
cnt_mode=1\n\
lang=1\n\
is_ones=1\n\
[recent]\n\
1=${HOME_DIR}/Documents/hostile-1.zrs\n\
2=/nonexistent/hostile-2.zrs\n")

if(ACTION STREQUAL "create")
  file(REMOVE_RECURSE "${HOME_DIR}")
  file(MAKE_DIRECTORY "${HOME_DIR}/.config" "${HOME_DIR}/Documents")
  file(WRITE "${ini}" "${content}")
  execute_process(COMMAND touch -d "${stamp} UTC" "${ini}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot date ${ini}")
  endif()
elseif(ACTION STREQUAL "check")
  if(NOT EXISTS "${ini}")
    message(FATAL_ERROR "${ini} was removed")
  endif()
  file(READ "${ini}" now)
  if(NOT now STREQUAL content)
    message(FATAL_ERROR "${ini} was changed:\n${now}")
  endif()
  file(TIMESTAMP "${ini}" written "%Y-%m-%d %H:%M:%S" UTC)
  if(NOT written STREQUAL stamp)
    message(FATAL_ERROR "${ini} was written at ${written} (same bytes)")
  endif()
  # Nor anything else of the user's configuration, such as Qt's file dialog history.
  file(GLOB_RECURSE written_files LIST_DIRECTORIES false RELATIVE "${HOME_DIR}/.config"
       "${HOME_DIR}/.config/*")
  if(NOT written_files STREQUAL "zr-58e_st.ini")
    message(FATAL_ERROR "tests wrote into ${HOME_DIR}/.config: ${written_files}")
  endif()
else()
  message(FATAL_ERROR "ACTION must be create or check")
endif()
