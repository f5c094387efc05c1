// Statues: placing them, their grid, their drawing and their file.
#include "track/statues.h"

#include "core/file_stream.h"
#include "core/gl_extensions.h"
#include "core/messages.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/shaders.h"
#include "core/textures.h"
#include "track/globals.h"
#include "sim/collision_shapes.h"
#include "track/lighting.h"
#include "track/object_reader.h"
#include "track/terrain.h"
#include "track/track_folder.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

// Keeps the list of statues: loads their models, textures and shapes, seats them on the ground,
// finds those near a point, and draws, saves and reads them. add_statue and read_statues fill only
// the list; insert_statue_into_grid or rebuild_statue_grid must follow before a query can find the
// new ones. The grid holds indices into the list, so reordering or removing statues calls for a
// rebuild. Drawing remembers the last textures bound, so neighbours in the list that share them
// save binds.
dyn_array<statue> statues;
dyn_array<int> statue_query_buffers[2];
int model_geometric_detail = 50;
int texture_change_count = 0;

namespace {

constexpr const char* default_missing = "null";

bool has_name(const char* name) { return name && name[0]; }

// Needs x, z, height_offset and angle set, and writes y and the matrix. For a camera-facing angle
// build_terrain_aligned_matrix returns before it reads the terrain, so that branch also works with
// no heights loaded.
void place_on_ground(statue& s) {
    s.position[1] = ground_height_under(s.position[0], s.position[2]) + s.height_offset;
    if (current_terrain->heights || s.angle >= 3.25f) {
        build_terrain_aligned_matrix(s.matrix, s.position[0], s.position[2], s.angle);
        return;
    }
    // Without heights the statue turns about the vertical only; angle 0 gives the identity. The
    // columns match those build_terrain_aligned_matrix yields on level ground.
    const float c = static_cast<float>(std::cos(static_cast<double>(s.angle)));
    const float sn = static_cast<float>(std::sin(static_cast<double>(s.angle)));
    const float level[9] = {c, 0, sn, 0, 1, 0, -sn, 0, c};
    std::memcpy(s.matrix, level, sizeof level);
}

bool ends_with(std::string_view text, std::string_view ending) {
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// The first of the replacements of ending that loads.
unsigned int load_first_variant(const char* name, const char* ending, std::initializer_list<std::string_view> tails,
                                const char* tag) {
    for (std::string_view tail : tails) {
        char replacement[32];
        // The tag goes before the tail, so "_norm" and ".png" turn "wall.png" into
        // "wall_norm.png". The length is passed because a string_view promises no terminator.
        std::snprintf(replacement, sizeof replacement, "%s%.*s", tag, static_cast<int>(tail.size()), tail.data());
        if (unsigned int id = load_variant_texture(name, ending, replacement)) return id;
    }
    return 0;
}

// Leaves the chosen unit active, so callers finish with back_to_unit_zero; otherwise the next
// plain glBindTexture would land on the wrong unit. A wanted texture of 0 also switches texturing
// off and is not counted.
void bind_unit(int unit, unsigned int& bound, unsigned int wanted) {
    if (bound == wanted) return;
    if (gl_ext_functions.glActiveTextureARB) gl_ext_functions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    if (wanted) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, wanted);
        texture_change_count += 1;
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    }
    bound = wanted;
}

void back_to_unit_zero() {
    if (gl_ext_functions.glActiveTextureARB) gl_ext_functions.glActiveTextureARB(GL_TEXTURE0_ARB);
}

// Object files write a missing name as "null", which the reader turns back into an empty name, so
// a statue without a part reads back without it.
const char* or_null(const char* name) { return name ? name : default_missing; }

}  // namespace

float ground_height_under(float x, float z) {
    return current_terrain->heights ? get_terrain_height(*current_terrain, x, z) : 0.0f;
}

unsigned int load_variant_texture(const char* name, const char* ending, const char* replacement) {
    char* joined = replace_suffix(name, ending, replacement);
    if (!joined) return 0;
    unsigned int id = load_texture(joined);
    free_memory(joined);
    return id;
}

unsigned int load_statue_companion(const char* texture_name, const char* model_name, const char* tag) {
    std::string_view texture = texture_name;
    const bool repeat = ends_with(texture, "-repeat.png") || ends_with(texture, "-repeat.ppm") ||
                        ends_with(texture, "-repeat.seq");
    // In "fence-repeat.png" the last dash starts "-repeat.png", so the tag lands before it:
    // "fence_norm-repeat.png". Other names are cut at the last dot.
    const char* suffix = std::strrchr(texture_name, repeat ? '-' : '.');
    if (!suffix) return 0;
    unsigned int id = repeat ? load_first_variant(texture_name, suffix, {"-repeat.seq", "-repeat.png", "-repeat.ppm"}, tag)
                             : load_first_variant(texture_name, suffix, {".seq", ".png", ".ppm"}, tag);
    // The model's name is tried only after every variant of the texture's name has failed.
    if (id || !has_name(model_name)) return id;
    const char* dot = std::strrchr(model_name, '.');
    return dot ? load_first_variant(model_name, dot, {".seq", ".png", ".ppm"}, tag) : 0;
}

int add_statue(float x, float height_offset, float z, float angle, const char* model_name, const char* texture_name,
               const char* shape_name) {
    statue s{};
    // An angle of 4 gives 2^4 = 16, the distance (before bias and scale) beyond which the statue
    // turns to the eye. Zero marks a fixed statue, which drawing and collision test for.
    s.view_distance = angle >= 3.25f ? std::exp2(angle) : 0.0f;
    s.model = has_name(model_name) ? load_model(model_name) : nullptr;
    // Without a model no texture is loaded, and write_statues then saves "null" for it.
    if (s.model && has_name(texture_name)) {
        s.texture = load_texture(texture_name);
        if (shaders_active) {
            s.normal_map = load_statue_companion(texture_name, model_name, "_norm");
            s.specular_map = load_statue_companion(texture_name, model_name, "_spec");
        }
    }
    if (has_name(shape_name)) {
        s.shape = copy_collision_shape(shape_name);
        if (!s.shape) print_messagef("Warning: missing shape file %.900s", shape_name);
    }
    s.position[0] = x;
    s.position[2] = z;
    s.height_offset = height_offset;
    s.angle = angle;
    place_on_ground(s);
    s.last_hit_tick = 0;
    // Until the append succeeds nothing else holds the shape copy, so it is freed here when the
    // list is full or cannot grow. The index returned is then that of an earlier statue, or -1 for
    // an empty list.
    if (statues.count >= max_statues || !statues.append(s)) {
        free_memory(s.shape);
        return statues.count - 1;
    }
    return statues.count - 1;
}

// Recomputes y and the matrix from the stored x, z, height_offset and angle. A camera-facing
// statue goes back to the identity until drawing turns it again. The grid is not touched, so a
// statue moved in x or z also needs a rebuild.
void reseat_statue(statue& s) { place_on_ground(s); }

int statue_grid_cell(float v) {
    const float size = current_terrain->size;
    if (!(size > 0.0f)) return 0;
    // With size 1000, v = 300 gives 8 x (0.3 - 0.125) x 4/3 = 1.87, cell 1. The inner range runs
    // from 125 to 875; 875 itself gives 8 and is clamped to 7.
    const double cell = std::floor(8.0 * (static_cast<double>(v / size) - 0.125) * (4.0 / 3.0));
    // Written as a negation so that NaN also ends in cell 0 and never reaches the cast.
    if (!(cell >= 0.0)) return 0;
    return cell > statue_grid_side - 1 ? statue_grid_side - 1 : static_cast<int>(cell);
}

// Lists the statue in each cell its bounding square touches, so one statue may stand in several.
// Queries rely on ascending cells, so indices must be inserted in rising order.
void insert_statue_into_grid(int index) {
    const statue& s = statues[index];
    if (!s.shape) return;
    const float r = get_shape_radius(s.shape);
    for (int row = statue_grid_cell(s.position[2] - r); row <= statue_grid_cell(s.position[2] + r); ++row)
        for (int column = statue_grid_cell(s.position[0] - r); column <= statue_grid_cell(s.position[0] + r); ++column)
            statue_grid[row * statue_grid_side + column].append(index);
}

void rebuild_statue_grid() {
    // Only the counts are cleared; the cells keep their storage for the refill.
    for (auto& cell : statue_grid) cell.count = 0;
    for (int i = 0; i < statues.count; ++i) insert_statue_into_grid(i);
}

std::span<const int> query_statue_grid(float x, float z, float reach) {
    const int column_low = statue_grid_cell(x - reach), column_high = statue_grid_cell(x + reach);
    const int row_low = statue_grid_cell(z - reach), row_high = statue_grid_cell(z + reach);
    // With a single cell there is nothing to merge, so the span views the grid cell itself and
    // goes stale if that cell grows.
    if (column_low == column_high && row_low == row_high) {
        const dyn_array<int>& cell = statue_grid[row_low * statue_grid_side + column_low];
        return {cell.data, static_cast<size_t>(cell.count)};
    }
    int result = 0;
    // Each cell is merged with the result so far into the other buffer, and the two then swap
    // roles. Starting from an empty buffer makes the first merge a plain copy.
    statue_query_buffers[0].count = 0;
    for (int row = row_low; row <= row_high; ++row)
        for (int column = column_low; column <= column_high; ++column) {
            const dyn_array<int>& cell = statue_grid[row * statue_grid_side + column];
            const dyn_array<int>& previous = statue_query_buffers[result];
            dyn_array<int>& next = statue_query_buffers[1 - result];
            next.count = 0;
            int a = 0, b = 0;
            while (a < previous.count || b < cell.count) {
                int value;
                // Takes the smaller head of two ascending lists, and equal heads once: {1, 4} with
                // {2, 4} gives 1, 2, 4.
                if (b == cell.count || (a < previous.count && previous.data[a] < cell.data[b])) {
                    value = previous.data[a++];
                } else if (a == previous.count || cell.data[b] < previous.data[a]) {
                    value = cell.data[b++];
                } else {
                    value = previous.data[a++];
                    b += 1;
                }
                next.append(value);
            }
            result = 1 - result;
        }
    const dyn_array<int>& merged = statue_query_buffers[result];
    return {merged.data, static_cast<size_t>(merged.count)};
}

void draw_statue(statue& s, const float eye[3], int pass) {
    const float d[3] = {eye[0] - s.position[0], eye[1] - s.position[1], eye[2] - s.position[2]};
    const float distance_squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const int g = model_geometric_detail;
    if (g <= 10) {
        // A detail of 5 gives 20 x 25 = 500 units; a detail of 0 leaves only a statue at the eye
        // itself.
        const float reach = 20.0f * static_cast<float>(g * g);
        if (distance_squared > reach * reach) return;
    }
    if (s.view_distance != 0.0f) {
        const float near = s.view_distance - model_lod_bias;
        // Squares are compared to spare a root. Nearer than this the statue keeps its last matrix
        // and no longer turns with the eye.
        if (near * near < distance_squared * model_lod_scale * model_lod_scale) {
            const float side = std::sqrt(d[2] * d[2] + d[0] * d[0]);
            // With the eye straight above or below there is no horizontal direction to divide by,
            // so the old matrix stays.
            if (side > 0.0f) {
                // The z axis points level towards the eye: an offset of 3 in x and 4 in z gives z
                // axis (0.6, 0, 0.8) and x axis (0.8, 0, -0.6).
                const float x_axis[3] = {d[2] / side, 0.0f, -d[0] / side};
                const float z_axis[3] = {d[0] / side, 0.0f, d[2] / side};
                // Columns are the model's axes.
                const float m[9] = {x_axis[0], 0.0f, z_axis[0], x_axis[1], 1.0f, z_axis[1], x_axis[2], 0.0f, z_axis[2]};
                std::memcpy(s.matrix, m, sizeof m);
            }
        }
    }
    const float* m = s.matrix;
    // Row-major rotation into a column-major 4 x 4 matrix.
    const GLfloat transform[16] = {m[0], m[3], m[6], 0, m[1], m[4], m[7], 0, m[2], m[5], m[8], 0, 0, 0, 0, 1};
    glPushMatrix();
    glTranslatef(s.position[0], s.position[1], s.position[2]);
    glMultMatrixf(transform);
    glColor4f(1, 1, 1, 1);
    if (pass == 1)
        draw_model(s.model, eye, s.position, s.matrix);
    else
        draw_model_reflections(s.model, eye, s.position, s.matrix);
    glPopMatrix();
}

void draw_statues(const float eye[3]) {
    if (shaders_active) use_shader_program(lit_program);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const GLfloat material[4] = {1, 1, 1, environment_map_flag};
    glMaterialfv(GL_FRONT, GL_AMBIENT, material);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, material);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    // Textures last bound on units 0 to 2; 0 means none.
    unsigned int bound[3] = {0, 0, 0};
    for (statue& s : statues) {
        if (!s.model || !s.texture) continue;
        if (bound[0] != s.texture) {
            glBindTexture(GL_TEXTURE_2D, s.texture);
            bound[0] = s.texture;
            texture_change_count += 1;
        }
        // The program depends on which maps are bound, so it is chosen again only when a map
        // changes, after both units are up to date.
        if (shaders_active && (bound[1] != s.normal_map || bound[2] != s.specular_map)) {
            bind_unit(1, bound[1], s.normal_map);
            bind_unit(2, bound[2], s.specular_map);
            back_to_unit_zero();
            use_shader_program(bound[2] ? norm_spec_lit_program : bound[1] ? norm_lit_program : lit_program);
        }
        draw_statue(s, eye, 1);
    }
    // Leaves bound[1] at 0, the state that env_program, selected next, stands for in the second
    // pass.
    if (shaders_active && bound[1]) {
        bind_unit(2, bound[2], 0);
        bind_unit(1, bound[1], 0);
        back_to_unit_zero();
    }

    if (shaders_active) use_shader_program(env_program);
    glDisable(GL_LIGHTING);
    // Reflections are added on top of the lit picture, so the second pass must follow the first.
    glBlendFunc(GL_ONE, GL_ONE);
    // Unit 0 keeps this one texture for the whole second pass, which no longer consults bound[0].
    glBindTexture(GL_TEXTURE_2D, sky_env_texture);
    for (statue& s : statues) {
        if (!s.model || !s.texture || !is_model_transparent(s.model)) continue;
        if (shaders_active && bound[1] != s.normal_map) {
            bind_unit(1, bound[1], s.normal_map);
            back_to_unit_zero();
            use_shader_program(bound[1] ? norm_env_program : env_program);
        }
        draw_statue(s, eye, 2);
    }
    if (bound[1]) {
        bind_unit(1, bound[1], 0);
        back_to_unit_zero();
    }
    glDisable(GL_BLEND);
    if (shaders_active) use_shader_program(fixed_function_program);
}

int write_statues() {
    track_file_save save;
    file_handle stream = save.create("statues");
    if (!stream) return 0;
    for (int i = first_saved_statue; i < statues.count; ++i) {
        const statue& s = statues[i];
        // The offset is saved instead of y, because add_statue adds the ground height again on
        // reading.
        print_to_file(stream.get(), "[%f %f %f] %f %s %s %s\n", static_cast<double>(s.position[0]),
                      static_cast<double>(s.height_offset), static_cast<double>(s.position[2]),
                      static_cast<double>(s.angle), s.model ? or_null(get_model_name(*s.model)) : default_missing,
                      s.texture ? or_null(get_texture_name(s.texture)) : default_missing, s.shape ? or_null(get_shape_name(s.shape)) : default_missing);
    }
    // The commit is reached only when finish reports success.
    return track_file_save::finish(std::move(stream), true, "statues") && save.commit() ? 1 : 0;
}

void read_statues(const char* path) {
    read_object_items(path, "statues", "Loading statues", [](object_reader& in) {
        float p[3], angle = 0;
        char names[3][object_name_bytes];
        // The reads follow the order of the fields on the line, and the first failure skips the
        // rest.
        if (!(read_bracketed_triple(in, p) && in.number(angle) && in.name(names[0]) && in.name(names[1]) &&
              in.name(names[2]))) {
            in.report("bad statue");
            return false;
        }
        // Checked before add_statue, which would drop the extra statue without a message.
        if (statues.count >= max_statues) {
            in.reportf("more than %d statues", max_statues);
            return false;
        }
        add_statue(p[0], p[1], p[2], angle, names[0], names[1], names[2]);
        return true;
    });
}

void free_statues() {
    for (auto& cell : statue_grid) cell.release();
    // The shape copies must go before the list, which holds the only pointers to them.
    for (statue& s : statues) free_memory(s.shape);
    statues.release();
}
