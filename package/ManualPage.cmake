# Writes the gzipped manual page of one of our programs from its --help and --version, with
# help2man. Run with cmake -P and -DHELP2MAN= -DGZIP= -DPROGRAM=<path> -DNAME=<one line>
# -DVERSION= -DOUTPUT=<file.1.gz>, and -DINCLUDE=<file.h2m> for sections of the page that the
# help does not hold.
get_filename_component(folder ${PROGRAM} DIRECTORY)
get_filename_component(command ${PROGRAM} NAME)
get_filename_component(page ${OUTPUT} NAME_WLE)
get_filename_component(work ${OUTPUT} DIRECTORY)
# The program is found by name, so that the page shows no build folder; the settings path it
# names is the reader's, not the builder's. An instrumented build's leak report is no part of it.
set(ENV{PATH} "${folder}:$ENV{PATH}")
set(ENV{HOME} "/sonivex-home")
unset(ENV{XDG_CONFIG_HOME})
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
# The help holds Russian: help2man reads it in the locale it runs the program under (C, ASCII,
# unless told), and writes every other character as "?".
set(ENV{LC_ALL} "C.UTF-8")
set(include)
if(INCLUDE)
  set(include "--include=${INCLUDE}")
endif()
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --locale=C.UTF-8 --section=1 "--name=${NAME}"
                        "--version-string=${command} ${VERSION}" ${include} --output=${work}/${page} ${command}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man could not write the manual page of ${command}")
endif()
file(READ ${work}/${page} text)
string(REPLACE "/sonivex\\-home/" "~/" text "${text}")
file(WRITE ${work}/${page} "${text}")
execute_process(COMMAND ${GZIP} -9nf ${work}/${page} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip could not compress ${work}/${page}")
endif()
