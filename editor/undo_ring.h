// The undo ring: the last eight snapshots of the edited terrain's heights
// and colour maps. A change only raises a pending flag; a snapshot (an undo
// checkpoint) is taken at the editor's checkpoint moments, so that one
// stroke becomes one undo step. The checkpoint also refreshes the backup
// heights the brushes measure against.
#pragma once

// Takes a checkpoint when one is pending; otherwise nothing.
void take_undo_checkpoint();
// One undo step, reported in editor_message.
void undo_editor();
