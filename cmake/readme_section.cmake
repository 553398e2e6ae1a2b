# cmake -DREADME=... -DHEADING=... -DOUTPUT=... -DNAME=... -P readme_section.cmake
#
# Writes a header that holds one section of the README, from its "## HEADING" line up to the next
# heading of the same level, as the string_view NAME: the program shows the README's own words.
file(READ "${README}" text)
string(FIND "${text}" "## ${HEADING}\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no section '## ${HEADING}'")
endif()
string(SUBSTRING "${text}" ${start} -1 rest)
string(LENGTH "## ${HEADING}\n" heading_length)
string(SUBSTRING "${rest}" ${heading_length} -1 after_heading)
string(FIND "${after_heading}" "\n## " next)
if(next EQUAL -1)
  set(section "${rest}")
else()
  math(EXPR section_length "${heading_length} + ${next} + 1")
  string(SUBSTRING "${rest}" 0 ${section_length} section)
endif()
string(FIND "${section}" ")qvreadme\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "the section '${HEADING}' holds the header's closing delimiter")
endif()
file(WRITE "${OUTPUT}.new"
  "// Made by cmake/readme_section.cmake from README.md: edit the README, not this.\n"
  "#pragma once\n#include <string_view>\n"
  "inline constexpr std::string_view ${NAME} = R\"qvreadme(${section})qvreadme\";\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
