// Building, switching and feeding the GLSL programs through the ARB shader
// objects. Entry points come from gl_ext_functions; the caller has checked
// the shader flags before init_shader_programs.
#include "core/shaders.h"

#include "core/gl_extensions.h"
#include "core/memory.h"
#include "core/shaders/sources.h"
#include "core/globals.h"
#include "kevo/kevo.h"

#include <algorithm>
#include <string>

// Builds the GLSL programs from shader_sources and keeps two records of what is in use:
// current_shader_program, the id last asked for, and bound_program, the object bound for it.
// init_shader_programs must run first: it compiles and links each id, adds a rigid variant to the
// model programs and sets the sampler units. Afterwards use_shader_program switches programs,
// while set_shader_envmat and set_shader_bones feed their uniforms. With no bones,
// set_shader_bones binds the rigid variant under the same id.
shader_program shader_programs[shader_program_count];
// Does not change when a rigid variant is bound, so it cannot tell which object is in use.
shader_program_id current_shader_program = fixed_function_program;

namespace {

// The program object in use, which for a model program may be its rigid
// variant, and the nbones each program was last given (-1 = unknown).
GLhandleARB bound_program = 0;
int program_nbones[shader_program_count];

// Swaps objects under the current id, skipping redundant binds. Neither current_shader_program nor
// shader_switch_count changes.
void bind_program_object(GLhandleARB program) {
    if (program == bound_program) return;
    bound_program = program;
    gl_ext_functions.glUseProgramObjectARB(program);
}

// The programs that draw models (and include the bone transform).
bool is_model_program(shader_program_id id) { return id >= lit_program && id <= norm_spec_lit_program; }

// envmat of the two environment programs; never reset.
GLint envmat_locations[2] = {-1, -1};
// In step with envmat_locations: the same index means the same program in both.
constexpr shader_program_id envmat_programs[2] = {env_program, norm_env_program};

// A null name marks an unused slot, as in the entries with one sampler.
struct sampler_unit {
    const char* name;
    int unit;
};
struct program_samplers {
    shader_program_id id;
    sampler_unit samplers[2];
};
// "tex" is never set: it reads texture unit 0 everywhere.
constexpr program_samplers sampler_bindings[] = {
    {norm_lit_program, {{"nmap", 1}}},
    {norm_env_program, {{"nmap", 1}}},
    {norm_spec_lit_program, {{"nmap", 1}, {"smap", 2}}},
    {terrain_normals_program, {{"base", 1}}},
    {terrain_program, {{"nmap", 1}, {"smap", 2}}},
};

// Writes the object's info log, if it has one, whether or not the step
// succeeded: warnings matter too.
void log_info_log(GLhandleARB object, const char* what, const char* name) {
    GLint length = 0;
    gl_ext_functions.glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 0) return;
    auto* text = static_cast<char*>(allocate_memory(static_cast<size_t>(length)));
    if (!text) return;
    // With this and the forced terminator below, text is a valid string even if the log call
    // writes nothing.
    text[0] = '\0';
    gl_ext_functions.glGetInfoLogARB(object, length, nullptr, text);
    text[length - 1] = '\0';
    kevo_log("%s for %s:\n%s\n", what, name, text);
    free_memory(text);
}

// The log is written before the status is read, so a failed compile leaves its messages behind.
// Returns 1 or 0.
int compile_shader(GLhandleARB shader, const char* what, const char* name) {
    gl_ext_functions.glCompileShaderARB(shader);
    log_info_log(shader, what, name);
    GLint compiled = 0;
    gl_ext_functions.glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    return compiled != 0;
}

// The rigid variant of a built model program: its vertex source compiled
// with RIGID, linked with the program's own fragment shader. A variant that
// does not build is left out, and the program draws everything as before.
void build_rigid_variant(shader_program& p, const shader_source& source) {
    const gl_ext_function_table& gl = gl_ext_functions;
    // The define must precede the code that tests it. GLSL wants "#version" before everything but
    // comments and blanks, so the vertex source cannot carry one here.
    const std::string text = std::string("#define RIGID\n") + source.vertex;
    const char* vertex_source = text.c_str();
    p.rigid_vertex_shader = gl.glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    gl.glShaderSourceARB(p.rigid_vertex_shader, 1, &vertex_source, nullptr);
    // Stays 0 when the compile fails, so one clean-up below serves both failures.
    GLint linked = 0;
    if (compile_shader(p.rigid_vertex_shader, "vertex shader status (rigid)", source.name)) {
        p.rigid_program = gl.glCreateProgramObjectARB();
        gl.glAttachObjectARB(p.rigid_program, p.rigid_vertex_shader);
        // Shared with the main program and owned by it; the failure path below therefore leaves
        // the fragment shader alone.
        gl.glAttachObjectARB(p.rigid_program, p.fragment_shader);
        gl.glLinkProgramARB(p.rigid_program);
        log_info_log(p.rigid_program, "link status (rigid)", source.name);
        gl.glGetObjectParameterivARB(p.rigid_program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    }
    if (linked) return;
    // The program goes first, which releases its hold on the vertex shader deleted next.
    if (p.rigid_program) gl.glDeleteObjectARB(p.rigid_program);
    gl.glDeleteObjectARB(p.rigid_vertex_shader);
    // Zero handles are how the other functions know that there is no variant.
    p.rigid_program = p.rigid_vertex_shader = 0;
}

}  // namespace

// Writes the handles through references as it goes, so on failure delete_shader_programs finds the
// unfinished objects, provided they are members of shader_programs. That clean-up removes all
// programs, not just this one. Returns 1 when linked, else 0.
int build_shader_program(GLhandleARB& program, GLhandleARB& vertex_shader, GLhandleARB& fragment_shader,
                         const char* vertex_source, const char* fragment_source, const char* name) {
    const gl_ext_function_table& gl = gl_ext_functions;
    vertex_shader = gl.glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    fragment_shader = gl.glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
    gl.glShaderSourceARB(vertex_shader, 1, &vertex_source, nullptr);
    gl.glShaderSourceARB(fragment_shader, 1, &fragment_source, nullptr);
    // A failed vertex shader ends the test, so the fragment shader is then neither compiled nor
    // logged.
    if (!compile_shader(vertex_shader, "vertex shader status", name) ||
        !compile_shader(fragment_shader, "fragment shader status", name)) {
        delete_shader_programs();
        return 0;
    }
    program = gl.glCreateProgramObjectARB();
    gl.glAttachObjectARB(program, vertex_shader);
    gl.glAttachObjectARB(program, fragment_shader);
    gl.glLinkProgramARB(program);
    log_info_log(program, "link status", name);
    GLint linked = 0;
    gl.glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    if (!linked) {
        delete_shader_programs();
        return 0;
    }
    return 1;
}

void delete_shader_programs() {
    const gl_ext_function_table& gl = gl_ext_functions;
    for (shader_program& p : shader_programs) {
        if (p.program) {
            // GL keeps a deleted shader alive while it is attached, so everything is detached
            // before the deletes below. The fragment shader may be attached to two programs.
            if (p.vertex_shader) gl.glDetachObjectARB(p.program, p.vertex_shader);
            if (p.fragment_shader) gl.glDetachObjectARB(p.program, p.fragment_shader);
        }
        if (p.rigid_program) {
            gl.glDetachObjectARB(p.rigid_program, p.rigid_vertex_shader);
            gl.glDetachObjectARB(p.rigid_program, p.fragment_shader);
        }
        for (GLhandleARB* object :
             {&p.rigid_vertex_shader, &p.rigid_program, &p.vertex_shader, &p.fragment_shader, &p.program}) {
            // Handles are zeroed after deletion, so a second call finds nothing to delete.
            if (*object) gl.glDeleteObjectARB(*object);
            *object = 0;
        }
    }
}

int init_shader_programs() {
    if (!has_fragment_shader || !has_vertex_shader) return 0;
    // Forgets old handles without deleting their objects; delete_shader_programs has to come first
    // if programs exist.
    for (shader_program& p : shader_programs) p = shader_program{};
    bound_program = 0;
    // Starts at lit_program: ids before it have no source to build.
    for (shader_program_id id = lit_program; id < shader_program_count; ++id) {
        shader_program& p = shader_programs[id];
        const shader_source& source = shader_sources[id];
        if (!build_shader_program(p.program, p.vertex_shader, p.fragment_shader, source.vertex, source.fragment,
                                  source.name))
            return 0;
        // The result is not checked, since the main program can draw without its variant.
        if (is_model_program(id)) build_rigid_variant(p, source);
    }
    // No count equals -1, so the first set_shader_bones call for a program uploads nbones instead
    // of taking the shortcut.
    std::fill(std::begin(program_nbones), std::end(program_nbones), -1);
    for (const program_samplers& binding : sampler_bindings) {
        const shader_program& p = shader_programs[binding.id];
        if (!p.program) continue;
        // glUniform calls act on the program in use, so each one must be bound before its samplers
        // are set.
        use_shader_program(binding.id);
        // The main program comes last, so the bound object matches the current id again when the
        // loop ends.
        for (GLhandleARB program : {p.rigid_program, p.program}) {
            if (!program) continue;
            bind_program_object(program);
            for (const sampler_unit& sampler : binding.samplers) {
                if (!sampler.name) continue;
                GLint location = gl_ext_functions.glGetUniformLocationARB(program, sampler.name);
                // -1 means that the linked program has no such active uniform.
                if (location != -1) gl_ext_functions.glUniform1iARB(location, sampler.unit);
            }
        }
        use_shader_program(fixed_function_program);
    }
    return 1;
}

// Gives the main program even while its rigid variant is bound, and 0 for ids without a shader.
GLhandleARB get_shader_program_handle(shader_program_id id) {
    if (id < lit_program || id >= shader_program_count) return 0;
    return shader_programs[id].program;
}

void use_shader_program(shader_program_id id) {
    // Asking for the current id changes nothing: a rigid variant bound under it stays bound.
    if (id < 0 || id >= shader_program_count || id == current_shader_program) return;
    current_shader_program = id;
    bound_program = shader_programs[id].program;
    gl_ext_functions.glUseProgramObjectARB(bound_program);
    // Counts changes of id only; swaps to and from a rigid variant are left out.
    shader_switch_count += 1;
}

void set_shader_envmat(std::span<const float, 9> m) {
    // Uploaded transposed with the transpose flag off, so envmat multiplies
    // a vector exactly as m read row by row does.
    float t[9];
    // m[1], row 0 and column 1, goes to t[3], which GL reads as column 1, row 0.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) t[3 * k + j] = m[k + 3 * j];
    for (int i = 0; i < 2; ++i) {
        use_shader_program(envmat_programs[i]);
        // Looked up on first use and then kept.
        if (envmat_locations[i] == -1)
            envmat_locations[i] =
                gl_ext_functions.glGetUniformLocationARB(shader_programs[envmat_programs[i]].program, "envmat");
        gl_ext_functions.glUniformMatrix3fvARB(envmat_locations[i], 1, GL_FALSE, t);
        shader_program& p = shader_programs[envmat_programs[i]];
        if (!p.rigid_program) continue;
        // Uniforms belong to one program object, so the variant needs its own location and its own
        // upload.
        bind_program_object(p.rigid_program);
        if (p.rigid_envmat_location == -1)
            p.rigid_envmat_location = gl_ext_functions.glGetUniformLocationARB(p.rigid_program, "envmat");
        gl_ext_functions.glUniformMatrix3fvARB(p.rigid_envmat_location, 1, GL_FALSE, t);
        // Back to the main program, so that the object in use agrees with the id.
        bind_program_object(p.program);
    }
    // The caller's program is not restored; it has to be selected again before drawing.
    use_shader_program(fixed_function_program);
}

// Acts on the current program, so it belongs between use_shader_program and the draw. With the
// fixed function selected it does nothing.
void set_shader_bones(int count, const float* centres, const float* translations, const float* rotations) {
    if (current_shader_program < lit_program || current_shader_program >= shader_program_count) return;
    shader_program& p = shader_programs[current_shader_program];
    const gl_ext_function_table& gl = gl_ext_functions;
    // The palette holds MAX_BONE bones; a larger count would write past it.
    count = std::clamp(count, 0, MAX_BONE);
    // The palette goes to the program itself, whose nbones is 0 while the
    // rigid variant stands in for it.
    int& given = program_nbones[current_shader_program];
    // The shortcut needs the main program's nbones to be 0 already. The first call with count 0
    // uploads that and binds the variant at the end; later ones return here.
    if (count == 0 && given == 0 && p.rigid_program) {
        bind_program_object(p.rigid_program);
        return;
    }
    // An earlier draw may have left the rigid variant bound, and the uploads below must reach the
    // main program.
    bind_program_object(p.program);
    // One test covers all four locations, which are looked up together.
    if (p.nbones_location == -1) {
        p.nbones_location = gl.glGetUniformLocationARB(p.program, "nbones");
        p.bone_c_location = gl.glGetUniformLocationARB(p.program, "bone_c");
        p.bone_t_location = gl.glGetUniformLocationARB(p.program, "bone_t");
        p.bone_r_location = gl.glGetUniformLocationARB(p.program, "bone_r");
    }
    gl.glUniform1iARB(p.nbones_location, count);
    given = count;
    // With no bones the three arrays are not read. Otherwise they hold 3, 3 and 9 floats per bone,
    // with each rotation in column order.
    if (count > 0) {
        gl.glUniform3fvARB(p.bone_c_location, count, centres);
        gl.glUniform3fvARB(p.bone_t_location, count, translations);
        gl.glUniformMatrix3fvARB(p.bone_r_location, count, GL_FALSE, rotations);
    } else if (p.rigid_program) {
        // Only after nbones has been uploaded as 0, because the variant's binding redirects later
        // uniform calls.
        bind_program_object(p.rigid_program);
    }
}
