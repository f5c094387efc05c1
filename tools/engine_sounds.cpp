// The default engine sounds. Each cell of a class's sound table holds a few
// consecutive engine cycles at one engine speed and load: the exhaust
// blowdown pulse of each firing rings through the exhaust pipe (a delay line
// with its reflections) and the silencer, the intake adds its gated roar,
// and a four-stroke adds its valve train. The cycles are the steady state of
// a repeating pattern, so they follow each other, and wrap, without a seam.
// Only + - * / and sqrt reach the bytes, so every run makes the same files.
#include "tools/engine_sounds.h"

#include <cstdint>
#include <cstdio>

const char* const engine_sound_classes[5] = {"50", "125", "250", "250f", "450f"};

namespace {

constexpr double rate = 44100.0;
constexpr double pi = 3.14159265358979323846;
constexpr double hot_gas_sound_speed = 1700.0;  // feet per second in the exhaust

// ---- Arithmetic without the maths library ----

double floor_of(double x) {
    const double t = static_cast<double>(static_cast<long long>(x));
    return t > x ? t - 1.0 : t;
}

// sin on [-pi, pi] after reduction, by its Taylor series to x^17.
double sine(double x) {
    x -= 2.0 * pi * floor_of((x + pi) / (2.0 * pi));
    if (x > pi / 2) x = pi - x;
    if (x < -pi / 2) x = -pi - x;
    const double x2 = x * x;
    double term = x, sum = x;
    for (int k = 1; k <= 8; ++k) {
        term *= -x2 / static_cast<double>((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}
double cosine(double x) { return sine(x + pi / 2); }

// e^x for x <= 0: halve into range, a Taylor series, square back.
double exponential(double x) {
    int halvings = 0;
    while (x < -0.5) {
        x *= 0.5;
        ++halvings;
    }
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= 14; ++k) {
        term *= x / k;
        sum += term;
    }
    while (halvings-- > 0) sum *= sum;
    return sum;
}

// A hash of three numbers: the noise and the cycle-to-cycle variation, the
// same for the same cell, cycle and sample on every run.
double noise(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 0x9e3779b9u ^ (b + 0x7f4a7c15u) * 0x85ebca6bu ^ (c + 0x165667b1u) * 0xc2b2ae35u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return static_cast<double>(h) / 2147483648.0 - 1.0;  // -1 .. 1
}

// ---- Filters ----

struct one_pole {
    double a = 1, y = 0;
    void tune(double cutoff) { a = 1.0 - exponential(-2.0 * pi * cutoff / rate); }
    double operator()(double x) { return y += a * (x - y); }
};

// A two-pole resonance at f with bandwidth bw, gain about 1 at its peak.
struct resonator {
    double b = 0, c1 = 0, c2 = 0, y1 = 0, y2 = 0;
    void tune(double f, double bw) {
        const double r = exponential(-pi * bw / rate);
        c1 = 2.0 * r * cosine(2.0 * pi * f / rate);
        c2 = -r * r;
        b = (1.0 - r * r) * 0.5;
    }
    double operator()(double x) {
        const double y = b * x + c1 * y1 + c2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// The pipe: what enters comes back after each reflection, damped and
// darkened on every trip.
struct pipe_line {
    static constexpr int size = 4096;
    double line[size] = {};
    int at = 0;
    struct reflection {
        int delay;
        double gain;
    } reflections[2] = {};
    one_pole loop;
    double operator()(double x) {
        double back = 0;
        for (const reflection& r : reflections)
            if (r.delay > 0) back += r.gain * line[(at - r.delay + size) % size];
        const double y = x + loop(back);
        line[at] = y;
        at = (at + 1) % size;
        return y;
    }
};

// ---- The engines ----

struct engine_design {
    const char* engine_class;
    bool four_stroke;
    int rows;
    double rpm[9];
    double blowdown_degrees;   // how long the exhaust pulse lasts, in crank angle
    double pipe_feet[2];       // reflection points of the pipe, as lengths
    double pipe_gain[2];       // and their reflections
    double pipe_damping;       // loop cutoff, Hz
    double rasp;               // soft-clipping drive of the pipe's output (0: none)
    double silencer_hz;        // silencer cutoff
    double silencer_body_hz;   // the silencer shell's resonance
    double intake_hz;          // intake roar
    double intake_level;
    double valve_level;        // four-stroke valve train ticks
    double peak;               // loudest sample of the class
    const char* description;   // the rest of the sound description file
};

// Rows from idle to past the rev limit; the cells are loudest at full load.
constexpr engine_design designs[5] = {
    {"50", false, 7, {2500, 3600, 5000, 7000, 9500, 12500, 15000}, 34, {1.9, 2.4}, {-0.35, 0.5}, 5200, 2.2,
     5200, 2300, 1400, 0.30, 0, 0.65,
     "pipe 1.2 0.3 -0.25 0 15\nminrpm 2000\nlowtorque -3\nhightorque 4.5\n"},
    {"125", false, 7, {2000, 3000, 4400, 6300, 8700, 11500, 14000}, 32, {2.7, 3.5}, {-0.38, 0.52}, 4200, 1.8,
     4200, 1500, 900, 0.30, 0, 0.85,
     "pipe 1.6 0.3 -0.3 0 15\nminrpm 1600\nlowtorque -6\nhightorque 15\n"},
    {"250", false, 7, {1600, 2500, 3700, 5300, 7400, 10000, 13000}, 36, {3.3, 4.3}, {-0.4, 0.5}, 3400, 1.4,
     3300, 1100, 600, 0.32, 0, 0.90,
     "pipe 2.0 0.35 -0.3 0 15\nminrpm 1300\nlowtorque -8\nhightorque 30\n"},
    {"250f", true, 7, {1400, 2100, 3100, 4600, 6700, 9500, 12500}, 46, {2.6, 3.9}, {-0.55, 0.25}, 2800, 0.6,
     2100, 700, 380, 0.28, 0.05, 0.90,
     "pipe 3.5 0.8 -0.3 0 15\nminrpm 1200\nlowtorque -5\nhightorque 18\n"},
    {"450f", true, 7, {1200, 1800, 2700, 4000, 5800, 8300, 11500}, 50, {3.0, 4.6}, {-0.6, 0.3}, 2200, 0.4,
     1500, 520, 260, 0.26, 0.045, 0.95,
     "pipe 4.5 0.9182072 -0.3 0 15\nminrpm 1000\nlowtorque -6\nhightorque 30\n"},
};

constexpr int cycles_per_cell = 4;
constexpr int warm_up_patterns = 2;

// Samples in one firing period at the row's engine speed.
int period_of(const engine_design& e, int row) {
    const double firings_per_second = e.rpm[row] / 60.0 * (e.four_stroke ? 0.5 : 1.0);
    return static_cast<int>(rate / firings_per_second + 0.5);
}

// A smooth bump over [start, end) of the cycle (fractions), 0 elsewhere.
double window(double x, double start, double end) {
    if (x < start || x >= end) return 0.0;
    return 0.5 - 0.5 * cosine(2.0 * pi * (x - start) / (end - start));
}

// The cell as doubles: the last pattern of a few repeats of cycles_per_cell
// firings, each cycle varied a little in strength.
std::vector<double> render_cell(int which, int row, int column) {
    const engine_design& e = designs[which];
    const int period = period_of(e, row);
    const double load = column;
    const double revolution = rate * 60.0 / e.rpm[row];  // samples
    const double speed_share = (e.rpm[row] - e.rpm[0]) / (e.rpm[e.rows - 1] - e.rpm[0]);

    // The exhaust pulse: a quick rise as the port or valve opens, then the
    // blowdown's decay.
    const double decay = revolution * e.blowdown_degrees / 360.0;
    const double rise = decay * 0.22 + 6.0;
    const double decay_step = exponential(-1.0 / decay);
    // Closed throttle: weak, uneven firings; a two-stroke four-strokes, a
    // four-stroke pops now and then on the overrun.
    const double strength[2] = {0.40 - 0.15 * speed_share, 1.0};
    const double overrun_pattern[cycles_per_cell] = {1.0, 0.35, 0.8, 0.2};

    pipe_line pipe;
    for (int i = 0; i < 2; ++i) {
        pipe.reflections[i].delay = static_cast<int>(2.0 * e.pipe_feet[i] / hot_gas_sound_speed * rate + 0.5);
        pipe.reflections[i].gain = e.pipe_gain[i];
    }
    pipe.loop.tune(e.pipe_damping);
    one_pole silencer_a, silencer_b;
    silencer_a.tune(e.silencer_hz);
    silencer_b.tune(e.silencer_hz * 1.6);
    resonator shell, roar, hiss, valves;
    shell.tune(e.silencer_body_hz, e.silencer_body_hz * 0.35);
    roar.tune(e.intake_hz, e.intake_hz * 0.5);
    hiss.tune(2600.0, 1800.0);
    valves.tune(3300.0, 500.0);
    double dc_in = 0, dc_out = 0;

    const uint32_t cell_seed = static_cast<uint32_t>(which * 1000 + row * 10 + column);
    std::vector<double> out;
    out.reserve(static_cast<size_t>(period) * cycles_per_cell);
    for (int pattern = 0; pattern <= warm_up_patterns; ++pattern) {
        for (int j = 0; j < cycles_per_cell; ++j) {
            double a = strength[column] * (1.0 + 0.10 * noise(cell_seed, static_cast<uint32_t>(j), 7777));
            if (column == 0 && !e.four_stroke) a *= overrun_pattern[j];
            const bool pop = column == 0 && e.four_stroke && j == 2 && row >= 2;
            double envelope = 0.0;
            for (int t = 0; t < period; ++t) {
                const double x = static_cast<double>(t) / period;
                // The blowdown pulse.
                if (t < rise) envelope = a * (0.5 - 0.5 * cosine(pi * t / rise));
                else envelope *= decay_step;
                double pulse = envelope;
                if (pop) pulse += 0.55 * window(x, 0.30, 0.30 + 0.6 * decay / period) *
                                  (0.6 + 0.4 * noise(cell_seed, static_cast<uint32_t>(j), static_cast<uint32_t>(t)));
                // Turbulent gas in the pulse.
                pulse *= 1.0 + 0.35 * noise(cell_seed, static_cast<uint32_t>(j), static_cast<uint32_t>(t) + 50000u);
                double exhaust = pipe(pulse);
                if (e.rasp > 0) {
                    const double d = exhaust * e.rasp;
                    const double c = d > 1.5 ? 1.5 : d < -1.5 ? -1.5 : d;
                    exhaust = (c - c * c * c * (4.0 / 27.0)) / e.rasp;
                }
                exhaust = silencer_b(silencer_a(exhaust));
                exhaust += 0.6 * shell(exhaust);

                // The intake draws while its port or valve is open, louder
                // the wider the throttle.
                const double open = e.four_stroke ? window(x, 0.45, 0.78) : window(x, 0.55, 0.98);
                const double air = noise(cell_seed + 1u, static_cast<uint32_t>(j), static_cast<uint32_t>(t));
                double intake = e.intake_level * (0.25 + 0.75 * load) * open * (roar(air) * 3.0 + 0.4 * hiss(air));

                // Valve train: the lash of each valve closing.
                double mechanical = 0.0;
                if (e.valve_level > 0) {
                    const double tick = window(x, 0.40, 0.40 + 25.0 / period) + window(x, 0.80, 0.80 + 25.0 / period);
                    mechanical = e.valve_level * valves(tick * noise(cell_seed + 2u, static_cast<uint32_t>(j),
                                                                     static_cast<uint32_t>(t))) * 8.0;
                } else {
                    mechanical = 0.02 * valves(window(x, 0.5, 0.5 + 20.0 / period) *
                                               noise(cell_seed + 2u, static_cast<uint32_t>(j), static_cast<uint32_t>(t)));
                }

                const double mixed = exhaust + intake + mechanical;
                // No steady offset: a high-pass near 20 Hz.
                dc_out = mixed - dc_in + 0.997 * dc_out;
                dc_in = mixed;
                if (pattern == warm_up_patterns) out.push_back(dc_out);
            }
        }
    }
    return out;
}

double peak_of(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = x > m ? x : -x > m ? -x : m;
    return m;
}

std::string little_endian_samples(const std::vector<short>& samples) {
    std::string bytes;
    bytes.reserve(samples.size() * 2);
    for (short s : samples) {
        const auto u = static_cast<uint16_t>(s);
        bytes.push_back(static_cast<char>(u & 0xff));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

// One gain per class: the loudest cell reaches the class's peak, the others
// keep their loudness relative to it.
double class_gain(int which) {
    const engine_design& e = designs[which];
    double loudest = 0;
    for (int row = 0; row < e.rows; ++row)
        for (int column = 0; column < 2; ++column) {
            const double p = peak_of(render_cell(which, row, column));
            loudest = p > loudest ? p : loudest;
        }
    return loudest > 0 ? e.peak / loudest : 1.0;
}

std::string sample_name(int which, int row, int column) {
    char name[64];
    std::snprintf(name, sizeof name, "sounds/%s/r%dc%d.raw", designs[which].engine_class, row, column);
    return name;
}

std::vector<short> to_samples(const std::vector<double>& cell, double gain) {
    std::vector<short> samples;
    samples.reserve(cell.size());
    for (double x : cell) {
        double v = x * gain * 32768.0;
        v = v > 32767.0 ? 32767.0 : v < -32768.0 ? -32768.0 : v;
        samples.push_back(static_cast<short>(v >= 0 ? v + 0.5 : v - 0.5));
    }
    return samples;
}

// Firing-to-firing wander of the engine speed: a zero-mean bias list and a
// scale list around 1, of lengths that do not divide each other.
std::string variation_lines(int which) {
    const engine_design& e = designs[which];
    const int bias_count = e.four_stroke ? 7 : 11, scale_count = e.four_stroke ? 5 : 3;
    const double bias_spread = e.four_stroke ? 45.0 : 25.0, scale_spread = e.four_stroke ? 0.012 : 0.006;
    std::string text;
    char number[32];
    for (int list = 0; list < 2; ++list) {
        const int n = list == 0 ? bias_count : scale_count;
        double values[16], mean = 0;
        for (int i = 0; i < n; ++i) {
            values[i] = noise(static_cast<uint32_t>(which), static_cast<uint32_t>(list), static_cast<uint32_t>(i));
            mean += values[i] / n;
        }
        text += list == 0 ? "bias" : "scale";
        for (int i = 0; i < n; ++i) {
            const double v = values[i] - mean;
            std::snprintf(number, sizeof number, " %.4f", list == 0 ? v * bias_spread : 1.0 + v * scale_spread);
            text += number;
        }
        text += "\n";
    }
    return text;
}

}  // namespace

std::vector<short> engine_sound_cell(int which, int row, int column) {
    return to_samples(render_cell(which, row, column), class_gain(which));
}

void add_engine_sounds(std::vector<data_member>& members) {
    for (int which = 0; which < 5; ++which) {
        const engine_design& e = designs[which];
        const double gain = class_gain(which);
        const std::string table_name = std::string("sounds/") + e.engine_class + ".soundtable";
        std::string table = "SOUNDTABLE " + std::to_string(e.rows) + " 2\n";
        for (int row = 0; row < e.rows; ++row) table += std::to_string(static_cast<int>(e.rpm[row])) + "\n";
        table += "0 1\n";
        for (int row = 0; row < e.rows; ++row)
            for (int column = 0; column < 2; ++column) {
                const std::string name = sample_name(which, row, column);
                table += "-1 " + std::to_string(cycles_per_cell) + " @" + name + "\n";
                members.push_back({name, little_endian_samples(to_samples(render_cell(which, row, column), gain))});
            }
        members.push_back({table_name, table});
        std::string description = std::string("# The ") + e.engine_class + " class's engine sound\n" + e.description +
                                  variation_lines(which) + "soundtable @" + table_name + "\n";
        members.push_back({std::string("default") + e.engine_class + ".braap", description});
    }
}
