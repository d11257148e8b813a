# Writes the manual page of wirelab-cli, or of one of its commands, from its
# --help with help2man. Run by the build:
#   cmake -DHELP2MAN=… -DPROGRAM=… -DCOMMAND=term -DSUMMARY=… -DVERSION=… -DOUTPUT=… -DSEE_ALSO=page:page:… -P ManPage.cmake
if(COMMAND)
  set(help "${COMMAND} --help")
  string(REPLACE " " "-" name "${COMMAND}")
  set(page "wirelab-cli-${name}")
else()
  set(help "--help")
  set(page "wirelab-cli")
endif()
execute_process(
  COMMAND ${HELP2MAN} --no-info --no-discard-stderr "--help-option=${help}"
          "--version-string=${VERSION}" "--name=${SUMMARY}" ${PROGRAM}
  OUTPUT_VARIABLE text
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${page}")
endif()
# help2man names every page after the program; a command's page carries its own name.
string(TOUPPER "${page}" title)
string(REPLACE ".TH WIRELAB-CLI " ".TH ${title} " text "${text}")
string(REPLACE ".SH NAME\nwirelab-cli " ".SH NAME\n${page} " text "${text}")
set(references "")
string(REPLACE ":" ";" others "${SEE_ALSO}")
foreach(other IN LISTS others)
  if(NOT other STREQUAL page)
    string(APPEND references ".BR ${other} (1)\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${text}.SH \"SEE ALSO\"\n${references}")
