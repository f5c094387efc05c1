// Rider and bike drawing: the lit pass over the parts, the skinned rider,
// the helmet and the plates, the additive reflection pass, and the debug
// tiles of the followed racing line.
#include "present/rider_drawing.h"

#include "core/gl_extensions.h"
#include "core/globals.h"
#include "core/model_draw.h"
#include "core/shaders.h"
#include "present/projection.h"
#include "present/rider_pose.h"
#include "sim/bike.h"
#include "track/lighting.h"

#include <GL/gl.h>

namespace {

// Does nothing when the entry point was not loaded; the unit stays where it was, so one-unit
// drawing still works.
void active_unit(int unit) {
    if (gl_ext_functions.glActiveTextureARB) gl_ext_functions.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

// Unit's texture bound and enabled, or unbound and disabled for 0.
void set_unit_texture(int unit, unsigned int texture) {
    active_unit(unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (texture)
        glEnable(GL_TEXTURE_2D);
    else
        glDisable(GL_TEXTURE_2D);
    // Unit 0 is left active because bind_part_textures and the reflection pass bind their base
    // texture without choosing a unit first.
    active_unit(0);
}

// Leaves one more matrix on the stack, so a glPopMatrix has to follow each call.
void push_placement(const float position[3], const float r[9]) {
    glPushMatrix();
    glTranslatef(position[0], position[1], position[2]);
    // r is row by row while OpenGL reads columns, so the first four numbers are r[0], r[3], r[6],
    // 0: the body's x axis in the world.
    const GLfloat m[16] = {r[0], r[3], r[6], 0, r[1], r[4], r[7], 0, r[2], r[5], r[8], 0, 0, 0, 0, 1};
    glMultMatrixf(m);
}

// What one pass draws of one bike, shared by the lit and reflection passes.
struct bike_draw {
    // draw_rider_and_bike fills this once, so both passes draw exactly the same pose.
    bike& b;
    const float* eye;
    body_placement rider;
    // Filled only when draw_body is set.
    rider_bone_set bones;
    float neck[3];
    // Neck position and helmet orientation, filled only when draw_head is set.
    float head[9];
    bool riding_first_person;  // the camera rides on the bike: parts under it are left out
    // draw_head holds in third person only, where draw_body holds too, so the back plate that
    // hangs on draw_head finds its bones posed.
    bool draw_body, draw_head;
    model* body_model;
};

// A missing model returns before the push, which keeps the matrix stack balanced. The body is an
// index into the bike's bodies.
void draw_rigid(const bike_draw& d, model* m, int body, bool reflections) {
    if (!m) return;
    float position[3], rotation[9];
    push_body_matrix(d.b.bodies[body], position, rotation);
    if (reflections)
        draw_model_reflections(m, d.eye, position, rotation);
    else
        draw_model(m, d.eye, position, rotation);
    glPopMatrix();
}

// No matrix is pushed here: the joints and bone matrices are already in world space and go to the
// model function with the rider's placement.
void draw_skinned(const bike_draw& d, model* m, bool reflections) {
    if (!m) return;
    const float* centres = d.b.info.skeleton_rest;
    auto draw = reflections ? draw_model_reflective : draw_model_lit;
    draw(m, d.eye, d.rider.position, d.rider.rotation, centres, &d.bones.joints[0][0], &d.bones.matrices[0][0],
         rider_bone_count);
}

// Unlike the other two helpers this one takes m as present; both callers check head_model first.
void draw_head(const bike_draw& d, model* m, bool reflections) {
    push_placement(d.neck, d.head);
    if (reflections)
        draw_model_reflections(m, d.eye, d.neck, d.head);
    else
        draw_model(m, d.eye, d.neck, d.head);
    glPopMatrix();
}

// Parts are drawn in groups that share textures, so each set is bound once: bike, wheels, body,
// head, plates.
void draw_main_pass(const bike_draw& d) {
    const bike_parts& p = d.b.parts;
    bind_part_textures(p.bike_texture, p.bike_normal_map, p.bike_specular_map);
    draw_rigid(d, p.frame_model, frame_body, false);
    draw_rigid(d, p.fork_upper_model, fork_upper_body, false);
    draw_rigid(d, p.fork_lower_model, fork_lower_body, false);
    // The swingarm and rear wheel sit under the onboard camera, while the fork and front wheel
    // stay in its view.
    if (!d.riding_first_person) draw_rigid(d, p.swingarm_model, swingarm_body, false);
    bind_part_textures(p.wheels_texture, p.wheels_normal_map, p.wheels_specular_map);
    draw_rigid(d, p.front_wheel_model, front_wheel_body, false);
    if (!d.riding_first_person) draw_rigid(d, p.rear_wheel_model, rear_wheel_body, false);
    if (d.draw_body && d.body_model) {
        bind_part_textures(p.body_texture, p.body_normal_map, p.body_specular_map);
        draw_skinned(d, d.body_model, false);
    }
    if (d.draw_head && p.head_model) {
        bind_part_textures(p.head_texture, p.head_normal_map, p.head_specular_map);
        draw_head(d, p.head_model, false);
    }
    // The plates have no maps, so with shaders on this also empties units 1 and 2 and picks the
    // plain lit program.
    bind_part_textures(p.number_texture, 0, 0);
    draw_rigid(d, p.front_plate_model, fork_upper_body, false);
    draw_rigid(d, p.side_plates_model, frame_body, false);
    if (d.draw_head) draw_skinned(d, p.rider_plate_model, false);
}

// The parts of one group that reflect, with the group's normal map bound
// once before the first of them.
struct reflective_group {
    // Zero is allowed and selects the environment program without a normal map.
    unsigned int normal_map;
    bool bound = false;
    bool take(model* m) {
        // A group in which no part reflects never gets here with bound set, so it costs no texture
        // or program change.
        if (!m || !is_model_transparent(m)) return false;
        if (!bound) bind_second_texture(normal_map);
        bound = true;
        return true;
    }
};

// Expects additive blending and the sky texture on unit 0, both set by the caller. In first person
// it leaves out the lower fork and both wheels as well as the swingarm.
void draw_reflection_pass(const bike_draw& d) {
    const bike_parts& p = d.b.parts;
    reflective_group bike_group{p.bike_normal_map};
    if (bike_group.take(p.frame_model)) draw_rigid(d, p.frame_model, frame_body, true);
    if (bike_group.take(p.fork_upper_model)) draw_rigid(d, p.fork_upper_model, fork_upper_body, true);
    if (!d.riding_first_person) {
        if (bike_group.take(p.fork_lower_model)) draw_rigid(d, p.fork_lower_model, fork_lower_body, true);
        if (bike_group.take(p.swingarm_model)) draw_rigid(d, p.swingarm_model, swingarm_body, true);
        reflective_group wheels{p.wheels_normal_map};
        if (wheels.take(p.front_wheel_model)) draw_rigid(d, p.front_wheel_model, front_wheel_body, true);
        if (wheels.take(p.rear_wheel_model)) draw_rigid(d, p.rear_wheel_model, rear_wheel_body, true);
    }
    // A group of one part needs no name: the temporary binds the body's map only if the body
    // reflects.
    if (d.draw_body && reflective_group{p.body_normal_map}.take(d.body_model)) draw_skinned(d, d.body_model, true);
    if (d.draw_head && reflective_group{p.head_normal_map}.take(p.head_model)) draw_head(d, p.head_model, true);
    reflective_group plates{0};
    if (plates.take(p.front_plate_model)) draw_rigid(d, p.front_plate_model, fork_upper_body, true);
    if (plates.take(p.side_plates_model)) draw_rigid(d, p.side_plates_model, frame_body, true);
    if (d.draw_head && plates.take(p.rider_plate_model)) draw_skinned(d, p.rider_plate_model, true);
}

// State is set before glBegin, since OpenGL allows no such changes inside a batch; all the tiles
// share one batch.
void draw_followed_line(const bike& b) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glBegin(GL_QUADS);
    const float white[3] = {1, 1, 1}, grey[3] = {0.5f, 0.5f, 0.5f};
    for (int i = 0; i < b.followed_line.count; ++i) {
        // The point the autopilot is at stands out in white and at twice the height, 0.25 against
        // 0.125.
        const bool current = i == b.autopilot_point;
        draw_line_point_tile(b.followed_line.data[i].position, current ? white : grey, current ? 0.25f : 0.125f);
    }
    glEnd();
}

}  // namespace

void push_body_matrix(dBodyID body, float position[3], float rotation[9]) {
    const body_placement p = get_body_placement(body);
    for (int i = 0; i < 3; ++i) position[i] = p.position[i];
    for (int i = 0; i < 9; ++i) rotation[i] = p.rotation[i];
    push_placement(position, rotation);
}

// The higher units come first so that unit 0 is active again for the base texture at the end.
void bind_part_textures(unsigned int base, unsigned int normal_map, unsigned int specular_map) {
    if (shaders_active) {
        // A specular map counts only together with a normal map: with normal 0 and specular 7,
        // unit 2 is emptied and lit_program is used.
        const bool both = normal_map && specular_map;
        set_unit_texture(2, both ? specular_map : 0);
        set_unit_texture(1, normal_map);
        use_shader_program(both ? norm_spec_lit_program : normal_map ? norm_lit_program : lit_program);
    }
    glBindTexture(GL_TEXTURE_2D, base);
}

// Unit 0 is not touched, so the sky texture bound once before the pass serves all its parts.
void bind_second_texture(unsigned int normal_map) {
    if (!shaders_active) return;
    set_unit_texture(1, normal_map);
    use_shader_program(normal_map ? norm_env_program : env_program);
}

// Each square faces one way: the black base is given twice with opposite winding, and the coloured
// ones face up at y + m and down at y - m, so the tile shows from both sides under back-face
// culling.
void draw_line_point_tile(const float p[3], const float colour[3], float m) {
    const float x = p[0], y = p[1], z = p[2];
    glColor3f(0, 0, 0);
    glVertex3f(x - 1.5f, y, z - 1.5f);
    glVertex3f(x - 1.5f, y, z + 1.5f);
    glVertex3f(x + 1.5f, y, z + 1.5f);
    glVertex3f(x + 1.5f, y, z - 1.5f);
    glVertex3f(x + 1.5f, y, z - 1.5f);
    glVertex3f(x + 1.5f, y, z + 1.5f);
    glVertex3f(x - 1.5f, y, z + 1.5f);
    glVertex3f(x - 1.5f, y, z - 1.5f);
    glColor3fv(colour);
    glVertex3f(x - 1, y + m, z - 1);
    glVertex3f(x - 1, y + m, z + 1);
    glVertex3f(x + 1, y + m, z + 1);
    glVertex3f(x + 1, y + m, z - 1);
    glVertex3f(x + 1, y - m, z - 1);
    glVertex3f(x + 1, y - m, z + 1);
    glVertex3f(x - 1, y - m, z + 1);
    glVertex3f(x - 1, y - m, z - 1);
}

int is_rider_in_view(const bike& b, const float eye[3], const float matrix[9]) {
    // The farthest any drawn part reaches from its body's origin: the rear
    // fender from the frame's, the hands and feet from the rider's.
    constexpr float part_reach = 4.0f;
    for (dBodyID body : b.bodies) {
        // Slots without a body are skipped; the first body in view settles the answer.
        if (!body) continue;
        const body_placement p = get_body_placement(body);
        if (is_sphere_in_view(p.position, part_reach, eye, matrix)) return 1;
    }
    return 0;
}

int has_rider_incident(const bike& b) { return b.incident_flag != 0 && b.finished == 0 ? 1 : 0; }

void draw_rider_and_bike(bike& b, int mode, const float eye[3]) {
    const GLfloat colour[4] = {1, 1, 1, environment_map_flag};
    const bike_parts& p = b.parts;
    // A rider who is off the bike, with off_bike_ticks above 0, sees the whole bike even from the
    // first-person camera.
    bike_draw d{b, eye, reach_lean_back(b), {}, {}, {}, mode != draw_third_person && b.off_bike_ticks <= 0,
                mode != draw_first_person_hidden, mode == draw_third_person, nullptr};
    // A rider without a first-person body model gets the ordinary one.
    d.body_model = mode == draw_first_person_shown && p.body_fp_model ? p.body_fp_model : p.body_model;
    // The back plate follows the same bones as the body, so they are posed
    // whenever either is drawn.
    if (d.draw_body) compute_rider_bones(b, d.rider, d.bones);
    if (d.draw_head) compute_head_pose(b, d.rider, d.neck, d.head);

    glEnable(GL_LIGHTING);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colour);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    draw_main_pass(d);

    glDisable(GL_LIGHTING);
    // Reflections are added to the colours already drawn, so the lit pass has to come first.
    glBlendFunc(GL_ONE, GL_ONE);
    if (shaders_active) set_unit_texture(2, 0);
    glBindTexture(GL_TEXTURE_2D, sky_env_texture);
    draw_reflection_pass(d);

    // The racing line below and whatever is drawn next use plain OpenGL calls, so the second unit
    // and the program are put back.
    if (shaders_active) {
        set_unit_texture(1, 0);
        use_shader_program(fixed_function_program);
    }
    if (debug_level == 2) draw_followed_line(b);
}
