// Dirt particles: the pool, the per-tick motion and the emission from a
// wheel's ground contact by the roost settings of the tile under it.
#include "present/particles.h"

#include "core/globals.h"
#include "core/random.h"
#include "sim/bike.h"
#include "sim/vector_ops.h"
#include "sim/wheel_contacts.h"
#include "track/billboards.h"
#include "track/terrain.h"
#include "track/tile_types.h"
#include "track/track_folder.h"

#include <algorithm>
#include <cmath>

debris_pool debris = [] {
    debris_pool pool{};
    for (int i = 0; i < debris_particle_count; ++i)
        pool.particles[i].next = i + 1 < debris_particle_count ? &pool.particles[i + 1] : nullptr;
    pool.free = &pool.particles[0];
    pool.active = nullptr;
    return pool;
}();

namespace {

billboard* billboard_of(const debris_particle& p) {
    return p.billboard >= 0 && p.billboard < billboards.count ? &billboards[p.billboard] : nullptr;
}

unsigned char faded(unsigned char value, signed char fade) {
    return static_cast<unsigned char>(std::clamp(int(value) + int(fade), 0, 255));
}

// Without a loaded ground the particles land at height 0.
float ground_height(float x, float z) {
    const terrain& ground = *current_terrain;
    return ground.heights ? get_terrain_height(ground, x, z) : 0.0f;
}

// Uniform in [0, 1) from 31 random bits.
float random_fraction() { return float(double(get_random_u32() & 0x7FFFFFFFu) * (1.0 / 2147483648.0)); }

// Uniform in [-0.5, 0.5) from 24 random bits.
float random_jitter() { return float(get_random_u32() & 0xFFFFFFu) * 5.960465e-8f - 0.5f; }

int particle_number(const roost_params& s, int cap) {
    const float whole = std::floor(s.count);
    int n = int(whole);
    if (random_fraction() < s.count - whole) n += 1;
    return std::min(n, cap);
}

void emit_splash(const roost_params& s, int n, dBodyID body, const wheel_contact& w) {
    const vec3 linear = to_vec3(dBodyGetLinearVel(body));
    const vec3 normal = w.normal;
    const vec3 along = linear - normal * dot(linear, normal);
    const float speed = length(along);
    // A wheel moving only along the normal has no ground direction to splash in.
    if (!(speed > 0)) return;
    const vec3 t = along * (1.0f / speed);
    const vec3 side = cross(normal, t);
    const float f = float(double(speed) * 0.7071067811865476);
    const vec3 d0 = (normal + side) * f, d1 = (normal - side) * f;
    for (int j = 0; j < n; ++j) {
        const vec3 d = ((current_tick ^ j) & 1) == 0 ? d0 : d1;
        const vec3 start = w.point + d * float(time_step * j / n);
        float v[3] = {d.x, d.y, d.z};
        for (float& c : v) c += s.randomize * random_jitter();
        const float scale = s.vscale * random_fraction();
        for (float& c : v) c *= scale;
        const float p[3] = {start.x, start.y, start.z};
        spawn_debris(p, v, s);
    }
}

void emit_spray(const roost_params& s, int n, float spread_limit, dBodyID body, const wheel_contact& w, float spin2,
                vec3 centre, vec3 axis) {
    const vec3 linear = to_vec3(dBodyGetLinearVel(body));
    float spread = 0.049087387f;
    if (dot(linear, w.point_velocity) < 0) {
        float q = (spin2 - s.slow_speed * s.slow_speed) / (s.fast_speed * s.fast_speed - s.slow_speed * s.slow_speed);
        q = std::isnan(q) ? 0.0f : std::clamp(q, 0.0f, 1.0f);
        spread = std::min(spread_limit, s.slow_angle + (s.fast_angle - s.slow_angle) * q);
    }
    const vec3 d = w.point - centre;
    const vec3 ad = cross(axis, d);
    const float along_axis = dot(axis, d);
    for (int j = 0; j < n; ++j) {
        const float theta = spread * float(get_random_u32() & 0xFFFFFFu) / 16777215.0f;
        const float c = std::cos(theta), sn = std::sin(theta);
        vec3 start = centre + d * c - ad * sn + axis * (along_axis * (1 - c));
        const vec3 velocity = body_velocity_at(body, start);
        start = start + velocity * float(time_step * j / n);
        float v[3] = {velocity.x, velocity.y, velocity.z};
        for (float& component : v) component = (component + s.randomize * random_jitter()) * s.vscale;
        const float p[3] = {start.x, start.y, start.z};
        spawn_debris(p, v, s);
    }
}

}  // namespace

int spawn_debris(const float position[3], const float velocity[3], const roost_params& params) {
    debris_particle* p = debris.free;
    if (!p) return 0;
    debris.free = p->next;
    p->billboard = debris_particle_billboards[p - debris.particles];
    p->params = &params;
    for (int i = 0; i < 3; ++i) {
        p->position[i] = position[i];
        p->velocity[i] = velocity[i];
    }
    if (billboard* b = billboard_of(*p)) {
        b->size = params.size;
        b->texture = params.texture;
        for (int i = 0; i < 3; ++i) b->position[i] = position[i];
        b->tint[0] = params.r;
        b->tint[1] = params.g;
        b->tint[2] = params.b;
        b->tint[3] = params.a;
    }
    p->next = debris.active;
    debris.active = p;
    return 1;
}

void step_debris() {
    const float dt = float(time_step);
    for (debris_particle** link = &debris.active; *link;) {
        debris_particle& p = **link;
        const roost_params& s = *p.params;
        for (int i = 0; i < 3; ++i) p.position[i] += p.velocity[i] * dt;
        const float k = dt * s.drag;
        for (float& v : p.velocity) v -= v * k;
        p.velocity[1] -= dt * 32.0f;
        billboard* b = billboard_of(p);
        if (b) {
            for (int i = 0; i < 3; ++i) b->position[i] = p.position[i];
            b->size += dt * s.grow;
            const signed char fade[4] = {s.fade_r, s.fade_g, s.fade_b, s.fade_a};
            for (int i = 0; i < 4; ++i) b->tint[i] = faded(b->tint[i], fade[i]);
        }
        // A particle still rising never lands, however low it is.
        if (p.velocity[1] < 0 && p.position[1] < ground_height(p.position[0], p.position[2])) {
            if (b) b->texture = 0;
            *link = p.next;
            p.next = debris.free;
            debris.free = &p;
            continue;
        }
        link = &p.next;
    }
}

void clear_debris() {
    for (int i = 0; i < debris_particle_count; ++i) {
        debris_particle& p = debris.particles[i];
        p.next = i + 1 < debris_particle_count ? &debris.particles[i + 1] : nullptr;
        p.billboard = debris_particle_billboards[i];
        if (billboard* b = billboard_of(p)) b->texture = 0;
    }
    debris.free = &debris.particles[0];
    debris.active = nullptr;
}

void emit_roost_particles(wheel_contact& w, int locally_simulated, int cap, float spread_limit) {
    dBodyID body = w.body;
    const vec3 spin = to_vec3(dBodyGetAngularVel(body));
    const dReal* rotation = dBodyGetRotation(body);
    terrain& ground = *current_terrain;
    if (!locally_simulated) {
        if (!ground.heights || !find_wheel_terrain_contact(ground, w, w.point, w.normal, w.depth))
            w.depth = 0;
        else
            w.point_velocity = body_velocity_at(body, w.point);
    }
    if (!(w.depth > 0) || !ground.tile_map) return;
    const roost_params* sets = ground.tile_roost[get_wheel_tile_type(ground, w.point)];
    if (sets[0].kind == 0) return;
    const float speed2 = dot(w.point_velocity, w.point_velocity);
    const vec3 centre = to_vec3(dBodyGetPosition(body));
    const vec3 axis{float(rotation[0]), float(rotation[4]), float(rotation[8])};
    const float spin2 = dot(spin, spin);
    for (int i = 0; i < tile_roost_slots && sets[i].kind != 0; ++i) {
        const roost_params& s = sets[i];
        const int n = particle_number(s, cap);
        if (s.kind == 2)
            emit_splash(s, n, body, w);
        else if (!(s.slip_threshold * s.slip_threshold > speed2))
            emit_spray(s, n, spread_limit, body, w, spin2, centre, axis);
    }
}

void install_dirt_particles() { set_roost_emitter(emit_roost_particles); }
