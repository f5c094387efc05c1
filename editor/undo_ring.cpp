// The undo ring's checkpoints and undo steps over the slots that
// init_editor allocated for the terrain's size.
#include "editor/undo_ring.h"

#include "editor/editor_state.h"
#include "track/ground_textures.h"
#include "track/terrain.h"
#include "track/terrain_shading.h"

#include <cstring>

namespace {

// Widened before the multiplication, so that the product isn't computed in int.
std::size_t sample_count(const terrain& ground) { return std::size_t(ground.grid_size) * std::size_t(ground.grid_size); }

}  // namespace

// The terrain must exist when a checkpoint is pending. The heights go both to the brushes' backup
// and to the next slot.
void take_undo_checkpoint() {
    if (!editor_checkpoint_pending) return;
    terrain& ground = *editor_terrain;
    const std::size_t samples = sample_count(ground);
    editor_checkpoint_pending = 0;
    std::memcpy(editor_backup_heights, ground.heights, samples * sizeof(float));
    ground.modified_flags &= ~4;
    editor_undo_slot& slot = editor_undo_ring[editor_undo_next];
    std::memcpy(slot.heights, ground.heights, samples * sizeof(float));
    // Shading has to be brought up to date before it is copied, or the slot would pair new heights
    // with old colours.
    update_terrain_shading(ground);
    std::memcpy(slot.colour, ground.shading, samples * 3);
    if (ground.normal_light_map && slot.colour2) std::memcpy(slot.colour2, ground.normal_light_map, samples * 3);
    editor_undo_next = (editor_undo_next + 1) % editor_undo_slot_count;
    // The count stops at the number of slots; from then on each checkpoint overwrites the oldest
    // one.
    if (editor_undo_levels < editor_undo_slot_count) editor_undo_levels += 1;
}

void undo_editor() {
    editor_message = "OK";
    // Unsaved changes become the newest slot first, so the undo returns to the state before them.
    take_undo_checkpoint();
    // The newest slot holds the current state, so going back takes a second one.
    if (editor_undo_levels < 2) {
        editor_message = "No more undo levels!";
        return;
    }
    terrain& ground = *editor_terrain;
    const std::size_t samples = sample_count(ground);
    editor_undo_levels -= 1;
    editor_undo_next = (editor_undo_next + editor_undo_slot_count - 1) % editor_undo_slot_count;
    // With 8 slots and next = 3, slot 2 is the current state; next becomes 2 and slot 1 is
    // restored. The next checkpoint overwrites slot 2, so there is no redo.
    const editor_undo_slot& slot = editor_undo_ring[(editor_undo_next + editor_undo_slot_count - 1) % editor_undo_slot_count];
    editor_checkpoint_pending = 0;
    std::memcpy(editor_backup_heights, slot.heights, samples * sizeof(float));
    std::memcpy(ground.heights, slot.heights, samples * sizeof(float));
    std::memcpy(ground.shading, slot.colour, samples * 3);
    // The restored colours already match the restored heights, so no sample is left marked for
    // recomputing.
    std::memset(ground.shading_dirty_bits, 0, bitmap_bytes(samples));
    if (ground.normal_light_map && slot.colour2) {
        std::memcpy(ground.normal_light_map, slot.colour2, samples * 3);
        if (ground.normal_dirty_bits) std::memset(ground.normal_dirty_bits, 0, bitmap_bytes(samples));
    }
    ground.height_generation += 1;
    mark_terrain_dirty(ground, 0, 0, ground.grid_size, ground.grid_size);
    editor_message = "Undo!";
}
