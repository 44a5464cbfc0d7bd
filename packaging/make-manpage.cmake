# Writes the manual page tavlo.1.gz from the program's own --help, so the
# page says what the installed program says.
#   cmake -DPROGRAM=... -DOUTPUT=.../tavlo.1.gz -DVERSION=... -DDATE=... -DSUMMARY=... -P make-manpage.cmake
# The data folder is shown for a generic home rather than the builder's.
execute_process(COMMAND env -i "HOME=/home/utilisateur" "${PROGRAM}" --help
  OUTPUT_VARIABLE help RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed: ${code}")
endif()
string(REPLACE "/home/utilisateur" "~" help "${help}")

# The usage line becomes the synopsis; the rest is shown as the program
# prints it. roff escapes: backslashes, minus signs, and a line starting with
# a dot or a quote would be read as a request.
string(FIND "${help}" "\n\n" end)
if(end LESS 0)
  message(FATAL_ERROR "${PROGRAM} --help has no usage line")
endif()
math(EXPR end "${end} + 2")
string(SUBSTRING "${help}" ${end} -1 body)
string(REPLACE "\\" "\\e" body "${body}")
string(REPLACE "-" "\\-" body "${body}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" body "${body}")
string(REGEX REPLACE "\n+$" "" body "${body}")

file(WRITE "${OUTPUT_DIR}/tavlo.1"
".TH TAVLO 1 \"${DATE}\" \"TAVLO ${VERSION}\" \"Commandes utilisateur\"
.SH NAME
tavlo \\- ${SUMMARY}
.SH SYNOPSIS
.B tavlo
[\\fB\\-\\-help\\fR | \\fB\\-\\-version\\fR]
.SH DESCRIPTION
.nf
${body}
.fi
")
execute_process(COMMAND gzip -9nf "${OUTPUT_DIR}/tavlo.1" RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "gzip failed: ${code}")
endif()
