# Turns the shader programs' .glsl files into one C++ source of string
# constants. Run as a script: cmake -DSHADER_DIR=... -DHEADER=... -DOUTPUT=...
# -DPROGRAMS=lit,env,... -P embed_shaders.cmake
#
# A program file holds a "[vertex]" and a "[fragment]" section; text before
# the first is the file's comment. A line #include "name" takes in name.glsl
# from the same folder. Every source begins with the MAX_BONE line, whose
# number is read from the C++ header so the two cannot disagree.

file(READ "${HEADER}" header_text)
string(REGEX MATCH "MAX_BONE = ([0-9]+)" found "${header_text}")
if(NOT found)
  message(FATAL_ERROR "MAX_BONE not found in ${HEADER}")
endif()
set(max_bone_line "#define MAX_BONE ${CMAKE_MATCH_1}\n")

function(expand_includes text out)
  set(result "${text}")
  string(REGEX MATCH "#include \"([a-z_]+)\"" directive "${result}")
  while(directive)
    set(snippet_file "${SHADER_DIR}/${CMAKE_MATCH_1}.glsl")
    if(NOT EXISTS "${snippet_file}")
      message(FATAL_ERROR "${directive}: no ${snippet_file}")
    endif()
    file(READ "${snippet_file}" snippet)
    string(REPLACE "${directive}" "${snippet}" result "${result}")
    string(REGEX MATCH "#include \"([a-z_]+)\"" directive "${result}")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

string(REPLACE "," ";" programs "${PROGRAMS}")
set(entries "    {nullptr, nullptr, nullptr},\n")
foreach(program ${programs})
  file(READ "${SHADER_DIR}/${program}.glsl" text)
  string(FIND "${text}" "[vertex]\n" vertex_at)
  string(FIND "${text}" "[fragment]\n" fragment_at)
  if(vertex_at EQUAL -1 OR fragment_at LESS vertex_at)
    message(FATAL_ERROR "${program}.glsl needs a [vertex] and then a [fragment] section")
  endif()
  math(EXPR vertex_start "${vertex_at} + 9")
  math(EXPR vertex_length "${fragment_at} - ${vertex_start}")
  math(EXPR fragment_start "${fragment_at} + 11")
  string(SUBSTRING "${text}" ${vertex_start} ${vertex_length} vertex)
  string(SUBSTRING "${text}" ${fragment_start} -1 fragment)
  expand_includes("${vertex}" vertex)
  expand_includes("${fragment}" fragment)
  string(APPEND entries "    {\"${program}\",\n     R\"glsl(${max_bone_line}${vertex})glsl\",\n"
                        "     R\"glsl(${max_bone_line}${fragment})glsl\"},\n")
endforeach()

string(CONCAT generated "// Generated from core/shaders/*.glsl by embed_shaders.cmake; edit those.\n"
                        "#include \"core/shaders/sources.h\"\n\n"
                        "const shader_source shader_sources[8] = {\n${entries}};\n")
# Rewrite only on change, so the library is not rebuilt for nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
endif()
if(NOT previous STREQUAL generated)
  file(WRITE "${OUTPUT}" "${generated}")
endif()
