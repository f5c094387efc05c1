// The heads-up display and the race information as read-back pixels: the
// tachometer's needle at known engine speeds and the gear atlas cell of
// known gears, and the results table of a finished race (its highlighted
// row and its stripes); then the menu screens' stored rectangles against
// what was drawn.
#include "present/hud.h"
#include "present/menus.h"
#include "present/projection.h"
#include "present/race_info.h"

#include "core/fonts.h"
#include "core/textures.h"
#include "game/controls.h"
#include "game/frame_loop.h"
#include "game/net_client.h"
#include "game/tick_driver.h"
#include "game/race_state.h"
#include "kevo/kevo.h"
#include "sim/bike.h"
#include "sim/drivetrain.h"
#include "support/gl_window.h"
#include "support/support.h"
#include "tools/default_data.h"
#include "track/lighting.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <array>
#include <cmath>
#include <numbers>

namespace {

// Initialised at namespace scope, before any test runs, so the scratch folders are already chosen
// when SetUpTestSuite writes the default data into folders.data.
const scratch_search_folders folders = use_scratch_search_folders("hud-gl");
constexpr int width = 640, height = 480;

struct pixel {
    int r, g, b;
};

// Takes y counted down from the window's top and flips it, because glReadPixels counts rows from
// the bottom: y 0 reads GL row 479, y 479 reads row 0. Reads the frame as drawn so far, so it must
// come after the draw call under test.
pixel read_pixel(int x, int y_from_top) {
    unsigned char p[4] = {};
    glReadPixels(x, height - 1 - y_from_top, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

// Window pixels of an overlay point.
void overlay_to_pixel(float x, float y, int& px, int& py) {
    // Maps -view_half_width..view_half_width onto 0..640 and truncates, so the overlay's centre
    // lands on pixel (320, 240). The right and bottom edges themselves give 640 and 480, one past
    // the last pixel; a point to be read must lie inside them. Depends on set_projection having
    // set the half extents.
    px = int((x + view_half_width) / (2 * view_half_width) * width);
    py = int((view_half_height - y) / (2 * view_half_height) * height);
}

// Gives a test an open frame, cleared to black, with two bikes in slots 0 and 1 and a gear atlas
// of known colours. Tests draw into that frame and read it back before TearDown ends it. Much of
// the state is global, so what SetUp does not reset a test must put back itself.
class hud_fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The data is written and ODE started once for the whole suite; the fixture's SetUp then
        // creates a world and bikes per test.
        ASSERT_TRUE(write_default_data(folders.data));
        dInitODE2(0);
    }
    static void TearDownTestSuite() { dCloseODE(); }

    kevo_window* window = nullptr;
    bike* riders[2] = {};
    unsigned int atlas = 0;

    void SetUp() override {
        // The window comes first because the font, texture and drawing calls below need its GL
        // context. The ODE world and contact group are likewise in place before the bikes are
        // created.
        window = open_test_gl_window(width, height);
        ASSERT_NE(window, nullptr);
        load_fonts();
        ode_world = dWorldCreate();
        contact_group = dJointGroupCreate(0);
        riders[0] = create_bike("vr250f(2017)", 0, "7", nullptr, nullptr, nullptr, nullptr);
        riders[1] = create_bike("vr250f(2017)", 1, "42", nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(riders[0] && riders[1]);
        rider_slots[0] = riders[0];
        rider_slots[1] = riders[1];
        rider_slot_modes[0] = mode_local_human;
        rider_slot_modes[1] = mode_auto_pilot;
        // A plain face, and an atlas of nine colours, one texel a cell.
        gauge_textures[0] = 0;
        hud_textures[0] = 0;
        unsigned char cells[9][4];
        for (int n = 0; n < 9; ++n) {
            // Red rises by 25 and green falls by 20 per cell, so a pixel's colour names its cell:
            // cell 0 is (20, 200), cell 4 is (120, 120), cell 8 is (220, 40). All values stay
            // within a byte.
            cells[n][0] = static_cast<unsigned char>(20 + 25 * n);
            cells[n][1] = static_cast<unsigned char>(200 - 20 * n);
            cells[n][2] = 255;
            cells[n][3] = 255;
        }
        glGenTextures(1, &atlas);
        glBindTexture(GL_TEXTURE_2D, atlas);
        // Nearest filtering keeps a cell's colour exact, with no blending from its neighbours,
        // which the equality checks on gear colours need. The minifying filter must also be one
        // without mipmaps: the default uses them, and with a single level uploaded the texture
        // would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 3, 3, 0, GL_RGBA, GL_UNSIGNED_BYTE, cells);
        glBindTexture(GL_TEXTURE_2D, 0);
        gauge_textures[1] = atlas;
        opt_lean_indicator.current = 0;  // no ground here
        current_tick = 100000;           // past the title
        running_order_count = 0;
        race_finished = 0;
        lighting.near_plane = 0.5f;
        lighting.far_plane = 1000;
        window_width = width;
        window_height = height;
        kevo_begin_frame(window);
        // Sets the overlay's half extents, which the tests use to turn overlay points into pixels.
        set_projection(width, height, 90);
        // Black is the baseline for the brightness checks, several of which take a red of at most
        // 5 as nothing drawn.
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override {
        kevo_end_frame(window);
        // The slots are emptied before the bikes go, so the global table holds no dangling
        // pointers. The world is destroyed after the bikes, and the window closes last because
        // deleting textures and fonts needs its context.
        rider_slots[0] = rider_slots[1] = nullptr;
        destroy_bike(riders[0]);
        destroy_bike(riders[1]);
        glDeleteTextures(1, &atlas);
        gauge_textures[1] = 0;
        running_order_count = 0;
        race_finished = 0;
        dJointGroupDestroy(contact_group);
        dWorldDestroy(ode_world);
        contact_group = nullptr;
        ode_world = nullptr;
        free_fonts();
        purge_textures(1);
        close_test_gl_window(window);
    }
    void clear() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }
};

// The low limits on green and blue keep white and grey markings from passing as the needle,
// however bright their red is.
bool needle_red(const pixel& p) { return p.r > 150 && p.g < 40 && p.b < 40; }

TEST_F(hud_fixture, tachometer_needle_points_by_engine_speed) {
    // The gauge's centre lies g in from the right and bottom edges. On this window g is about 56
    // pixels, which puts the centre near (584, 424) from the top left.
    const float g = 0.23340251273656992f * view_half_height;
    const float cx = view_half_width - g, cy = -view_half_height + g;
    struct row {
        float rpm, degrees;  // clockwise from straight up
    };
    // The dial sweeps 270 degrees over 16000 rpm, starting at -135: 4000 rpm is a quarter of the
    // way, -135 + 67.5 = -67.5. The rows cover both ends, the middle and a point on either side.
    for (row r : {row{0, -135}, row{4000, -67.5f}, row{8000, 0}, row{12000, 67.5f}, row{16000, 135}}) {
        clear();
        // The bike keeps its engine speed in radians per second, so the table's rpm is converted
        // back before drawing.
        riders[0]->engine_speed = float(r.rpm / rad_per_s_to_rpm);
        draw_hud(0);
        EXPECT_FLOAT_EQ(tachometer_needle_degrees(r.rpm), r.degrees);
        // Besides the needle's own direction, the opposite one and the one a quarter turn on are
        // sampled and must not be red. A needle drawn mirrored, or a red face, would fail there.
        for (float turn : {0.0f, 180.0f, 90.0f}) {
            const float a = (r.degrees + turn) * std::numbers::pi_v<float> / 180;
            int px = 0, py = 0;
            // The angle runs clockwise from straight up, so sine gives x and cosine gives y. At
            // 8000 rpm the sample is 0.6 g, about 34 pixels, straight above the centre.
            overlay_to_pixel(cx + 0.6f * g * std::sin(a), cy + 0.6f * g * std::cos(a), px, py);
            const pixel p = read_pixel(px, py);
            if (turn == 0) {
                EXPECT_TRUE(needle_red(p)) << r.rpm << " rpm at " << px << "," << py << ": " << p.r << " " << p.g << " " << p.b;
            } else {
                EXPECT_FALSE(needle_red(p)) << r.rpm << " rpm, " << turn << " degrees off: " << p.r << " " << p.g;
            }
        }
    }
}

TEST_F(hud_fixture, gear_shows_its_atlas_cell) {
    const float g = 0.23340251273656992f * view_half_height;
    int px = 0, py = 0;
    overlay_to_pixel(view_half_width - g, -view_half_height + g, px, py);
    riders[0]->engine_speed = float(12000 / rad_per_s_to_rpm);  // the needle points away from the middle
    for (int gear : {0, 1, 2, 3, 4, 5}) {
        clear();
        riders[0]->gear = gear;
        float u = 0, v = 0;
        // Cells run left to right, then down, three to a row: gear 4 is column 1, row 1, so u and
        // v are both 1/3 and the expected colour is (120, 120).
        gear_atlas_cell(gear, u, v);
        EXPECT_FLOAT_EQ(u, float(gear % 3) / 3);
        EXPECT_FLOAT_EQ(v, float(gear / 3) / 3);
        draw_hud(0);
        // Sampled 3 pixels right of and below the gauge's centre, inside the gear's cell and off
        // the needle, which at 12000 rpm points up and to the right.
        const pixel p = read_pixel(px + 3, py + 3);
        EXPECT_EQ(p.r, 20 + 25 * gear) << "gear " << gear;
        EXPECT_EQ(p.g, 200 - 20 * gear) << "gear " << gear;
    }
}

// The brightest red of a box of pixels (from the top).
int brightest(int x0, int y0, int x1, int y1) {
    // Both ranges exclude their end, so neighbouring rows share no pixels, and an empty box yields
    // 0. Red alone serves as brightness because the texts measured are white or grey.
    int best = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) best = std::max(best, read_pixel(x, y).r);
    return best;
}

TEST_F(hud_fixture, results_table_of_a_finished_race) {
    race_finished = 1;
    running_order_count = 2;
    race_start_tick = 0;
    // A row holds the slot, the gates passed and the tick of the last gate. Both riders have
    // passed 10 gates, so the gap is the tick difference: 192 ticks at 128 a second is 1.5 s.
    final_running_order[0] = {0, 10, 12800};
    final_running_order[1] = {1, 10, 12992};  // 1.5 s behind
    running_order[0] = final_running_order[0];
    running_order[1] = final_running_order[1];
    riders[0]->finished = 1;
    riders[1]->finished = 1;
    draw_race_info(0);
    // The table is laid out on 50 lines, 9.6 pixels each here. Row 0 starts at int(16.8) = 16, row
    // 1 at 26 and row 2 at 36.
    const float line = height / 50.0f;
    auto row_top = [&](int row) { return int((1.75f + float(row)) * line); };  // from the window's top
    // Row 1 is the viewed rider's, in white; row 2 in grey, on a stripe.
    const int x0 = int(0.25f * line), x1 = int(1.75f * line);
    // The boxes cover the table's leftmost column, x 2 to 15. The peak is compared rather than an
    // average, since a glyph fills just part of its box.
    const int first = brightest(x0, row_top(0), x1, row_top(1));
    const int second = brightest(x0, row_top(1), x1, row_top(2));
    EXPECT_GE(first, 200);
    EXPECT_GE(second, 120);
    EXPECT_GT(first, second + 30) << "white against grey";
    // Between the lap and the gap columns only the stripe shows.
    const int gx = int((0.25f + 7.0f) * line);
    // Column 69, 4 pixels below each row's top. The upper limit of 75 on the striped pixel also
    // catches text drawn there.
    const int plain = read_pixel(gx, row_top(0) + int(line / 2)).r, striped = read_pixel(gx, row_top(1) + int(line / 2)).r;
    EXPECT_LE(plain, 10);
    EXPECT_GE(striped, 50);
    EXPECT_LE(striped, 75);
    // The gap column's numbers.
    EXPECT_EQ(running_order_gap_ticks(final_running_order, 2, 1), -192);
    EXPECT_EQ(running_order_gap_ticks(final_running_order, 2, 0), 192) << "the leader reads its lead";
}

// The frame loop's texts, each on its line of a 30-line layout: "Paused"
// on line 1, the warm-up notice and the followed rider's name on line 28.
TEST_F(hud_fixture, pause_warm_up_and_followed_rider_texts) {
    struct row {
        const char* what;
        int paused, pause_shown, online, trackside;
        int line;  // -1: nothing drawn
    } rows[] = {
        {"paused", 1, 1, 0, 0, 1},      {"paused, text hidden", 1, 0, 0, 0, -1},
        {"warm-up", 0, 1, 1, 0, 28},    {"followed recorded rider", 0, 1, 0, 1, 28},
        {"racing", 0, 1, 0, 0, -1},
    };
    const float line = height / 30.0f;
    for (const row& r : rows) {
        clear();
        loop.paused = r.paused;
        loop.pause_text_shown = r.pause_shown;
        net_socket = r.online ? 99 : -1;  // only looked at, never used
        online_start_place = no_slot;
        trackside_follow = r.trackside;
        viewed_slot = r.trackside ? 1 : 0;
        rider_slot_modes[1] = mode_history;
        rider_identities[1].name = "Zed";
        if (r.trackside) draw_trackside_name();
        draw_loop_texts();
        // Both lines are examined in every case, so a text on the wrong line fails as well as a
        // missing one. With line -1 neither matches and both must stay dark.
        for (int l : {1, 28}) {
            const int y0 = int(float(l) * line), y1 = int(float(l + 1) * line);
            const int bright = brightest(width / 3, y0, 2 * width / 3, y1);
            if (l == r.line)
                EXPECT_GE(bright, 200) << r.what << " on line " << l;
            else
                EXPECT_LE(bright, 5) << r.what << ": nothing on line " << l;
        }
    }
    // These globals outlive the test and SetUp does not reset most of them, so they are put back
    // by hand for the tests that follow.
    loop.paused = 0;
    loop.pause_text_shown = 1;
    net_socket = -1;
    trackside_follow = 0;
    viewed_slot = 0;
    rider_slot_modes[1] = mode_auto_pilot;
    rider_identities[1].name = nullptr;
}

TEST_F(hud_fixture, no_table_before_the_leader_finishes) {
    running_order_count = 2;
    running_order[0] = {0, 4, 1000};
    running_order[1] = {1, 3, 900};
    riders[0]->finished = 0;
    draw_race_info(0);
    // The box spans the left part of where the results test finds its first two rows, y 16 to 35.
    EXPECT_LE(brightest(0, 0, 60, 40), 5) << "nothing drawn without single lines";
}

TEST_F(hud_fixture, menu_rectangles_follow_the_drawn_items) {
    current_menu_id = main_menu_id;
    // Drawing is what fills in the button rectangles, in window pixels from the top, so it has to
    // come before they are read or hovered.
    draw_current_menu();
    for (int i = 0; i < 9; ++i) {
        const item_rect& r = main_menu_buttons[i].rect;
        ASSERT_LT(r.x0, r.x1);
        ASSERT_LT(r.y0, r.y1);
        if (i > 0) {
            EXPECT_GT(r.y0, main_menu_buttons[i - 1].rect.y0);
        }
        // Inside the rectangle the box shows over the black: lighter than the veil beside it.
        const pixel inside = read_pixel((r.x0 + r.x1) / 2 + 20, (r.y0 + r.y1) / 2);
        const pixel outside = read_pixel(r.x1 + 40, (r.y0 + r.y1) / 2);
        EXPECT_GT(inside.r, outside.r + 20) << "item " << i;
    }
    // A 32-line menu on a 4:3 window: the buttons are 15 units of 42.67 wide.
    const item_rect& first = main_menu_buttons[0].rect;
    // 640 pixels over 42.67 units is 15 pixels a unit, so a button is 225 wide, and one line of 32
    // is 15 high. The tolerance allows for rounding at both edges.
    EXPECT_NEAR(first.x1 - first.x0, 15 * width / (4.0 / 3 * 32), 1.5);
    EXPECT_NEAR(first.y1 - first.y0, height / 32.0, 1.5);
    // Hovering a drawn item selects it.
    mouse_x = (main_menu_buttons[3].rect.x0 + main_menu_buttons[3].rect.x1) / 2;
    mouse_y = (main_menu_buttons[3].rect.y0 + main_menu_buttons[3].rect.y1) / 2;
    current_menu_id = main_menu_id;
    // Works from the rectangles stored by the last draw, so the mouse is placed in the middle of
    // item 3's.
    select_hovered_menu_item();
    EXPECT_EQ(selected_menu_item, 3);
    selected_menu_item = 0;

    // The chooser clears the rectangles of rows it does not draw.
    clear();
    const char* const three[] = {"A", "B", "C"};
    menu_choice c = {"Pick", three, 3, 0, {}};
    open_chooser("Pick", c, accept_chooser_choice);
    draw_current_menu();
    // With three choices, rows 0 to 2 are drawn. Row 3, the first undrawn one, and row 19 must
    // read -1, so a rectangle left from a longer list cannot catch the mouse.
    EXPECT_LT(chooser_rows[2].rect.x0, chooser_rows[2].rect.x1);
    EXPECT_EQ(chooser_rows[3].rect.x0, -1);
    EXPECT_EQ(chooser_rows[19].rect.y1, -1);
    current_menu_id = main_menu_id;
}

}  // namespace
