// The seven GLSL programs the game carries in its own code: lit, normal-
// mapped and environment-mapped models (skinning up to MAX_BONE bones on the
// graphics card) and the two terrain programs. Built once through the ARB
// shader objects; use_shader_program switches with a cache that counts only
// real switches.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <span>

// The size of the bone arrays in the programs; every source begins with
// this number's #define.
inline constexpr int MAX_BONE = 10;

// 0 is the fixed-function pipeline.
using shader_program_id = int;
enum : shader_program_id {
    fixed_function_program = 0,
    lit_program = 1,
    env_program = 2,
    norm_lit_program = 3,
    norm_env_program = 4,
    norm_spec_lit_program = 5,
    terrain_normals_program = 6,
    terrain_program = 7,
};
inline constexpr int shader_program_count = 8;

struct shader_program {
    GLhandleARB program = 0;
    GLhandleARB vertex_shader = 0;
    GLhandleARB fragment_shader = 0;
    // Looked up on first use; -1 until then.
    GLint nbones_location = -1;
    GLint bone_c_location = -1;
    GLint bone_t_location = -1;
    GLint bone_r_location = -1;
    // The model programs' variant without skinning (0 = none: the program
    // itself draws models without bones), sharing the fragment shader; it is
    // in use while the current program's palette has no bones.
    GLhandleARB rigid_program = 0;
    GLhandleARB rigid_vertex_shader = 0;
    GLint rigid_envmat_location = -1;
};

extern shader_program shader_programs[shader_program_count];  // entry 0 stays empty
extern shader_program_id current_shader_program;

// 1 when all seven programs were built; 0 (and nothing left behind) else.
int init_shader_programs();
// Compiles and links one program, logging the info logs; on failure every
// program object is deleted and 0 returned.
int build_shader_program(GLhandleARB& program, GLhandleARB& vertex_shader, GLhandleARB& fragment_shader,
                         const char* vertex_source, const char* fragment_source, const char* name);
void delete_shader_programs();
GLhandleARB get_shader_program_handle(shader_program_id id);
// Ids outside 0..7 are ignored.
void use_shader_program(shader_program_id id);
// m is a 3x3 matrix row by row; it becomes the envmat of the two
// environment programs, and the fixed-function pipeline is left current.
void set_shader_envmat(std::span<const float, 9> m);
// The bone palette of the current program: count centres and translations
// (3 floats each) and rotations (9 floats each, column by column). With no
// bones a model program's rigid variant takes over until the next palette.
void set_shader_bones(int count, const float* centres, const float* translations, const float* rotations);
