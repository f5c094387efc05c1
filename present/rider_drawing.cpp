// Rider and bike drawing, least form.
#include "present/rider_drawing.h"

#include "core/model_draw.h"
#include "present/scene.h"
#include "sim/bike.h"

#include <GL/gl.h>

namespace {

void draw_part(dBodyID body, model* part, unsigned int texture, const float eye[3]) {
    if (!body || !part) return;
    const dReal* p = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body);
    float position[3] = {float(p[0]), float(p[1]), float(p[2])};
    float rotation[9];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) rotation[row * 3 + column] = float(r[row * 4 + column]);
    const float gl[16] = {rotation[0], rotation[3], rotation[6], 0, rotation[1], rotation[4], rotation[7], 0,
                          rotation[2], rotation[5], rotation[8], 0, position[0], position[1], position[2], 1};
    glPushMatrix();
    glMultMatrixf(gl);
    glBindTexture(GL_TEXTURE_2D, texture);
    draw_model(part, eye, position, rotation);
    glPopMatrix();
}

}  // namespace

void draw_rider_and_bike(bike& b, int mode, const float eye[3]) {
    const bike_parts& k = b.parts;
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_LIGHTING);
    const float material[4] = {1, 1, 1, model_opacity};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, material);
    if (model_opacity < 1.0f) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    draw_part(b.bodies[frame_body], k.frame_model, k.bike_texture, eye);
    draw_part(b.bodies[fork_upper_body], k.fork_upper_model, k.bike_texture, eye);
    draw_part(b.bodies[fork_lower_body], k.fork_lower_model, k.bike_texture, eye);
    draw_part(b.bodies[swingarm_body], k.swingarm_model, k.bike_texture, eye);
    draw_part(b.bodies[front_wheel_body], k.front_wheel_model, k.wheels_texture, eye);
    draw_part(b.bodies[rear_wheel_body], k.rear_wheel_model, k.wheels_texture, eye);
    if (mode != 1) draw_part(b.bodies[rider_body], mode == 0 ? k.body_model : k.body_fp_model, k.body_texture, eye);
    if (mode == 0) draw_part(b.bodies[rider_body], k.head_model, k.head_texture, eye);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
}

// The bike keeps no incident flag yet: no rider has an incident.
int has_rider_incident(const bike&) { return 0; }
