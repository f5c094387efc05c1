// The seven shader programs on the test driver: building, switching, the
// uniforms they are fed and what they draw.
#include "core/gl_extensions.h"
#include "core/shaders.h"
#include "core/shaders/sources.h"
#include "game/globals.h"
#include "kevo/kevo.h"
#include "support/gl_window.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// Builds the shader programs in a 64 by 64 window and checks them in two ways: by reading uniforms
// back from GL, and by drawing simple shapes and reading single pixels. Each fixture test gets its
// own window and builds the programs before using them. The tests share global state with the code
// they check, namely the program table, the current program and the switch counter, so the counter
// is reset before switches are counted. The build tests at the end stand outside the fixture, one
// in a new process with its own log, the other without a window.
PFNGLGETUNIFORMIVARBPROC get_uniform_iv = nullptr;
// Null until the fixture's SetUp has loaded it, like the pointer above, so the uniform reads work
// only in tests that use the fixture.
PFNGLGETUNIFORMFVARBPROC get_uniform_fv = nullptr;

GLint uniform_int(shader_program_id id, const char* name) {
    // For a name the program lacks, the location is -1 and GL leaves the value untouched. The
    // caller then sees -99, which no test expects, rather than a believable 0.
    GLint value = -99;
    GLhandleARB program = get_shader_program_handle(id);
    get_uniform_iv(program, gl_ext_functions.glGetUniformLocationARB(program, name), &value);
    return value;
}

struct shader_fixture : ::testing::Test {
    kevo_window* window = nullptr;
    void SetUp() override {
        window = open_test_gl_window(64, 64);
        // A fatal failure here makes gtest skip the test body, so the tests can use the window
        // unchecked.
        ASSERT_NE(window, nullptr);
        // Looked up only after the window is open, because GL entry points are resolved against a
        // current context.
        get_uniform_iv = reinterpret_cast<PFNGLGETUNIFORMIVARBPROC>(kevo_gl_get_proc_address("glGetUniformivARB"));
        get_uniform_fv = reinterpret_cast<PFNGLGETUNIFORMFVARBPROC>(kevo_gl_get_proc_address("glGetUniformfvARB"));
        shader_switch_count = 0;
    }
    void TearDown() override { close_test_gl_window(window); }
};

TEST_F(shader_fixture, AllSevenProgramsBuildWithTheirSamplers) {
    const char* names[] = {"lit", "env", "norm_lit", "norm_env", "norm_spec_lit", "terrain_normals", "terrain"};
    // Id 0 stands for the fixed function and has no sources, so ids run from 1 and names are found
    // at id - 1. The 20 compared characters are the whole define line with its newline.
    for (int id = 1; id < shader_program_count; ++id) {
        EXPECT_STREQ(shader_sources[id].name, names[id - 1]);
        EXPECT_EQ(std::strncmp(shader_sources[id].vertex, "#define MAX_BONE 10\n", 20), 0);
        EXPECT_EQ(std::strncmp(shader_sources[id].fragment, "#define MAX_BONE 10\n", 20), 0);
    }
    ASSERT_EQ(init_shader_programs(), 1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(current_shader_program, 0);
    for (int id = 1; id < shader_program_count; ++id) EXPECT_NE(get_shader_program_handle(id), 0u) << id;
    EXPECT_EQ(get_shader_program_handle(0), 0u);
    // The seven programs end at id 7, so 8 is out of range and must give the same 0 as the fixed
    // function.
    EXPECT_EQ(get_shader_program_handle(8), 0u);
    // Five programs have samplers: into each and back out again.
    EXPECT_EQ(shader_switch_count, 10);

    // A sampler uniform holds the number of a texture unit, not a texture. These are the values
    // that building must have stored, since GL starts every uniform at 0.
    EXPECT_EQ(uniform_int(norm_lit_program, "nmap"), 1);
    EXPECT_EQ(uniform_int(norm_env_program, "nmap"), 1);
    EXPECT_EQ(uniform_int(norm_spec_lit_program, "nmap"), 1);
    EXPECT_EQ(uniform_int(norm_spec_lit_program, "smap"), 2);
    EXPECT_EQ(uniform_int(terrain_normals_program, "base"), 1);
    EXPECT_EQ(uniform_int(terrain_program, "nmap"), 1);
    EXPECT_EQ(uniform_int(terrain_program, "smap"), 2);
    // Unit 0 is what GL gives a sampler by default, so this program needs no switch while
    // building. Getting 0 and not -99 also shows that the uniform exists.
    EXPECT_EQ(uniform_int(lit_program, "tex"), 0);
}

TEST_F(shader_fixture, OnlyRealSwitchesCount) {
    ASSERT_EQ(init_shader_programs(), 1);
    // Building has already counted ten switches, which would hide the ones made below.
    shader_switch_count = 0;
    use_shader_program(8);
    use_shader_program(-1);
    EXPECT_EQ(shader_switch_count, 0);
    EXPECT_EQ(current_shader_program, 0);
    use_shader_program(lit_program);
    use_shader_program(lit_program);
    EXPECT_EQ(shader_switch_count, 1);
    use_shader_program(fixed_function_program);
    EXPECT_EQ(shader_switch_count, 2);
    // Asks GL itself, so that the tracked program and the one really in use cannot drift apart
    // unnoticed.
    GLint in_use = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &in_use);
    EXPECT_EQ(in_use, 0);
}

TEST_F(shader_fixture, EnvironmentMatrixActsAsGivenRowByRow) {
    ASSERT_EQ(init_shader_programs(), 1);
    use_shader_program(norm_spec_lit_program);
    shader_switch_count = 0;
    // Nine different values make a transposed matrix show: the 2 in row 0, column 1 must be found
    // at stored[3], and a mix-up would put it at stored[1].
    const float m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    set_shader_envmat(m);
    // The program that was current before the call is not restored. Callers have to select theirs
    // again after setting the matrix.
    EXPECT_EQ(current_shader_program, 0);
    EXPECT_EQ(shader_switch_count, 3);  // to env, to norm_env, back to none
    for (shader_program_id id : {env_program, norm_env_program}) {
        GLhandleARB program = get_shader_program_handle(id);
        float stored[9] = {};
        get_uniform_fv(program, gl_ext_functions.glGetUniformLocationARB(program, "envmat"), stored);
        // GL keeps matrices column by column: element (row r, column c) at 3c + r.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(stored[3 * c + r], m[3 * r + c]) << id << " " << r << c;
    }
    // With the first environment program current, only two are real.
    use_shader_program(env_program);
    shader_switch_count = 0;
    set_shader_envmat(m);
    EXPECT_EQ(shader_switch_count, 2);
}

TEST_F(shader_fixture, BonePaletteGoesToTheCurrentProgram) {
    ASSERT_EQ(init_shader_programs(), 1);
    // Three floats per bone, so bone 1 has its centre at 4, 5, 6, which is what is read back
    // below. Rotations take nine floats per bone, here two identity matrices.
    const float centres[6] = {1, 2, 3, 4, 5, 6};
    const float translations[6] = {0, 0, 0, 0, 0, 0};
    const float rotations[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};

    set_shader_bones(2, centres, translations, rotations);  // fixed function: nothing happens
    // norm_lit does have this uniform, as the read further down shows, so -1 means that no
    // location has been looked up yet, not that the uniform is missing.
    for (const shader_program& p : shader_programs) EXPECT_EQ(p.nbones_location, -1);

    use_shader_program(norm_lit_program);
    set_shader_bones(2, centres, translations, rotations);
    EXPECT_EQ(uniform_int(norm_lit_program, "nbones"), 2);
    float stored[3] = {};
    GLhandleARB program = get_shader_program_handle(norm_lit_program);
    get_uniform_fv(program, gl_ext_functions.glGetUniformLocationARB(program, "bone_c[1]"), stored);
    EXPECT_EQ(stored[0], 4);
    EXPECT_EQ(stored[2], 6);

    // Count 0 sets nbones alone; the arrays keep what they held.
    set_shader_bones(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(uniform_int(norm_lit_program, "nbones"), 0);
    get_uniform_fv(program, gl_ext_functions.glGetUniformLocationARB(program, "bone_c[1]"), stored);
    EXPECT_EQ(stored[0], 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Draws a small square left of centre through "lit" (black on the white
// background: no texture, light or material) and reports which of the
// probe points it covers.
std::string draw_square_with_bone(kevo_window* window, const float* rotation, const float* translation) {
    kevo_frame* frame = kevo_begin_frame(window);
    // No probe string looks like this, so a frame that cannot begin fails the caller's comparison.
    if (!frame) return "no frame";
    glViewport(0, 0, 64, 64);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    use_shader_program(lit_program);
    const float centre[3] = {0, 0, 0};
    // Without a rotation the count is 0 and the null pointers are not used. The centre at the
    // origin makes a rotation turn the square about the middle of the window.
    set_shader_bones(rotation ? 1 : 0, centre, translation, rotation);
    const float weights[4] = {1, 0, 0, 0};
    const float bones[4] = {0, 0, 0, 0};
    // Weights and bone numbers travel as the texture coordinates of units 2 and 3. They have to be
    // set before the vertices, since each glVertex2f takes the values current at that moment. Here
    // bone 0 gets the full weight.
    gl_ext_functions.glMultiTexCoord4fvARB(GL_TEXTURE2_ARB, weights);
    gl_ext_functions.glMultiTexCoord4fvARB(GL_TEXTURE3_ARB, bones);
    glBegin(GL_QUADS);
    glVertex2f(-0.75f, -0.125f);
    glVertex2f(-0.5f, -0.125f);
    glVertex2f(-0.5f, 0.125f);
    glVertex2f(-0.75f, 0.125f);
    glEnd();
    use_shader_program(fixed_function_program);
    // Probes at (-0.625, 0), (0.625, 0), (0, -0.625), (0, 0.625).
    const int probes[4][2] = {{12, 32}, {52, 32}, {32, 12}, {32, 52}};
    std::string covered;
    for (const auto& probe : probes) {
        unsigned char pixel[4] = {};
        glReadPixels(probe[0], probe[1], 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        covered += pixel[0] < 128 ? '#' : '.';
    }
    kevo_end_frame(window);
    return covered;
}

TEST_F(shader_fixture, BonesMoveTheVerticesOnTheCard) {
    ASSERT_EQ(init_shader_programs(), 1);
    EXPECT_EQ(draw_square_with_bone(window, nullptr, nullptr), "#...");
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float to_the_right[3] = {1.25f, 0, 0};
    // Moving by 1.25 takes the square from x -0.75..-0.5 to 0.5..0.75, pixels 48 to 56, where the
    // second probe sits at 52.
    EXPECT_EQ(draw_square_with_bone(window, identity, to_the_right), ".#..");
    // A quarter turn to the left, column by column: x goes to y, y to -x.
    const float quarter_turn[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    const float none[3] = {0, 0, 0};
    // The square's middle goes from (-0.625, 0) to (0, -0.625), the third probe. A matrix read row
    // by row would turn it the other way and hit the fourth.
    EXPECT_EQ(draw_square_with_bone(window, quarter_turn, none), "..#.");
}

void solid_texture(GLenum unit, unsigned char red, unsigned char green, unsigned char blue) {
    gl_ext_functions.glActiveTextureARB(unit);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char texel[4] = {red, green, blue, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // The default minifying filter wants mipmaps, and with only one level loaded the texture would
    // count as incomplete and not be sampled as its colour.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The texture stays bound to its own unit; only the selection returns to unit 0, where later
    // texture calls expect it.
    gl_ext_functions.glActiveTextureARB(GL_TEXTURE0_ARB);
}

// The red of a full-window quad facing the viewer, drawn through the program.
int shaded_red(kevo_window* window, shader_program_id program) {
    kevo_frame* frame = kevo_begin_frame(window);
    // A colour channel is 0 to 255, so -1 cannot pass for a result.
    if (!frame) return -1;
    glViewport(0, 0, 64, 64);
    glClear(GL_COLOR_BUFFER_BIT);
    use_shader_program(program);
    // Has to follow the program switch, because it acts on the current program. Count 0 keeps
    // bones from moving the quad.
    set_shader_bones(0, nullptr, nullptr, nullptr);
    glBegin(GL_QUADS);
    glNormal3f(0, 0, 1);
    glTexCoord2f(0.5f, 0.5f);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    use_shader_program(fixed_function_program);
    unsigned char pixel[4] = {};
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    kevo_end_frame(window);
    return pixel[0];
}

TEST_F(shader_fixture, LitModelsTakeAmbientDiffuseAndFog) {
    ASSERT_EQ(init_shader_programs(), 1);
    solid_texture(GL_TEXTURE0_ARB, 255, 255, 255);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, grey);
    // Light 0 shines straight at the quad: ambient 0.2 x 0.2 from the light
    // model plus diffuse 0.5, then fog at depth 0.5 with density 1.
    EXPECT_NEAR(shaded_red(window, lit_program), 255 * 0.54 * std::exp(-0.5), 1.5);
    // Zero density makes the fog factor 1, so the expected red rises from about 83.5 to 137.7. The
    // tolerance of 1.5 leaves room for rounding to whole channel values.
    glFogf(GL_FOG_DENSITY, 0);
    EXPECT_NEAR(shaded_red(window, lit_program), 255 * 0.54, 1.5);
}

TEST_F(shader_fixture, GroundIsLitThroughItsComposedNormals) {
    ASSERT_EQ(init_shader_programs(), 1);
    solid_texture(GL_TEXTURE0_ARB, 255, 255, 255);
    // A level ground normal (x and z at the middle, y rebuilt), shading value one half.
    solid_texture(GL_TEXTURE1_ARB, 128, 128, 128);
    solid_texture(GL_TEXTURE2_ARB, 0, 0, 0);
    // The last component 0 makes this a direction, not a place: the light comes straight along +y,
    // which is where a level ground normal points.
    const float overhead[4] = {0, 1, 0, 0};
    glLightfv(GL_LIGHT0, GL_POSITION, overhead);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, grey);
    // Without fog the red comes to 255 x 0.5 x 128/255 = 64. Ambient light of 0.2 x 0.2 would add
    // about 10, far outside the tolerance, so its absence is really tested.
    glFogf(GL_FOG_DENSITY, 0);
    // Diffuse 0.5 times the shading value; the light model's ambient stays out.
    EXPECT_NEAR(shaded_red(window, terrain_program), 255 * 0.5 * (128 / 255.0), 1.5);
}

TEST(ShaderBuild, FailuresAndWarningsAreLogged) {
    std::string dir = make_scratch_dir("shader-logs");
    // The child reports through its exit status, and each number from 2 to 5 names the step that
    // failed.
    child_result child = run_in_new_process([&] {
        setenv("KEVO_LOGFILE", (dir + "/log.txt").c_str(), 1);
        // A driver that finds the program in its disk cache compiles nothing
        // and has nothing to say.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        kevo_window* window = open_test_gl_window();
        if (!window) _exit(2);
        const char* vertex = "void main() { gl_Position = ftransform(); }\n";
        // Reading a variable that was never assigned still compiles but draws a warning, while the
        // undeclared name in the next shader is an error.
        const char* warned = "void main() { vec4 unset; gl_FragColor = unset; }\n";
        const char* broken = "void main() { gl_FragColor = vec4(1.0) + no_such_value; }\n";
        shader_program& p = shader_programs[lit_program];
        if (build_shader_program(p.program, p.vertex_shader, p.fragment_shader, vertex, warned, "warned") != 1)
            _exit(3);
        // The failing build gets a slot of its own, so the check after it can show that the
        // cleanup also reaches the program built before.
        shader_program& q = shader_programs[env_program];
        if (build_shader_program(q.program, q.vertex_shader, q.fragment_shader, vertex, broken, "broken") != 0)
            _exit(4);
        // Every object is gone, the good program's too.
        if (p.program || p.vertex_shader || p.fragment_shader || q.vertex_shader || q.fragment_shader) _exit(5);
        close_test_gl_window(window);
        kevo_log(nullptr);
    });
    ASSERT_EQ(child.exit_status, 0) << child.err;
    std::string log = read_whole_file(dir + "/log.txt");
    // The driver's words vary, so only the variable's name is looked for, and only after the
    // heading of its own shader.
    size_t warned_at = log.find("fragment shader status for warned:\n");
    ASSERT_NE(warned_at, std::string::npos) << log;
    EXPECT_NE(log.find("unset", warned_at), std::string::npos) << log;
    size_t broken_at = log.find("fragment shader status for broken:\n");
    ASSERT_NE(broken_at, std::string::npos) << log;
    EXPECT_NE(log.find("no_such_value", broken_at), std::string::npos) << log;
    // A failed compile ends the build before linking, so no link status may appear for it.
    EXPECT_EQ(log.find("link status for broken"), std::string::npos) << log;
}

TEST(ShaderBuild, WithoutShaderExtensionsNothingIsBuilt) {
    has_vertex_shader = 1;
    has_fragment_shader = 0;
    // A planted value that a reset of the table would overwrite. With one of the two extensions
    // off, the function must return before it touches the table or GL, which is why no window is
    // needed.
    shader_programs[lit_program].nbones_location = 5;
    EXPECT_EQ(init_shader_programs(), 0);
    EXPECT_EQ(shader_programs[lit_program].nbones_location, 5);  // nothing changed
    has_vertex_shader = 0;
}

}  // namespace
