// The GLSL texts of the shader programs, compiled into the binary from the
// .glsl files beside this header by embed_shaders.cmake.
#pragma once

struct shader_source {
    const char* name;
    const char* vertex;
    const char* fragment;
};

// Indexed by shader_program_id; entry 0, the fixed-function pipeline, is empty.
extern const shader_source shader_sources[8];
