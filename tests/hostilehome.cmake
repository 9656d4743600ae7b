# A user's home with a preferences file and a settings history no test may read or touch:
# every test runs with HOME, XDG_CONFIG_HOME and XDG_DATA_HOME here.
#   cmake -DHOME_DIR=... -DACTION=create|check -P hostilehome.cmake
# "create" writes the preferences file (tariffs in whole units, the second currency,
# time-only counting, recent files) and one history entry of the simulated taximeter's
# serial number, both dated long ago; "check" fails unless each is still there byte for
# byte, never written since, and alone in its folder.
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
set(data "${HOME_DIR}/.local/share")
set(entry_name "zr58-config/history/001234/20010203-040506-000_fw0401_written.zrs")
set(entry "${data}/${entry_name}")
# A whole kind '3' settings file: "ZR3" and 50 bytes of a user's own settings (all
# printable, so that CMake writes and reads them as text).
set(entry_content "ZR3a user's own taximeter settings, never to be read!")

# Fails unless path still holds content, written at the stamp.
function(check_untouched path content)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "${path} was removed")
  endif()
  file(READ "${path}" now)
  if(NOT now STREQUAL content)
    message(FATAL_ERROR "${path} was changed:\n${now}")
  endif()
  file(TIMESTAMP "${path}" written "%Y-%m-%d %H:%M:%S" UTC)
  if(NOT written STREQUAL stamp)
    message(FATAL_ERROR "${path} was written at ${written} (same bytes)")
  endif()
endfunction()

if(ACTION STREQUAL "create")
  file(REMOVE_RECURSE "${HOME_DIR}")
  file(MAKE_DIRECTORY "${HOME_DIR}/.config" "${HOME_DIR}/Documents")
  file(WRITE "${ini}" "${content}")
  get_filename_component(entry_dir "${entry}" DIRECTORY)
  file(MAKE_DIRECTORY "${entry_dir}")
  file(WRITE "${entry}" "${entry_content}")
  execute_process(COMMAND touch -d "${stamp} UTC" "${ini}" "${entry}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot date ${ini} and ${entry}")
  endif()
elseif(ACTION STREQUAL "check")
  check_untouched("${ini}" "${content}")
  # Nor anything else of the user's configuration, such as Qt's file dialog history.
  file(GLOB_RECURSE written_files LIST_DIRECTORIES false RELATIVE "${HOME_DIR}/.config"
       "${HOME_DIR}/.config/*")
  if(NOT written_files STREQUAL "zr-58e_st.ini")
    message(FATAL_ERROR "tests wrote into ${HOME_DIR}/.config: ${written_files}")
  endif()
  # The user's settings history: its one entry as it was, and nothing added to the data
  # folder (no entry of a tested taximeter, nothing of Qt's).
  check_untouched("${entry}" "${entry_content}")
  file(GLOB_RECURSE data_files LIST_DIRECTORIES true RELATIVE "${data}" "${data}/*")
  list(SORT data_files)
  set(expected "zr58-config;zr58-config/history;zr58-config/history/001234;${entry_name}")
  if(NOT data_files STREQUAL expected)
    message(FATAL_ERROR "tests wrote into ${data}: ${data_files}")
  endif()
else()
  message(FATAL_ERROR "ACTION must be create or check")
endif()
